// Replays: the file keeps a game exactly, refuses what is not one, and plays back to the same end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <future>
#include <thread>

#include "app/build_id.h"
#include "app/fixed_steps.h"
#include "app/replay.h"
#include "reliability/salvo_process.h"
#include "support/bounded_wait.h"

namespace salvo {
namespace {

using reliability::readText;
using reliability::runSalvo;
using reliability::ScratchDir;
namespace fs = std::filesystem;

// Exercises the replay format and its playback at two levels. The ReplayFile tests pass this
// hand-built game through encodeReplay and decodeReplay in memory, often after spoiling one part
// of it, while the Replays tests run the real program to record a game in a scratch directory and
// then play that file with the program or with checkReplay. Playback is judged by exit status (0
// reproduced, 1 diverged, 2 refused), by the printed text and by comparing dumps and stores. A
// game has to be recorded before it can be played, and a playback that names a store needs a file
// that does not exist yet.
Replay sample() {
    Replay r;
    r.build = buildName();
    // Above 2147483647, so a seed squeezed through a signed 32-bit number would not come back the
    // same.
    r.seed = 4000000000u;
    r.scene = "lab";
    r.windowServices = true;
    r.settings = R"({"video":{"duration":2}})";
    r.startStore = {
        {"LV", StoreValue::ofInt(-7)}, {"Size", StoreValue::ofReal(0.125f)}, {"X44Y-20", StoreValue::ofInt(3)}};
    using K = InputEvent::Kind;
    // Steps never decrease here, and several events may share one, as at 0 and 900, so their order
    // within a step has to survive as well. The fractional positions are whole sixteenths (-3.0625
    // is -49/16), so rounding to that grid leaves them exact and they can be compared for
    // equality.
    r.events = {{0, {K::PointerDown, {-640, 360}, {}}},
                {0, {K::PointerMove, {12.5f, -3.0625f}, {}}},
                {5, {K::PointerUp, {12.5f, -3.0625f}, {}}},
                {900, {K::KeyDown, {}, "Left Shift"}},
                {900, {K::KeyUp, {}, "Left Shift"}},
                {901, {K::KeyDown, {}, "W"}},
                {950, {K::SightLost, {}, {}}},
                {960, {K::Canvas, {720, 1280}, {}}},
                {990, {K::Canvas, {1280, 720}, {}}}};
    // A digest is due every 60 steps, counted from 0, so the first two belong to steps 59 and 119.
    // RefusesWhatItCannotPlay depends on this spacing.
    r.checkpoints = {{59, 0x0123456789abcdefull}, {119, 42}};
    // Adds 179, 239 and so on up to 959; the next would be 1019, past the end.
    for (long at = 179; at < 1000; at += 60) r.checkpoints.push_back({at, static_cast<std::uint64_t>(at) * 7});
    // The last step needs a digest even off the 60-step beat: with 1001 steps, that is step 1000.
    // All 64 bits are set, so a digest cut short would show.
    r.checkpoints.push_back({1000, ~0ull});
    // The first score needs more than 32 bits, and both a score and a time are negative, so the
    // encoding has to keep wide signed numbers. Empty names and tags have to survive too.
    r.leaderboards = {{"board", {"local-1", "Player One", 1234567890123, "tag", -5}},
                      {"other", {"p2", "", -1, "", 1767225600000}}};
    r.steps = 1001;
    r.finalLevel = 12;
    return r;
}

// Compares field by field so that a failure names the part that changed. The ASSERTs on sizes come
// before each loop because the loops index both lists by the length of a; a failed one leaves this
// helper only, and the calling test goes on.
void expectSame(const Replay& a, const Replay& b) {
    EXPECT_EQ(a.build, b.build);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.scene, b.scene);
    EXPECT_EQ(a.windowServices, b.windowServices);
    EXPECT_EQ(a.settings, b.settings);
    ASSERT_EQ(a.startStore.size(), b.startStore.size());
    for (std::size_t i = 0; i < a.startStore.size(); ++i) {
        EXPECT_EQ(a.startStore[i].key, b.startStore[i].key);
        EXPECT_TRUE(a.startStore[i].value == b.startStore[i].value) << a.startStore[i].key;
    }
    ASSERT_EQ(a.events.size(), b.events.size());
    for (std::size_t i = 0; i < a.events.size(); ++i) {
        EXPECT_EQ(a.events[i].step, b.events[i].step);
        EXPECT_EQ(a.events[i].event.kind, b.events[i].event.kind);
        EXPECT_EQ(a.events[i].event.key, b.events[i].event.key);
        // The position counts only for events without a key; for a key press or release it is not
        // compared.
        if (a.events[i].event.key.empty()) EXPECT_EQ(a.events[i].event.canvas, b.events[i].event.canvas);
    }
    ASSERT_EQ(a.leaderboards.size(), b.leaderboards.size());
    for (std::size_t i = 0; i < a.leaderboards.size(); ++i) {
        EXPECT_EQ(a.leaderboards[i].first, b.leaderboards[i].first);
        EXPECT_EQ(a.leaderboards[i].second.playerId, b.leaderboards[i].second.playerId);
        EXPECT_EQ(a.leaderboards[i].second.playerName, b.leaderboards[i].second.playerName);
        EXPECT_EQ(a.leaderboards[i].second.score, b.leaderboards[i].second.score);
        EXPECT_EQ(a.leaderboards[i].second.tag, b.leaderboards[i].second.tag);
        EXPECT_EQ(a.leaderboards[i].second.atMillis, b.leaderboards[i].second.atMillis);
    }
    ASSERT_EQ(a.checkpoints.size(), b.checkpoints.size());
    for (std::size_t i = 0; i < a.checkpoints.size(); ++i) {
        EXPECT_EQ(a.checkpoints[i].step, b.checkpoints[i].step);
        EXPECT_EQ(a.checkpoints[i].digest, b.checkpoints[i].digest);
    }
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.finalLevel, b.finalLevel);
}

TEST(ReplayFile, KeepsEverythingItHolds) {
    const Replay r = sample();
    std::string error;
    const auto back = decodeReplay(encodeReplay(r), error);
    // Stops the test here when decoding fails, since the next line dereferences the result.
    ASSERT_TRUE(back) << error;
    expectSame(r, *back);
}

TEST(ReplayFile, PointerPositionsAreKeptToASixteenthOfACanvasUnit) {
    // Rounding to the nearest 1/16 is off by 1/32 at most. For 0.03, 0.03 * 16 = 0.48 rounds to 0,
    // an error of 0.03 against the allowed 0.03125; the extra 1e-6 absorbs float error.
    for (float v : {0.0f, 0.03f, -0.03f, 1.0f / 3, -639.97f, 5000.5f})
        EXPECT_NEAR(quantizeCanvas(v), v, 1.0f / 32 + 1e-6f) << v;
    // Rounding twice must equal rounding once, or a position would drift each time a replay is
    // decoded and encoded again.
    EXPECT_EQ(quantizeCanvas(quantizeCanvas(-2.71f)), quantizeCanvas(-2.71f));
    EXPECT_EQ(quantizeCanvas(std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(ReplayFile, RefusesEveryCutAndEveryChangedByte) {
    const std::string bytes = encodeReplay(sample());
    std::string error;
    // Each proper prefix is tried, from the empty string to one byte short of the whole.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(decodeReplay(bytes.substr(0, n), error)) << "cut at " << n;
        // The reason has to fit on one line; the tests of refused files further down count exactly
        // one newline on stderr.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string changed = bytes;
        // Flips a single bit, so the changed byte always differs from the original.
        changed[i] = static_cast<char>(changed[i] ^ 0x20);
        EXPECT_FALSE(decodeReplay(changed, error)) << "byte " << i;
    }
    EXPECT_FALSE(decodeReplay(bytes + "x", error));
}

TEST(ReplayFile, RefusesWhatItCannotPlay) {
    struct Case {
        const char* name;
        // Spoils one aspect of a fresh sample(). encodeReplay has to write the spoiled game as it
        // is, because the refusal is expected from decodeReplay.
        std::function<void(Replay&)> change;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"unknown scene", [](Replay& r) { r.scene = "moon"; }, "unknown scene"},
        {"event after the end", [](Replay& r) { r.steps = 901; }, "past the last step"},
        {"digest after the end",
         [](Replay& r) {
             // With 1000 steps the last one is 999, so the digest at step 1000 lies beyond the
             // end. The events left after the three removals end at step 901, so it is a digest
             // and not an event that is out of range.
             r.steps = 1000;
             r.events.pop_back();
             r.events.pop_back();
             r.events.pop_back();
         },
         "past the last step"},
        {"no digests", [](Replay& r) { r.checkpoints.clear(); }, "a digest is missing"},
        {"a digest left out", [](Replay& r) { r.checkpoints.erase(r.checkpoints.begin() + 3); }, "a digest is missing"},
        {"no digest after the last step", [](Replay& r) { r.checkpoints.pop_back(); },
         "the digest after the last step is missing"},
        {"a digest where none is due",
         [](Replay& r) {
             // Step 70 falls between the digests due at 59 and 119, so the list stays in order and
             // only the extra entry is wrong.
             r.checkpoints.insert(r.checkpoints.begin() + 1, {70, 1});
         },
         "a digest"},
        {"too long", [](Replay& r) { r.steps = ReplayLimits::kSteps + 1; }, "longer than"},
        {"newer format", [](Replay& r) { r.formatVersion = 2; }, "format version 2"},
    };
    for (const Case& c : cases) {
        Replay r = sample();
        c.change(r);
        std::string error;
        EXPECT_FALSE(decodeReplay(encodeReplay(r), error)) << c.name;
        // Looks for the expected words as well as the refusal, so a case cannot pass by being
        // turned down for some other reason.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
}

// A viewer starts half a second before the first press, pointer or key; a window's own events
// (its shape, the focus, a pointer merely moving) are no move of the player's.
TEST(ReplayViewerStart, HalfASecondBeforeTheFirstPress) {
    using K = InputEvent::Kind;
    struct Case {
        const char* name;
        std::vector<ReplayEvent> events;
        long from;
    };
    // Half a second is 30 steps: a press at 1800 gives 1770, and a key at 300 gives 270. A press
    // at 10 would give -20, which is held at 0, and a game without a press also starts at 0.
    const std::vector<Case> cases = {
        {"None", {}, 0},
        {"TitleLeftIdle",
         {{5, {K::Canvas, {720, 1280}, {}}},
          {40, {K::PointerMove, {1, 2}, {}}},
          {700, {K::SightLost, {}, {}}},
          {1800, {K::PointerDown, {0, -40}, {}}}},
         1770},
        {"AKeyFirst", {{300, {K::KeyDown, {}, "Escape"}}, {900, {K::PointerDown, {}, {}}}}, 270},
        {"AtOnce", {{10, {K::PointerDown, {}, {}}}}, 0},
    };
    for (const Case& c : cases) {
        Replay r = sample();
        // Only the events are replaced, so the press at 1800 lies past the sample's 1001 steps.
        // That does not matter here, as firstMoveStep is called directly and the replay is never
        // decoded.
        r.events = c.events;
        EXPECT_EQ(firstMoveStep(r), c.from) << c.name;
    }
}

TEST(ReplayChain, ANewGameIsAStoreWithoutASavedBoardAndOnlyTheGameDecidesItsDigest) {
    const std::vector<StoreEntry> board = {{"LV", StoreValue::ofInt(9)},
                                           {"Balls", StoreValue::ofInt(12)},
                                           {"Continue", StoreValue::ofReal(0)},
                                           {"X4Y8", StoreValue::ofInt(3)},
                                           {"X8Y8", StoreValue::ofInt(0)}};
    // Returns base with the extra entries written over it. An entry with the same key is removed
    // before the new one is added, so a key never appears twice, just as a store holds one value
    // per key.
    auto with = [&](std::vector<StoreEntry> extra, const std::vector<StoreEntry>& base) {
        std::vector<StoreEntry> out = base;
        for (StoreEntry& e : extra) {
            std::erase_if(out, [&](const StoreEntry& o) { return o.key == e.key; });
            out.push_back(e);
        }
        return out;
    };
    EXPECT_TRUE(startsNewGame({}));
    EXPECT_TRUE(startsNewGame(
        {{"LV", StoreValue::ofInt(5000)}, {"Balls", StoreValue::ofInt(100)}, {"SpriteS", StoreValue::ofInt(3)}}))
        << "without a board the game starts at level 1 whatever the store says";
    // Column -4 lies outside the range, so even a cell holding 7 does not count as a saved board.
    EXPECT_TRUE(startsNewGame({{"X-4Y0", StoreValue::ofInt(7)}})) << "the game resumes from columns 0 to 40 only";
    EXPECT_FALSE(startsNewGame(board));
    EXPECT_FALSE(startsNewGame({{"X40Y-20", StoreValue::ofReal(-1)}})) << "a pickup is a saved board too";

    // The digest the changed stores are compared with. The board already holds X8Y8 as 0, so the
    // case that sets it to 1 turns an empty cell into a block.
    const std::uint64_t d = gameStateDigest(board);
    struct Case {
        const char* name;
        std::vector<StoreEntry> change;
        bool same;
    } cases[] = {
        {"skins, size, sound and records",
         {{"SpriteS", StoreValue::ofInt(4)},
          {"Size", StoreValue::ofReal(0.3f)},
          {"Bgm", StoreValue::ofInt(0)},
          {"TopScore", StoreValue::ofReal(40)}},
         true},
        {"an empty cell written", {{"X12Y12", StoreValue::ofInt(0)}}, true},
        {"a block's number", {{"X4Y8", StoreValue::ofInt(4)}}, false},
        {"a block added", {{"X8Y8", StoreValue::ofInt(1)}}, false},
        {"the level", {{"LV", StoreValue::ofInt(10)}}, false},
        {"the balls", {{"Balls", StoreValue::ofInt(13)}}, false},
        {"the continue used", {{"Continue", StoreValue::ofReal(1)}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(gameStateDigest(with(c.change, board)) == d, c.same) << c.name;
}

TEST(FixedSteps, ASecondIsSixtyStepsAtAnyDisplayRateAndAStallIsCapped) {
    for (int rate : {30, 60, 144, 1000}) {
        FixedSteps steps(kReplayStep);
        int total = 0;
        // Feeds ten seconds of frames at each rate. At 30 a second a frame is worth two steps,
        // while at 144 or 1000 many frames run none and their time has to be carried over, or the
        // total would fall short of 600.
        for (int i = 0; i < rate * 10; ++i) total += steps.advance(1.0 / rate);
        // One step of slack, because the sum of many rounded frame times may land just short of a
        // step's edge.
        EXPECT_NEAR(total, 600, 1) << rate << " frames a second";
    }
    FixedSteps steps(kReplayStep);
    EXPECT_EQ(steps.advance(5.0), 6);  // a five-second stall is not 300 steps at once
    // The time cut off by the cap must be dropped, not saved up: a normal frame straight after the
    // stall runs at most two steps instead of working off the rest.
    EXPECT_LE(steps.advance(1.0 / 60), 2);
    EXPECT_EQ(steps.advance(-1.0), 0);  // a clock that went back runs nothing
}

// Runs the binary in `dir`, keeping what it prints.
struct Printed {
    // Stays -1 when the program could not be started or was ended by a signal, so it matches none
    // of the exit codes the tests expect.
    int status = -1;
    std::string out, err;
};
Printed runPrinting(const std::vector<std::string>& args, const fs::path& dir) {
    std::string binary = SALVO_BINARY;
    // posix_spawn takes pointers to writable strings, so the arguments are copied. The copy must
    // not change after argv is filled, or the pointers would dangle.
    std::vector<std::string> copy = args;
    std::vector<char*> argv{binary.data()};
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added. The two files are opened before the directory
    // changes, so a relative dir would still resolve against the test's own directory.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    Printed p;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        const int ws = test::waitBounded(pid);
        if (WIFEXITED(ws)) p.status = WEXITSTATUS(ws);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read only after the wait, when the program has finished writing.
    p.out = readText(dir / "out.txt");
    p.err = readText(dir / "err.txt");
    return p;
}

// Both sides of a comparison go through this, so "profile" never decides whether two games are
// equal. A missing or broken dump makes parse throw, which fails the test.
nlohmann::json withoutProfile(const fs::path& dump) {
    auto j = nlohmann::json::parse(readText(dump));
    j.erase("profile");
    return j;
}

class Replays : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the file names the tests reuse, such as
    // game.sqlite, never collide between them.
    ScratchDir dir{"salvo-replay"};
    fs::path at(const std::string& name) const { return dir / name; }
    // A recorded autoplay game of `frames` steps, on a store made for it.
    std::string record(const std::string& name, long frames, std::vector<std::string> extra = {}) {
        // The seed is fixed, and the three files share the stem `name`. If that store already
        // exists the game carries on from it, which AResumedGamePlaysBackFromTheStoreItStartedOn
        // relies on.
        std::vector<std::string> args = {"--headless", "--autoplay",           "--seed",  "11",
                                         "--frames",   std::to_string(frames), "--store", at(name + ".sqlite"),
                                         "--record",   at(name + ".replay"),   "--dump",  at(name + ".json")};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto ended = runSalvo(args, dir.path());
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failed run the caller still gets whatever text was read.
        EXPECT_EQ(ended.status, 0) << ended.err;
        return readText(at(name + ".replay"));
    }
};

TEST_F(Replays, PlayBackToTheSameStoreAndDump) {
    record("game", 6000);
    const Printed p = runPrinting(
        {"--headless", "--replay", at("game.replay"), "--store", at("again.sqlite"), "--dump", at("again.json")},
        dir.path());
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_NE(p.out.find("reproduced"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("level "), std::string::npos) << p.out;
    // Compares parsed JSON, so formatting and key order play no part. EXPECT_TRUE keeps a mismatch
    // from printing two whole dumps.
    EXPECT_TRUE(withoutProfile(at("game.json")) == withoutProfile(at("again.json")));
}

TEST_F(Replays, AGameHeldUprightPlaysBackUpright) {
    record("tall", 3000, {"--window", "720x1280"});
    // No --window is passed here, so the upright shape has to come out of the replay itself.
    const Printed p = runPrinting(
        {"--headless", "--replay", at("tall.replay"), "--store", at("again.sqlite"), "--dump", at("again.json")},
        dir.path());
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_NE(p.out.find("reproduced"), std::string::npos) << p.out;
    const auto played = withoutProfile(at("tall.json"));
    EXPECT_TRUE(played == withoutProfile(at("again.json")));
    // Upright indeed: the pause button sits in the top band, not in the landscape corner.
    bool seen = false;
    for (const auto& o : played["objects"])
        if (o["name"] == "Stop") {
            seen = true;
            EXPECT_LT(o["position"][0].get<float>(), 360) << o.dump();
            // The landscape canvas reaches only 360 above its centre, so a height over 400 is
            // possible only on the 1280-high upright one.
            EXPECT_GT(o["position"][1].get<float>(), 400) << o.dump();
        }
    // Without this, a dump with no object called Stop would pass the loop unchecked.
    EXPECT_TRUE(seen);
}

TEST_F(Replays, AResumedGamePlaysBackFromTheStoreItStartedOn) {
    ASSERT_EQ(runSalvo({"--headless", "--autoplay", "--seed", "5", "--frames", "5000", "--store", at("game.sqlite")},
                       dir.path())
                  .status,
              0);
    record("game", 4000);  // the same store: it resumes the saved board
    std::string error;
    const auto r = decodeReplay(readText(at("game.replay")), error);
    ASSERT_TRUE(r) << error;
    // The replay carries the store as it was when recording began, which lets again.sqlite start
    // empty and still end equal to game.sqlite.
    EXPECT_GT(r->startStore.size(), 5u);
    EXPECT_FALSE(r->leaderboards.empty());  // the first game's score
    const auto again = runSalvo(
        {"--headless", "--replay", at("game.replay"), "--store", at("again.sqlite"), "--dump", at("again.json")},
        dir.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(withoutProfile(at("game.json")) == withoutProfile(at("again.json")));
    EXPECT_EQ(reliability::readTable(at("game.sqlite")), reliability::readTable(at("again.sqlite")));
}

TEST_F(Replays, AScriptedGameWithBoostersVideosAndTheTimeBoosterIsRecordedToo) {
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before the game reads it.
    std::ofstream(at("s.txt")) << "40 click Play4L\n60 click atkx2\n280 click sx2\n500 press Button1\n502 drag -8 -4\n"
                                  "504 drag -8 -4\n506 drag -6 -3\n508 release\n530 click Timex3\n";
    const auto ended = runSalvo({"--headless", "--script", at("s.txt"), "--frames", "1500", "--record", at("s.replay"),
                                 "--store", at("s.sqlite"), "--dump", at("s.json")},
                                dir.path());
    ASSERT_EQ(ended.status, 0) << ended.err;
    ASSERT_EQ(
        runSalvo({"--headless", "--replay", at("s.replay"), "--store", at("again.sqlite"), "--dump", at("again.json")},
                 dir.path())
            .status,
        0);
    const auto requests = withoutProfile(at("s.json"))["services"]["requests"].dump();
    // Shows that the script really led to a video; otherwise equal dumps would say nothing about
    // recording one.
    EXPECT_NE(requests.find("showVideo"), std::string::npos);
    EXPECT_TRUE(withoutProfile(at("s.json")) == withoutProfile(at("again.json")));
}

TEST_F(Replays, ADifferentGameIsCaughtAtItsFirstDifferingDigest) {
    std::string error;
    auto r = decodeReplay(record("game", 3000), error);
    ASSERT_TRUE(r) << error;
    ASSERT_FALSE(r->events.empty());
    // Move one press well after the start: the game goes another way from there.
    auto press = std::find_if(r->events.begin(), r->events.end(), [](const ReplayEvent& e) {
        return e.event.kind == InputEvent::Kind::PointerDown && e.step > 200;
    });
    ASSERT_NE(press, r->events.end());
    const long changedAt = press->step;
    // Shifts every event from that press on, so its drag and release move with it. The recorded
    // digests stay as they were, which is what the playback must now disagree with.
    for (auto it = press; it != r->events.end(); ++it) it->event.canvas.y += 90;
    // Encoding again gives a file that is intact as a file, so the playback ends as diverged and
    // not as damaged.
    std::ofstream(at("changed.replay"), std::ios::binary) << encodeReplay(*r);

    const Printed p = runPrinting({"--headless", "--replay", at("changed.replay")}, dir.path());
    EXPECT_EQ(p.status, 1) << p.out << p.err;
    EXPECT_NE(p.out.find("diverged"), std::string::npos) << p.out;

    const ReplayVerdict v = checkReplay(encodeReplay(*r));
    EXPECT_EQ(v.outcome, ReplayVerdict::Diverged) << v.message;
    // Up to the changed press both games get the same input, so no earlier digest may differ.
    // Digests are 60 steps apart: a press moved at step 250 can show at 299 at the earliest.
    EXPECT_GE(v.firstDivergentStep, changedAt);
    EXPECT_LT(v.firstDivergentStep, r->steps);
    EXPECT_NE(p.out.find(std::to_string(v.firstDivergentStep)), std::string::npos) << p.out;
}

TEST_F(Replays, AReplayNamingAScoreServerPlaysWithoutAskingIt) {
    std::string error;
    auto r = decodeReplay(record("game", 3000), error);
    ASSERT_TRUE(r) << error;
    // Nothing listens there: a request the replay made would fail and say so in its log.
    auto settings = nlohmann::json::parse(r->settings.empty() ? "{}" : r->settings);
    settings["online"] = {{"server", "http://127.0.0.1:9"}, {"timeout_ms", 200}};
    r->settings = settings.dump();
    std::ofstream(at("named.replay"), std::ios::binary) << encodeReplay(*r);
    const Printed p = runPrinting({"--headless", "--replay", at("named.replay"), "--dump", at("again.json")},
                                  dir.path());
    EXPECT_EQ(p.status, 0) << p.out << p.err;
    // The altered settings must not alter the game: the digests recorded without a server still
    // have to match.
    EXPECT_NE(p.out.find("reproduced"), std::string::npos) << p.out;
    EXPECT_EQ(withoutProfile(at("again.json"))["log"].dump().find("online:"), std::string::npos);
}

TEST_F(Replays, AReplayFromAnotherBuildIsRefusedNamingBoth) {
    std::string error;
    auto r = decodeReplay(record("game", 600), error);
    ASSERT_TRUE(r) << error;
    r->build = "0.0.9+0000000000000000";
    std::ofstream(at("old.replay"), std::ios::binary) << encodeReplay(*r);
    const Printed p = runPrinting({"--headless", "--replay", at("old.replay")}, dir.path());
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
    EXPECT_NE(p.err.find("0.0.9+0000000000000000"), std::string::npos) << p.err;
    EXPECT_NE(p.err.find(buildName()), std::string::npos) << p.err;

    const ReplayVerdict v = checkReplay(encodeReplay(*r));
    // A replay from another build gets its own outcome, apart from Damaged and Diverged, and
    // carries both build names for the caller to show.
    EXPECT_EQ(v.outcome, ReplayVerdict::ForeignBuild);
    EXPECT_EQ(v.recordedBuild, "0.0.9+0000000000000000");
    EXPECT_EQ(v.thisBuild, buildName());
}

TEST_F(Replays, BadFilesAndOutputsAreRefusedAndLoseNothing) {
    record("game", 300);
    // The hex escape ends before the g, which is no hex digit, so this is one byte of value 1
    // followed by the word.
    std::ofstream(at("junk.replay")) << "SALVORPL\x01garbage";
    const std::string store = readText(at("game.sqlite"));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The last two cases aim --record at the store itself and at the -wal file SQLite keeps beside
    // it, which can hold committed data not yet in the main file. Overwriting either could lose
    // the saved game.
    const std::vector<Case> cases = {
        {{"--headless", "--replay", at("junk.replay")}, "not a readable replay"},
        {{"--headless", "--replay", at("missing.replay")}, "cannot read"},
        {{"--headless", "--replay", at("game.replay"), "--store", at("game.sqlite")}, "new store file"},
        {{"--headless", "--replay", at("game.replay"), "--autoplay"}, "--autoplay"},
        {{"--headless", "--autoplay", "--dt", "0.05", "--record", at("new.replay")}, "--dt"},
        {{"--headless", "--autoplay", "--frames", "10", "--store", at("game.sqlite"), "--record", at("game.sqlite")},
         "the store's file"},
        {{"--headless", "--autoplay", "--frames", "10", "--store", at("game.sqlite"), "--record",
          at("game.sqlite-wal")},
         "the store's file"},
    };
    for (const Case& c : cases) {
        const Printed p = runPrinting(c.args, dir.path());
        EXPECT_EQ(p.status, 2) << c.args.back() << ": " << p.err;
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
        // Checked after every case, so the first refused run that touches the store is the one
        // reported.
        EXPECT_EQ(readText(at("game.sqlite")), store);
    }
}

TEST_F(Replays, CheckedOnSeveralThreadsAtOnce) {
    const std::string a = record("a", 2400), b = record("b", 2400, {"--scene", "lab"});
    const ReplayVerdict alone = checkReplay(a);
    // A single run has to succeed first; otherwise a failure below could not be put down to the
    // runs sharing a process.
    ASSERT_EQ(alone.outcome, ReplayVerdict::Reproduced) << alone.message;
    EXPECT_EQ(alone.finalLevel, alone.replayedLevel);
    std::vector<std::future<ReplayVerdict>> runs;
    // Odd runs check b and even ones a, so two different scenes play side by side. launch::async
    // forces real threads, since a deferred run would wait for get(). The counter is captured by
    // value because it changes while the threads start.
    for (int i = 0; i < 6; ++i)
        runs.push_back(std::async(std::launch::async, [&, i] { return checkReplay(i % 2 ? b : a); }));
    for (auto& f : runs) {
        const ReplayVerdict v = f.get();
        EXPECT_EQ(v.outcome, ReplayVerdict::Reproduced) << v.message;
    }
    EXPECT_EQ(checkReplay("not a replay").outcome, ReplayVerdict::Damaged);
}

TEST_F(Replays, TenMinutesOfTheBotFitInTwentyKilobytes) {
    // The size goal is 10 KB a minute; the bot drags at every volley, as a player does.
    const std::string bytes = record("long", 36000);
    // 36000 steps at 60 a second are 600 seconds. The limit comes to 2000 bytes a minute, about a
    // fifth of the goal.
    EXPECT_LT(bytes.size(), 20000u);
}

}  // namespace
}  // namespace salvo
