// The game as a player starts it: the built binary, from process start to its first frame drawn,
// on a fresh store and on one holding a saved board (headless, and with a window when there is a
// display); and headless autoplay against real time, with the run's peak memory.
//
// The binary's dump says on the steady clock (shared by every process) when its first drawing
// finished; the time to there from just before the spawn is the start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/profile.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/store.h"
#include "worst_board.h"

extern char** environ;

namespace salvo::bench {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "salvo-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    bool ok() const { return !path_.empty(); }

private:
    fs::path path_;
};

/// Runs the binary with `args` (no shell), output to /dev/null, in `dir`. The exit status, or -1.
// The run's exit status (-1 when it did not exit); `cpuUs`, when given, gets the processor time
// it took (user and system).
int runGame(std::vector<std::string> args, const std::string& dir, double* cpuUs = nullptr) {
    std::string binary = SALVO_BINARY;
    std::vector<char*> argv{binary.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
    auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    if (cpuUs) *cpuUs = us(usage.ru_utime) + us(usage.ru_stime);
    return WEXITSTATUS(status);
}

nlohmann::json readProfile(const std::string& path) {
    std::ifstream in(path);
    const auto dump = nlohmann::json::parse(in, nullptr, false);
    return dump.is_discarded() ? nlohmann::json() : dump.value("profile", nlohmann::json());
}

/// A store file holding the worst board, made once and copied for every run.
std::string savedBoardStore(const TempDir& dir) {
    const std::string path = dir.file("saved.sqlite");
    Log log;
    auto file = openSqliteStore(path, log);
    if (!file) return {};
    Store store(std::move(file), &log);
    const SavedBoard board = worstSavedBoard();
    for (const auto& [key, value] : board.cells) store.setInt(key, value);
    store.setInt("LV", board.level);
    store.setInt("Balls", board.balls);
    return store.commit() ? path : std::string();
}

enum class StoreKind { Fresh, SavedBoard };

void coldStart(benchmark::State& state, StoreKind kind, bool window) {
    if (window && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run for the window figures)");
        return;
    }
    TempDir dir;
    const std::string saved = kind == StoreKind::SavedBoard ? savedBoardStore(dir) : std::string();
    if (!dir.ok() || (kind == StoreKind::SavedBoard && saved.empty())) {
        state.SkipWithError("cannot make the store");
        return;
    }
    const std::string store = dir.file("store.sqlite");
    double totalUs = 0, exitUs = 0;
    for (auto _ : state) {
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store + suffix, ec);
        if (!saved.empty()) fs::copy_file(saved, store, ec);
        std::vector<std::string> args = {"--frames", "1", "--store", store, "--dump", dir.file("dump.json")};
        if (window)
            args.insert(args.end(), {"--window", "1280x720"});
        else
            args.insert(args.end(), {"--headless", "--screenshot", dir.file("first.png")});

        const std::int64_t start = steadyNowUs();
        const int status = runGame(args, dir.file(""));
        const std::int64_t end = steadyNowUs();
        const auto profile = readProfile(dir.file("dump.json"));
        if (status != 0 || !profile.contains("first_draw_at_us") || !profile["first_draw_at_us"].is_number()) {
            state.SkipWithError("the run failed or drew nothing");
            return;
        }
        const double us = static_cast<double>(profile["first_draw_at_us"].get<std::int64_t>() - start);
        state.SetIterationTime(us / 1e6);
        totalUs += us;
        exitUs += static_cast<double>(end - start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = totalUs / n / 1000;
    state.counters["to_exit_ms"] = exitUs / n / 1000;
}

void BM_ColdStartHeadless(benchmark::State& state) { coldStart(state, StoreKind::Fresh, false); }
void BM_ColdStartHeadlessSavedBoard(benchmark::State& state) { coldStart(state, StoreKind::SavedBoard, false); }
void BM_ColdStartWindow(benchmark::State& state) { coldStart(state, StoreKind::Fresh, true); }
void BM_ColdStartWindowSavedBoard(benchmark::State& state) { coldStart(state, StoreKind::SavedBoard, true); }
BENCHMARK(BM_ColdStartHeadless)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStartHeadlessSavedBoard)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStartWindow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStartWindowSavedBoard)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// 100 s of game time played headless by the bot (volleys, game overs, new games), timed from
// spawn to exit; "x_realtime" is game time over wall time. A run of one frame, timed the same way,
// tells the start and the exit apart: "x_realtime_frames" leaves them out. "x_cpu" is game time over
// the processor time the run took, which leaves out what it waited for: above all the disk's
// syncs, which the store's durability makes (about forty in this run). The peak memory is the long
// run's own.
void BM_HeadlessAutoplay(benchmark::State& state) {
    constexpr int kFrames = 6000;
    TempDir dir;
    double wallUs = 0, shortUs = 0, cpuUs = 0, rss = 0;
    auto play = [&](int frames, double& us, double* cpu = nullptr) {
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dir.file("store.sqlite") + suffix, ec);
        const std::int64_t start = steadyNowUs();
        const int status = runGame({"--headless", "--autoplay", "--frames", std::to_string(frames), "--store",
                                    dir.file("store.sqlite"), "--dump", dir.file("dump.json")},
                                   dir.file(""), cpu);
        us = static_cast<double>(steadyNowUs() - start);
        const auto profile = readProfile(dir.file("dump.json"));
        return status == 0 && profile.value("frames", 0) == frames ? profile : nlohmann::json();
    };
    for (auto _ : state) {
        double oneFrameUs = 0, us = 0, cpu = 0;
        const auto profile = play(kFrames, us, &cpu);
        if (profile.is_null() || play(1, oneFrameUs).is_null()) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(us / 1e6);
        wallUs += us;
        shortUs += oneFrameUs;
        cpuUs += cpu;
        rss = std::max(rss, profile.value("peak_rss_kb", 0.0));
        state.counters["frame_p99_us"] = profile["total"]["p99_us"].get<double>();
        state.counters["commits"] = profile.value("store_commits", 0.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["x_realtime"] = (kFrames * static_cast<double>(kFrameTime)) / (wallUs / n / 1e6);
    state.counters["x_realtime_frames"] = ((kFrames - 1) * static_cast<double>(kFrameTime)) /
                                          ((wallUs - shortUs) / n / 1e6);
    state.counters["x_cpu"] = (kFrames * static_cast<double>(kFrameTime)) / (cpuUs / n / 1e6);
    state.counters["peak_rss_mb"] = rss / 1024;
}
BENCHMARK(BM_HeadlessAutoplay)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace salvo::bench
