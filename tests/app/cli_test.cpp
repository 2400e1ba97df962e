// The salvo binary as a user or a test harness runs it: exit statuses, messages, dumps.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/build_id.h"
#include "build_stamp.h"
#include "support/bounded_wait.h"
#include "support/on_path.h"
#include "support/silent_server.h"

extern char** environ;

namespace salvo {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out, err;
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Cli : public testing::Test {
protected:
    void SetUp() override {
        // Parameterised cases are named "Name/3": a slash would make a folder inside the folder,
        // and only the inner one would be removed.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() / ("salvo-cli-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }
    std::string file(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name).string();
    }

    /// Starts the binary with a fixed argument list (no shell), in the test's folder; -1 on failure.
    /// `withoutDisplay` drops DISPLAY and WAYLAND_DISPLAY from the environment; `extraEnv` adds
    /// NAME=value entries; `underXvfb` runs it in a window on a display of its own.
    pid_t start(std::vector<std::string> args, bool withoutDisplay = false, std::vector<std::string> extraEnv = {},
                bool underXvfb = false) const {
        std::vector<char*> argv;
        std::string binary = binary_, xvfb = "xvfb-run", auto_ = "-a";
        if (underXvfb) {
            argv.push_back(xvfb.data());
            argv.push_back(auto_.data());
        }
        argv.push_back(binary.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        const std::string out = path("stdout.txt").string(), err = path("stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Outputs with relative names land in the test's folder.
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view v(*e);
            if (withoutDisplay && (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0)) continue;
            const auto overridden = [&](const std::string& extra) {
                return v.substr(0, v.find('=') + 1) == std::string_view(extra).substr(0, extra.find('=') + 1);
            };
            if (std::any_of(extraEnv.begin(), extraEnv.end(), overridden)) continue;
            env.push_back(*e);
        }
        for (auto& e : extraEnv) env.push_back(e.data());
        env.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = underXvfb ? posix_spawnp(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), env.data())
                                      : posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << binary;
            return -1;
        }
        return pid;
    }

    /// Runs the binary to its end.
    Outcome run(std::vector<std::string> args, bool withoutDisplay = false, std::vector<std::string> extraEnv = {},
                bool underXvfb = false) const {
        Outcome r;
        const pid_t pid = start(std::move(args), withoutDisplay, std::move(extraEnv), underXvfb);
        if (pid <= 0) return r;
        const int wstatus = test::waitBounded(pid);
        if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
        r.out = readAll(path("stdout.txt"));
        r.err = readAll(path("stderr.txt"));
        return r;
    }

    /// Files the run left in the test's folder, besides the captured output.
    std::vector<std::string> leftFiles(const std::vector<std::string>& inputs) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name == "stdout.txt" || name == "stderr.txt") continue;
            if (std::find(inputs.begin(), inputs.end(), name) != inputs.end()) continue;
            out.push_back(name);
        }
        return out;
    }

    fs::path dir_;
    std::string binary_ = SALVO_BINARY;  // the binary run
};

TEST_F(Cli, HeadlessRunDumpsTheFinalFrame) {
    const Outcome r = run({"--headless", "--frames", "10", "--store", "store.sqlite", "--dump", "out.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto dump = nlohmann::json::parse(readAll(path("out.json")));
    EXPECT_EQ(dump["frame"], 10);
    EXPECT_NEAR(dump["time"].get<double>(), 10.0 / 60.0, 1e-5);
    for (const char* key : {"objects", "log", "services", "store"}) EXPECT_TRUE(dump.contains(key)) << key;
    EXPECT_TRUE(dump["services"]["requests"].is_array());
    EXPECT_TRUE(fs::exists(path("store.sqlite")));
}

TEST_F(Cli, ScriptedQuitEndsTheRunAtItsFrame) {
    const std::string script = file("quit.txt", "# stop early\n4 quit\n");
    const Outcome r = run(
        {"--headless", "--frames", "100", "--store", "store.sqlite", "--script", script, "--dump", "out.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(readAll(path("out.json")))["frame"], 4);
}

TEST_F(Cli, ABadScriptLineStopsBeforeFrameZeroAndWritesNothing) {
    const std::string script = file("bad.txt", "0 point 1 2\n\n3 jump high\n");
    const Outcome r = run({"--headless", "--frames", "10", "--store", "store.sqlite", "--script", script, "--dump",
                           "out.json", "--log", "run.log"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "script:3: unknown verb 'jump'\n");
    EXPECT_TRUE(leftFiles({"bad.txt"}).empty());
}

struct BadArgs {
    std::vector<std::string> args;
    const char* says;  // part of the one error line
};
class CliBadArgs : public Cli, public testing::WithParamInterface<BadArgs> {};

TEST_P(CliBadArgs, ExitTwoWithOneLineAndNothingWritten) {
    file("broken.json", "{\"video\": ");
    std::vector<std::string> args = {"--headless", "--store", "store.sqlite", "--dump", "out.json", "--log", "run.log"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(leftFiles({"broken.json"}).empty());
}
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadArgs,
    testing::Values(BadArgs{{"--frames", "-1"}, "--frames"}, BadArgs{{"--frames", "ten"}, "--frames"},
                    BadArgs{{"--dt", "0"}, "--dt"}, BadArgs{{"--dt", "1.5"}, "--dt"}, BadArgs{{"--dt", "-0.1"}, "--dt"},
                    BadArgs{{"--dt", "1e-300"}, "--dt"}, BadArgs{{"--window", "1280by720"}, "--window"},
                    BadArgs{{"--window", "0x720"}, "--window"}, BadArgs{{"--scene", "credits"}, "--scene"},
                    BadArgs{{"--seed", "x"}, "--seed"}, BadArgs{{"--settings", "missing.json"}, "missing.json"},
                    BadArgs{{"--settings", "broken.json"}, "broken.json"},
                    BadArgs{{"--script", "missing.txt"}, "missing.txt"},
                    BadArgs{{"--screenshot-frame", "3"}, "--screenshot"},
                    BadArgs{{"--frames", "5", "--crash-at-frame", "9"}, "--crash-at-frame"},
                    BadArgs{{"--no-such-option"}, "--no-such-option"}, BadArgs{{"stray"}, "stray"}));

TEST_F(Cli, HelpListsTheOptions) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // The first line says what the game is; the manual page's name line is made from it.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "Salvo: a 2D ball-launcher game; break the numbered blocks before they reach the left edge.");
    for (const char* option : {"--headless", "--frames", "--dt", "--seed", "--store", "--settings", "--script",
                               "--autoplay", "--dump", "--screenshot", "--screenshot-frame", "--window", "--scene",
                               "--log", "--crash-at-frame", "--record", "--replay", "--display-rate", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    // Which options go together is said in words, not in the parser's tags.
    for (const char* tag : {"Needs:", "Excludes:", "REQUIRED"}) EXPECT_EQ(r.out.find(tag), std::string::npos) << tag;
}

TEST_F(Cli, VersionNamesTheBuild) {
    const Outcome r = run({"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("salvo ") + buildVersion() + " (build " + buildName() + ")\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(Cli, SameSeedStoreAndScriptGiveTheSameDump) {
    // The bot plays a few volleys; the script adds input of its own on top.
    const std::string script = file("play.txt", "0 point 0 -20\n2 drag 3 4\n3 release\n5 key T\n6 hold W 3\n");
    for (const char* name : {"a", "b"}) {
        fs::create_directories(path(name));
        const Outcome r = run({"--headless", "--autoplay", "--frames", "600", "--seed", "77", "--store",
                               std::string(name) + "/store.sqlite", "--script", script, "--dump",
                               std::string(name) + "/out.json"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Everything but the timings of the frame profile.
    auto withoutProfile = [&](const char* name) {
        auto dump = nlohmann::ordered_json::parse(readAll(path(name)));
        dump.erase("profile");
        return dump.dump(2);
    };
    const std::string a = withoutProfile("a/out.json"), b = withoutProfile("b/out.json");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST_F(Cli, AMissingControlIsLoggedToTheDumpAndTheLogFile) {
    const std::string script = file("play.txt", "2 click Nothing\n");
    const Outcome r = run({"--headless", "--frames", "5", "--store", "store.sqlite", "--script", script, "--dump",
                           "out.json", "--log", "run.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = "script:1: no control named 'Nothing' is shown at frame 2; click skipped";
    bool found = false;
    const auto dump = nlohmann::json::parse(readAll(path("out.json")));
    for (const auto& e : dump["log"])
        found = found || (e["text"] == line && e["frame"] == 2 && e["channel"] == "general");
    EXPECT_TRUE(found);
    EXPECT_NE(readAll(path("run.log")).find("2 general " + line), std::string::npos);
}

TEST_F(Cli, StopSignalEndsTheRunCleanly) {
    // No --frames: the run goes on until the signal. The store file appears once the run is built.
    const pid_t pid = start({"--headless", "--store", "store.sqlite", "--dump", "out.json"});
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 500 && !fs::exists(path("store.sqlite")); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(path("store.sqlite")));
    kill(pid, SIGTERM);
    const int wstatus = test::waitBounded(pid);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << readAll(path("stderr.txt"));
    // The dump is of the last whole frame: the profile counted as many frames as the dump says ran.
    const auto dump = nlohmann::json::parse(readAll(path("out.json")));
    EXPECT_EQ(dump["profile"]["frames"].get<long>(), dump["frame"].get<long>());
}

bool isPng(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

TEST_F(Cli, TheDumpProfilesEveryFrame) {
    const Outcome r = run({"--headless", "--frames", "12", "--screenshot", "shot.png", "--screenshot-frame", "3",
                           "--store", "store.sqlite", "--window", "320x180", "--dump", "out.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto profile = nlohmann::json::parse(readAll(path("out.json")))["profile"];
    EXPECT_EQ(profile["frames"], 12);
    for (const char* phase : {"input", "start", "physics", "frame", "removal", "commit", "draw", "total"}) {
        const auto& p = profile[phase];
        ASSERT_TRUE(p.is_object()) << phase;
        EXPECT_LE(p["median_us"].get<double>(), p["p99_us"].get<double>()) << phase;
        EXPECT_LE(p["p99_us"].get<double>(), p["max_us"].get<double>()) << phase;
    }
    // One frame of twelve was drawn for the screenshot.
    EXPECT_EQ(profile["draw"]["median_us"], 0);
    EXPECT_GT(profile["draw"]["max_us"].get<double>(), 0);
    EXPECT_GE(profile["total"]["max_us"].get<double>(), profile["draw"]["max_us"].get<double>());
    // A fresh store commits the game's defaults; no frame commits more than once.
    EXPECT_GE(profile["store_commits"].get<long>(), 1);
    EXPECT_LE(profile["store_commits"].get<long>(), 12);
    EXPECT_GT(profile["peak_rss_kb"].get<long>(), 0);
    EXPECT_TRUE(profile["first_draw_at_us"].is_number_integer());
}

TEST_F(Cli, HeadlessScreenshotOfAChosenFrame) {
    const Outcome r = run({"--headless", "--frames", "6", "--screenshot", "shot.png", "--screenshot-frame", "2",
                           "--store", "store.sqlite", "--window", "640x360"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(isPng(readAll(path("shot.png"))));
}

// Without a display the window host shows a demo of the bot: offline on a memory store, whatever
// the settings name, its screenshot in a folder of its own, nothing left where it was started.
TEST_F(Cli, WithoutADisplayTheDemoPlaysOfflineAndLeavesTheWorkingFolderAlone) {
    const test::SilentServer server;
    file("online.json",
         R"({"online": {"server": "http://127.0.0.1:)" + std::to_string(server.port()) + R"(", "timeout_ms": 2000}})");
    fs::create_directory(path("tmp"));
    const Outcome r = run({"--settings", "online.json"}, true, {"TMPDIR=" + path("tmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("salvo: no display", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("reached level "), std::string::npos) << r.out;
    EXPECT_FALSE(server.contacted()) << "the demo asked the score server";
    EXPECT_EQ(leftFiles({"online.json", "tmp"}), std::vector<std::string>{});
    const std::string written = " written to ";
    const std::size_t at = r.out.find(written);
    ASSERT_NE(at, std::string::npos) << r.out;
    const fs::path shot = r.out.substr(at + written.size(), r.out.find('\n', at) - at - written.size());
    EXPECT_EQ(shot.parent_path().parent_path(), path("tmp"));
    EXPECT_TRUE(isPng(readAll(shot)));
}

// A store named on the command line is the player's saved game too: the bot's demo leaves it alone.
TEST_F(Cli, WithoutADisplayTheDemoLeavesANamedStoreAlone) {
    file("mine.sqlite", "");
    fs::create_directory(path("tmp"));
    const Outcome r = run({"--store", "mine.sqlite", "--frames", "30"}, true, {"TMPDIR=" + path("tmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("offline on a memory store"), std::string::npos) << r.out;
    EXPECT_TRUE(readAll(path("mine.sqlite")).empty());
    EXPECT_EQ(leftFiles({"mine.sqlite", "tmp"}), std::vector<std::string>{}) << "the demo wrote beside the store";
}

// A replay asked for in a window plays headless instead, and says so; a recording is refused, as
// a window game cannot be played without one.
TEST_F(Cli, WithoutADisplayAReplayPlaysHeadlessAndARecordingIsRefused) {
    ASSERT_EQ(
        run({"--headless", "--autoplay", "--frames", "120", "--store", "a.sqlite", "--record", "game.replay"}).status,
        0);
    const std::vector<std::string> inputs = {"a.sqlite", "a.sqlite.leaderboards.sqlite", "game.replay"};
    Outcome r = run({"--replay", "game.replay"}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("no display (DISPLAY and WAYLAND_DISPLAY are unset); playing the replay headless\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("reproduced: all"), std::string::npos) << r.out;
    EXPECT_EQ(leftFiles(inputs), std::vector<std::string>{});

    r = run({"--record", "new.replay", "--store", "b.sqlite", "--log", "run.log"}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--record: cannot record a window game without a display"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(leftFiles(inputs), std::vector<std::string>{});
}

// SDL (and the sixty libraries it brings) is loaded only by what draws, plays or asks SDL for a
// key's name; libcurl only by what goes online.
TEST_F(Cli, OnlyWhatNeedsAWindowModuleOrTheNetworkLoadsThem) {
    file("keys.txt", "2 key w\n4 quit\n");
    struct Case {
        std::vector<std::string> args;
        bool sdl;
    };
    const Case cases[] = {
        {{"--headless", "--autoplay", "--frames", "30"}, false},
        {{"--headless", "--frames", "3", "--screenshot", "shot.png"}, true},
        {{"--headless", "--script", "keys.txt"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (const char* a : {"--store", "store.sqlite"}) args.push_back(a);
        const Outcome r = run(args, false, {"LD_DEBUG=files"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("salvo-sdl.so") != std::string::npos, c.sdl) << args[1];
        EXPECT_EQ(r.err.find("libSDL2") != std::string::npos, c.sdl) << args[1];
        EXPECT_EQ(r.err.find("libcurl"), std::string::npos) << args[1];
    }
}

TEST_F(Cli, WithoutItsOwnWindowModuleTheGameSaysSoAndPlaysHeadlessStill) {
    // The binary with no salvo-sdl.so beside it nor installed under it, then with one of another
    // build beside it: the same module with another stamp.
    const fs::path alone = path("salvo");
    std::error_code ec;
    fs::create_hard_link(SALVO_BINARY, alone, ec);
    if (ec) fs::copy_file(SALVO_BINARY, alone);
    binary_ = alone.string();
    std::string other = readAll(fs::path(SALVO_BINARY).parent_path() / "salvo-sdl.so");
    const std::string stamp = SALVO_BUILD_STAMP;
    const std::size_t at = other.find(stamp);
    ASSERT_NE(at, std::string::npos) << "the module holds its stamp";
    other.replace(at, stamp.size(), std::string(stamp.size(), '0'));

    struct Case {
        bool otherModule;
        const char* why;
    };
    for (const Case& k : {Case{false, "cannot load the window and sound module salvo-sdl.so (not beside"},
                          Case{true, "salvo-sdl.so is from another build of Salvo (000"}}) {
        if (k.otherModule) std::ofstream(path("salvo-sdl.so"), std::ios::binary) << other;
        Outcome r = run({"--headless", "--frames", "3", "--screenshot", "shot.png", "--store", "a.sqlite"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot draw headless screenshots: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(k.why), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path("shot.png")));
        r = run({"--headless", "--autoplay", "--frames", "30", "--store", "b.sqlite"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// The dump names every sound the game started, by clip and frame: hits while the switch is on,
// the pause sound whatever it says.
TEST_F(Cli, TheDumpRecordsTheSoundsStarted) {
    const std::string script = file("pause.txt", "700 click Stop\n");
    const Outcome r = run({"--headless", "--autoplay", "--frames", "702", "--store", "store.sqlite", "--script", script,
                           "--dump", "out.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto sounds = nlohmann::json::parse(readAll(path("out.json")))["sounds"];
    int hits = 0, pauses = 0;
    long last = -1;
    for (const auto& s : sounds["started"]) {
        hits += s["name"] == "hit";
        if (s["name"] == "pause") {
            ++pauses;
            EXPECT_EQ(s["frame"], 700);
        }
        EXPECT_GE(s["frame"].get<long>(), last) << "in the order they started";
        last = s["frame"].get<long>();
    }
    EXPECT_GT(hits, 0);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(sounds["count"].get<std::size_t>(), sounds["started"].size());
}

using test::onPath;

// The window's sounds reach the audio device: SDL's disk driver writes what the device played.
TEST_F(Cli, TheWindowPlaysItsSoundsOnTheAudioDevice) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string script = file("pause.txt", "300 click Stop\n");
    const std::string audio = path("audio.raw").string();
    const Outcome r = run(
        {"--autoplay", "--frames", "330", "--store", "store.sqlite", "--script", script, "--dump", "out.json"}, false,
        // A sanitized build's leak check would report the display and audio system
        // libraries' own allocations, which a window run reaches.
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio, "SDL_DISKAUDIODELAY=0", "ASAN_OPTIONS=detect_leaks=0"},
        true);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    ASSERT_FALSE(nlohmann::json::parse(readAll(path("out.json")))["sounds"]["started"].empty());
    // The device takes mono 32-bit float samples; silence is all zeros.
    const std::string bytes = readAll(audio);
    ASSERT_GE(bytes.size(), 4u) << "the audio device got nothing";
    float loudest = 0;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float v = 0;
        std::memcpy(&v, bytes.data() + i, 4);
        if (std::isfinite(v)) loudest = std::max(loudest, std::abs(v));
    }
    EXPECT_GT(loudest, 0.05f);
    EXPECT_LE(loudest, 1.0f);
}

// Without a sound card the terminal shows the game's one line, not the sound library's lookups.
TEST_F(Cli, WithoutAnAudioDeviceTheWindowSaysSoInOneLine) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string script = file("pause.txt", "120 click Stop\n");
    const Outcome r = run({"--autoplay", "--frames", "125", "--store", "store.sqlite", "--script", script}, false,
                          {"SDL_AUDIODRIVER=alsa", "ALSA_CARD=salvo-no-such-card", "ASAN_OPTIONS=detect_leaks=0"},
                          true);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string both = r.out + r.err;
    EXPECT_NE(both.find("audio: no audio device"), std::string::npos) << both;
    EXPECT_EQ(both.find("ALSA lib"), std::string::npos) << both;
}

// The lab's test scores and shots stay out of the player's game: it has a store of its own unless
// --store names one.
TEST_F(Cli, TheLabRunsOnAStoreOfItsOwn) {
    const std::string data = "XDG_DATA_HOME=" + path("data").string();
    const fs::path folder = path("data") / "salvo" / "salvo";
    Outcome r = run({"--headless", "--scene", "lab", "--frames", "3"}, false, {data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder / "lab.sqlite"));
    EXPECT_TRUE(fs::exists(folder / "lab.sqlite.leaderboards.sqlite"));
    EXPECT_FALSE(fs::exists(folder / "store.sqlite"));

    r = run({"--headless", "--frames", "3"}, false, {data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder / "store.sqlite"));

    r = run({"--headless", "--scene", "lab", "--frames", "3", "--store", "named.sqlite"}, false, {data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("named.sqlite")));
}

// An empty or relative XDG_DATA_HOME is ignored, as the XDG rules say: the store goes under HOME.
TEST_F(Cli, AnEmptyOrRelativeDataHomeMeansTheOneUnderHome) {
    for (const char* dataHome : {"XDG_DATA_HOME=", "XDG_DATA_HOME=relative"}) {
        SCOPED_TRACE(dataHome);
        const Outcome r = run({"--headless", "--frames", "3"}, false, {dataHome, "HOME=" + path("home").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(path("home") / ".local/share/salvo/salvo/store.sqlite"));
        EXPECT_FALSE(fs::exists(path("relative"))) << "the store went where the game was started";
        fs::remove_all(path("home"));
    }
}

TEST_F(Cli, CrashAtFrameEndsAtOnceWithoutADump) {
    const Outcome r = run(
        {"--headless", "--frames", "20", "--crash-at-frame", "5", "--store", "store.sqlite", "--dump", "out.json"});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(fs::exists(path("out.json")));
}

}  // namespace
}  // namespace salvo
