// Playing a replay back headless against real time: ten minutes of the bot's play, recorded once by
// the built binary, then checked in-process (as the score server does) and by the binary's own
// --replay (spawn to exit). "x_realtime" is recorded game time over wall time; "bytes_per_minute"
// is the file's size for a minute of play. With SALVO_BENCH_BASELINE naming another build's binary
// (today's, say), BM_ReplayBinaryAgainstBaseline records the same game with each and checks both in
// turns, in the same run: "x_baseline" is the baseline's median time over this build's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay.h"

// The first benchmark to run triggers one recording by the game binary into a temporary folder,
// and both benchmarks then work from that result. One checks the replay's bytes in this process,
// the other starts the binary on the replay file with a fresh store each time. Both report their
// own clock readings, so the recording and the clean-up between runs stay out of the figures. If
// the recording fails the bytes are empty, and both benchmarks skip with an error.
extern char** environ;

namespace salvo::bench {
namespace {

namespace fs = std::filesystem;
// At 60 steps a second this is 600 s, hence the divisions by 60 for seconds and by 3600 for
// minutes below.
constexpr long kSteps = 36000;  // ten minutes

int run(std::vector<std::string> args, std::string binary = SALVO_BINARY) {
    std::vector<char*> argv{binary.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int ws = 0;
    waitpid(pid, &ws, 0);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

struct Recorded {
    fs::path dir;
    std::string bytes;
    explicit Recorded(const std::string& binary = SALVO_BINARY) {
        std::string tmpl = (fs::temp_directory_path() / "salvo-replay-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return;
        dir = tmpl;
        if (run({"--headless", "--autoplay", "--seed", "3", "--frames", std::to_string(kSteps), "--store",
                 (dir / "store.sqlite").string(), "--record", (dir / "game.replay").string()},
                binary) != 0)
            return;
        std::ifstream in(dir / "game.replay", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        bytes = s.str();
    }
    ~Recorded() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

// Built on the first call and destroyed at program exit, which keeps game.replay on disk for as
// long as the benchmarks need it.
const Recorded& recorded() {
    static const Recorded r;
    return r;
}

void BM_ReplayCheckInProcess(benchmark::State& state) {
    const Recorded& r = recorded();
    if (r.bytes.empty()) return state.SkipWithError("the recording failed");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ReplayVerdict v = checkReplay(r.bytes);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (v.outcome != ReplayVerdict::Reproduced) return state.SkipWithError(v.message.c_str());
        // UseManualTime makes this value the iteration's time, so each completed iteration has to
        // set it.
        state.SetIterationTime(s);
        seconds += s;
    }
    // With a mean of 2 s per check, 600 s of play gives 300.
    state.counters["x_realtime"] = kSteps / 60.0 / (seconds / static_cast<double>(state.iterations()));
    state.counters["bytes_per_minute"] = static_cast<double>(r.bytes.size()) / (kSteps / 3600.0);
}
BENCHMARK(BM_ReplayCheckInProcess)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReplayBinary(benchmark::State& state) {
    const Recorded& r = recorded();
    if (r.bytes.empty()) return state.SkipWithError("the recording failed");
    double seconds = 0;
    for (auto _ : state) {
        std::error_code ec;
        // SQLite keeps its log and shared memory in side files, so all three go, before the clock
        // starts; otherwise a run could meet the state of the one before.
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove((r.dir / "again.sqlite").string() + suffix, ec);
        const auto start = std::chrono::steady_clock::now();
        const int status = run(
            {"--headless", "--replay", (r.dir / "game.replay").string(), "--store", (r.dir / "again.sqlite").string()});
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) return state.SkipWithError(("the replay ended with status " + std::to_string(status)).c_str());
        state.SetIterationTime(s);
        seconds += s;
    }
    state.counters["x_realtime"] = kSteps / 60.0 / (seconds / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ReplayBinary)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// Seconds of one headless --replay of `r` by `binary`, or a negative number if it failed.
double timedReplay(const std::string& binary, const Recorded& r) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove((r.dir / "again.sqlite").string() + suffix, ec);
    const auto start = std::chrono::steady_clock::now();
    const int status = run(
        {"--headless", "--replay", (r.dir / "game.replay").string(), "--store", (r.dir / "again.sqlite").string()},
        binary);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status == 0 ? s : -1;
}

void BM_ReplayBinaryAgainstBaseline(benchmark::State& state) {
    const char* baseline = std::getenv("SALVO_BENCH_BASELINE");
    const Recorded& ours = recorded();
    if (ours.bytes.empty()) return state.SkipWithError("the recording failed");
    std::optional<Recorded> theirs;
    if (baseline && *baseline) {
        theirs.emplace(baseline);
        if (theirs->bytes.empty()) return state.SkipWithError("the baseline's recording failed");
    }
    std::vector<double> mine, base;
    for (auto _ : state) {
        // In turns, so that a change in the machine's load falls on both.
        const double s = timedReplay(SALVO_BINARY, ours);
        if (s < 0) return state.SkipWithError("this build's replay failed");
        mine.push_back(s);
        if (theirs) {
            const double b = timedReplay(baseline, *theirs);
            if (b < 0) return state.SkipWithError("the baseline's replay failed");
            base.push_back(b);
        }
        state.SetIterationTime(s);
    }
    state.counters["x_realtime"] = kSteps / 60.0 / medianOf(mine);
    if (theirs) {
        state.counters["baseline_x_realtime"] = kSteps / 60.0 / medianOf(base);
        state.counters["x_baseline"] = medianOf(base) / medianOf(mine);
    }
}
BENCHMARK(BM_ReplayBinaryAgainstBaseline)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace salvo::bench
