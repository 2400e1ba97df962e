// The app killed at any moment: the store it leaves opens, is sound, and resumes a game that a
// completed frame left (the board of the last completed advance, or a new game after a game over).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "salvo_process.h"
#include "saved_game.h"
#include "support/test_seed.h"

namespace salvo::reliability {
namespace {

constexpr int kCrashStatus = 3;  // what --crash-at-frame exits with

// Seeds come from SALVO_TEST_SEED, or the clock when it is unset, so each run of the suite tries new
// moments and a re-run of a failed test tries the same ones; a failure names its seed.
using test::testSeed;

std::vector<std::string> autoplay(const std::string& seed, const std::string& store) {
    return {"--headless", "--autoplay", "--seed", seed, "--store", store};
}

template <class... T>
std::vector<std::string> with(std::vector<std::string> v, T... more) {
    (v.push_back(more), ...);
    return v;
}

/// Runs two frames on a copy of `store` and checks what the game shows of it.
void expectResumesFrom(const ScratchDir& dir, const fs::path& store) {
    settle(store);
    copyStore(store, dir / "resume.sqlite");
    const Ended r = runSalvo({"--headless", "--frames", "2", "--store", "resume.sqlite", "--dump", "resume.json"},
                             dir.path());
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    expectResumes(readTable(dir / "resume.sqlite"), readJson(dir / "resume.json"));
}

/// The store must be sound, hold a saved game a completed advance can write, and resume it.
void expectSoundStore(const ScratchDir& dir, const fs::path& store) {
    // Killed before it wrote anything (a slow start): no file is a new game, as on a fresh install.
    if (!fs::exists(store)) return expectResumesFrom(dir, store);
    std::string check = integrityCheck(store);
    // On a loaded CI machine the check has once failed to open the file of a run killed during its
    // first moments. Try again; if the file still will not open here, the game itself must open it,
    // resume and leave a sound store behind.
    for (int retry = 0; retry < 5 && check.find("unable to open") != std::string::npos; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        check = integrityCheck(store);
    }
    if (check.find("unable to open") != std::string::npos) {
        ::testing::Test::RecordProperty("store_not_opened_by_check", check);
        expectResumesFrom(dir, store);
        EXPECT_EQ(integrityCheck(dir / "resume.sqlite"), "ok");
        return;
    }
    ASSERT_EQ(check, "ok");
    const Table t = readTable(store);
    EXPECT_EQ(savedGameFaults(t), "");
    expectResumesFrom(dir, store);
}

bool inPlay(const nlohmann::json& dump) {
    const nlohmann::json* c = behaviourIn(dump, "create");
    return c && c->value("GamePlay", false);
}

/// Pieces standing on the board that the store has no cell for: a game a kill would lose part of.
std::string unsavedPieces(const Table& stored, const nlohmann::json& dump) {
    std::ostringstream out;
    for (const auto& [at, hp] : piecesIn(dump))
        if (at.first <= 40 && intOf(stored, "X" + std::to_string(at.first) + "Y" + std::to_string(at.second)) == 0)
            out << "a piece at x = " << at.first << ", y = " << at.second << " has no cell; ";
    return out.str();
}

// One deterministic run, started again and again from the store its last crash left, at one frame
// time: a frame of a second holds a whole board advance.
class CrashAtFrame : public ::testing::TestWithParam<const char*> {
protected:
    const std::string dtText_ = GetParam();
    const double dt_ = std::stod(dtText_);
    const unsigned seed_ = testSeed();
    std::mt19937 rng_{seed_};
    const std::string gameSeed_ = std::to_string(rng_() % 1000 + 1);

    std::vector<std::string> run(const std::string& store) const {
        return with(autoplay(gameSeed_, store), "--dt", dtText_);
    }
    double step(const ControllerState& at) const { return dt_ * (at.timeSpeed > 0 ? at.timeSpeed : 1.0); }
    ScratchDir dir_{"salvo-kill"};
    const fs::path base_ = dir_ / "base.sqlite";  // carried from round to round, as a phone's store is
    int advancesCaught_ = 0, recordsResumed_ = 0;

    /// The run from base_ stopped cleanly after `frames` frames: its dump, its store in ref.sqlite.
    nlohmann::json stopAfter(long frames) {
        copyStore(base_, dir_ / "ref.sqlite");
        const Ended e = runSalvo(with(run("ref.sqlite"), "--frames", std::to_string(frames), "--dump", "ref.json"),
                                 dir_.path());
        EXPECT_TRUE(e.exited && e.status == 0) << e.err;
        return readJson(dir_ / "ref.json");
    }

    /// A frame inside the first board advance found from frame `k` on, looking a little further
    /// each time (an advance takes a second of the few that a volley takes); `k` if none is found.
    long insideNextAdvance(long k) {
        // An advance of a third of a second a frame shows for two frames or more (the column, then the
        // sweep), so every other frame is looked at; at a second a frame it is open after one frame
        // only, so each frame is, over the hundred or so frames of a volley or two.
        const bool wholeAdvanceInAFrame = dt_ >= 0.5;
        const long probeStep = wholeAdvanceInAFrame ? 1 : std::max(2L, std::lround(50 * (1.0 / 60.0) / dt_));
        const int probes = wholeAdvanceInAFrame ? 120 : dt_ > 0.1 ? 40 : 8;
        for (int probe = 0; probe < probes; ++probe, k += probeStep) {
            const ControllerState at = controllerIn(stopAfter(k));
            if (at.groupOpen) return k;
            if (!at.advancing || at.ttime >= 0.5) continue;
            const long within = std::max(1L, static_cast<long>(0.5 / step(at)));
            return k + static_cast<long>(std::ceil((0.5 - at.ttime) / step(at))) + static_cast<long>(rng_() % within);
        }
        return k;
    }

    // The same run, crashed at frame K, against a clean stop after K frames: everything the first K
    // frames wrote is in the file, except an advance still under way, whose board is the one before it.
    void crashAt(long k) {
        copyStore(base_, dir_ / "crash.sqlite");
        copyStore(base_, dir_ / "ref.sqlite");
        const pid_t crash = startSalvo(
            with(run("crash.sqlite"), "--frames", "1000000", "--crash-at-frame", std::to_string(k)), dir_.path(),
            "crash.err");
        const pid_t ref = startSalvo(with(run("ref.sqlite"), "--frames", std::to_string(k), "--dump", "ref.json"),
                                     dir_.path(), "ref.err");
        const Ended crashed = waitSalvo(crash, dir_.path(), "crash.err");
        const Ended stopped = waitSalvo(ref, dir_.path(), "ref.err");
        ASSERT_TRUE(crashed.exited && crashed.status == kCrashStatus) << crashed.err;
        ASSERT_TRUE(stopped.exited && stopped.status == 0) << stopped.err;

        const fs::path store = dir_ / "crash.sqlite";
        ASSERT_EQ(integrityCheck(store), "ok");
        const Table kept = readTable(store);
        EXPECT_EQ(kept, readTable(dir_ / "ref.sqlite")) << "a kill keeps what a clean stop at that frame keeps";

        const nlohmann::json dump = readJson(dir_ / "ref.json");
        const auto [keptGame, keptRest] = splitSavedGame(kept);
        const auto [memGame, memRest] = splitSavedGame(tableOfDump(dump));
        EXPECT_EQ(keptRest, memRest) << "settings and records of every completed frame are kept";

        // The board a completed advance left: now, or in the last frame before this advance began.
        ControllerState at = controllerIn(dump);
        Table settledGame = memGame;
        long before = k;
        if (at.groupOpen) ++advancesCaught_;
        // Outside an advance the board on screen is the one saved, every piece with its cell.
        if (!at.groupOpen && inPlay(dump)) EXPECT_EQ(unsavedPieces(kept, dump), "");
        for (int tries = 0; at.groupOpen && tries < 6; ++tries) {
            before -= std::max(1L, static_cast<long>(std::ceil((at.ttime - 0.5) / step(at))));
            ASSERT_GE(before, 0);
            const nlohmann::json earlier = stopAfter(before);
            at = controllerIn(earlier);
            settledGame = splitSavedGame(tableOfDump(earlier)).first;
        }
        ASSERT_FALSE(at.groupOpen) << "no frame before the advance found";
        EXPECT_EQ(withoutZeroCells(keptGame), withoutZeroCells(settledGame))
            << "the kept board is not the one of the last completed advance (frame " << before << ")";

        EXPECT_EQ(savedGameFaults(kept), "");
        expectResumesFrom(dir_, store);
        recordsResumed_ += hasRecord(kept);

        settle(store);
        copyStore(store, base_);
    }
};

TEST_P(CrashAtFrame, EveryCompletedFrameSurvivesAndAnAdvanceIsAllOrNothing) {
    SCOPED_TRACE("SALVO_TEST_SEED=" + std::to_string(seed_));
    std::printf("--dt %s\n", dtText_.c_str());
    const int rounds = kSanitized ? 8 : 20;
    // The bot acts on frames, not seconds: at long frame times a game starts after some 60 frames and
    // spans hundreds.
    const unsigned span = dt_ > 0.1 ? 800 : kSanitized ? 1500 : 4000;
    for (int round = 0; round < rounds; ++round) {
        long k = round % 5 == 0 ? static_cast<long>(rng_() % 8) : static_cast<long>(rng_() % span + 8);
        // Every other round aims at the few frames in which an advance is under way.
        if (round % 2 == 1) k = insideNextAdvance(k);
        SCOPED_TRACE("round " + std::to_string(round) + ": crash at frame " + std::to_string(k));
        crashAt(k);
        if (HasFatalFailure()) return;
    }
    // Properties of this test rather than the game: it must have crashed inside games and advances.
    EXPECT_GT(recordsResumed_, 0) << "no round crashed during a game";
    EXPECT_GT(advancesCaught_, 0) << "no round crashed inside a board advance";
    RecordProperty("advances_caught", advancesCaught_);
    RecordProperty("records_resumed", recordsResumed_);
    std::printf("--dt %s: %d rounds, %d inside an advance, %d resumed a game\n", dtText_.c_str(), rounds,
                advancesCaught_, recordsResumed_);
}

// 1/60 s as a window plays; a third of a second and a whole second, in which one frame runs the
// clearing and the end of an advance.
INSTANTIATE_TEST_SUITE_P(FrameTimes, CrashAtFrame, ::testing::Values("0.0166666667", "0.34", "1"),
                         [](const auto& info) {
                             std::string name = std::string("dt_") + info.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// At a third of a second a frame the first column of seed 7 comes in frame 34, so a kill then finds
// its pieces spawned but not yet run: they are no part of the board the store must hold.
TEST(CrashAtFrameFixed, AColumnSpawnedInTheLastFrameIsNotAnUnsavedPiece) {
    ScratchDir dir("salvo-kill-column");
    const Ended e = runSalvo(with(autoplay("7", "store.sqlite"), "--dt", "0.34", "--frames", "34", "--dump", "d.json"),
                             dir.path());
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    const nlohmann::json dump = readJson(dir / "d.json");
    const ControllerState at = controllerIn(dump);
    ASSERT_TRUE(inPlay(dump) && at.advancing && !at.groupOpen && std::abs(at.ttime - 0.34) < 1e-4)
        << "frame 34 is no longer the one the first column is spawned in";
    int spawned = 0;
    for (const auto& o : dump.at("objects"))
        spawned += o.value("active", false) && o.value("behaviours", nlohmann::json::object()).contains("HP") &&
                   o["position"][0].get<double>() > 47;
    ASSERT_GT(spawned, 0) << "no piece of the new column in the dump";
    settle(dir / "store.sqlite");
    EXPECT_EQ(unsavedPieces(readTable(dir / "store.sqlite"), dump), "");
}

// SIGKILL at random wall-clock moments, each run resuming the store the last one left.
TEST(KillAnywhere, SigkillAtRandomMomentsLeavesASoundStore) {
    const unsigned seed = testSeed();
    SCOPED_TRACE("SALVO_TEST_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    ScratchDir dir("salvo-sigkill");
    const fs::path store = dir / "store.sqlite";
    for (int round = 0; round < (kSanitized ? 10 : 20); ++round) {
        const int ms = static_cast<int>(rng() % 400) + 5;
        SCOPED_TRACE("round " + std::to_string(round) + ": kill after " + std::to_string(ms) + " ms");
        const pid_t pid = startSalvo(with(autoplay(std::to_string(round + 1), "store.sqlite"), "--frames", "100000000"),
                                     dir.path());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        const Ended e = waitSalvo(pid, dir.path());
        ASSERT_FALSE(e.exited) << "the run ended by itself: " << e.err;
        ASSERT_EQ(e.signal, SIGKILL);
        expectSoundStore(dir, store);
    }
}

}  // namespace
}  // namespace salvo::reliability
