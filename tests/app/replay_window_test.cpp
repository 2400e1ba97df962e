// The window host under Xvfb: the game is the same at any display rate, and a game played with
// real mouse input is played again headless from its replay to the same end.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "app/replay_file.h"
#include "reliability/salvo_process.h"
#include "support/silent_server.h"

namespace salvo {
namespace {

using reliability::readTable;
using reliability::readText;
using reliability::ScratchDir;
using reliability::startSalvo;
using reliability::waitSalvo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a program from PATH with these arguments, no shell; its exit status (-1 when it did not run).
int runTool(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int ws = 0;
    waitpid(pid, &ws, 0);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

// What a program from PATH writes on stdout (no shell); empty when it did not run.
std::string toolOutput(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n = 0; rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    if (rc == 0) waitpid(pid, nullptr, 0);
    return text;
}

// Asks a window to close as a window manager's close button does, with WM_DELETE_WINDOW (xdotool's
// windowclose destroys the window instead). Through the X client library that SDL loads anyway.
testing::AssertionResult askToClose(unsigned long window) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return testing::AssertionFailure() << "no libX11: " << dlerror();
    using Display = void;
    const auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    const auto atom = reinterpret_cast<unsigned long (*)(Display*, const char*, int)>(dlsym(x11, "XInternAtom"));
    const auto send = reinterpret_cast<int (*)(Display*, unsigned long, int, long, void*)>(dlsym(x11, "XSendEvent"));
    const auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    Display* display = open && atom && send && closeDisplay ? open(nullptr) : nullptr;
    if (!display) {
        dlclose(x11);
        return testing::AssertionFailure() << "cannot reach the X server";
    }
    // XClientMessageEvent, inside XEvent's 24 longs.
    struct ClientMessage {
        int type;
        unsigned long serial;
        int sendEvent;
        Display* display;
        unsigned long window, messageType;
        int format;
        long data[5];
    };
    union {
        ClientMessage message;
        long pad[24];
    } event{};
    constexpr int kClientMessage = 33;
    event.message = {kClientMessage, 0, 1, display, window, atom(display, "WM_PROTOCOLS", 0), 32, {}};
    event.message.data[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW", 0));
    const int sent = send(display, window, 0, 0, &event);
    closeDisplay(display);  // flushes the request
    dlclose(x11);
    return sent ? testing::AssertionSuccess() : testing::AssertionFailure() << "XSendEvent failed";
}

long pointerDowns(const Replay& r) {
    return std::count_if(r.events.begin(), r.events.end(),
                         [](const ReplayEvent& e) { return e.event.kind == InputEvent::Kind::PointerDown; });
}

// A kept replay's test: past `level`, with at least `downs` presses in, and the board's advance that
// raised the level over. The advance lasts a second of the game's time and its end saves the level, so
// two seconds of steps after the rise are seen means the store has it.
std::function<bool(const Replay&)> advancedPast(int level, long downs) {
    auto risen = std::make_shared<long>(-1);
    return [=](const Replay& r) {
        if (*risen < 0 && r.finalLevel > level && pointerDowns(r) >= downs) *risen = r.steps;
        return *risen >= 0 && r.steps >= *risen + 120;
    };
}

// A kept replay's test: `ups` presses let go, and a few steps run since for what they pressed to answer.
std::function<bool(const Replay&)> released(long ups) {
    auto upAt = std::make_shared<long>(-1);
    return [=](const Replay& r) {
        const long n = std::count_if(r.events.begin(), r.events.end(),
                                     [](const ReplayEvent& e) { return e.event.kind == InputEvent::Kind::PointerUp; });
        if (*upAt < 0 && n >= ups) *upAt = r.steps;
        return *upAt >= 0 && r.steps >= *upAt + 10;
    };
}

bool onPath(const char* tool) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (fs::exists(fs::path(dir) / tool)) return true;
    return false;
}

// An X server of the test's own on a free display, stopped with the test.
class WindowReplays : public testing::Test {
protected:
    void SetUp() override {
        if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (tools/deps.sh)";
        // Xvfb picks a free display itself and writes its number down the pipe: choosing one here
        // and starting the server after would race the other window tests for it.
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        std::string fd = std::to_string(pipeFds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x720x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        std::string number;
        pollfd ready{pipeFds[0], POLLIN, 0};
        char c = 0;
        while (spawned == 0 && poll(&ready, 1, 10000) == 1 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipeFds[0]);
        ASSERT_EQ(spawned, 0) << "cannot start Xvfb";
        ASSERT_FALSE(number.empty()) << "Xvfb named no display within 10 s";
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Under the sanitizers: the window's system libraries (D-Bus, the X client) keep some
        // memory until exit, which is theirs, not the game's.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    void TearDown() override {
        // A game a failed test left running goes with it (one not yet reaped is still our child).
        for (pid_t game : games_)
            if (waitpid(game, nullptr, WNOHANG) == 0) {
                kill(game, SIGKILL);
                waitpid(game, nullptr, 0);
            }
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }
    fs::path at(const std::string& name) const { return dir_ / name; }

    // Starts the game on this display; what it writes goes to `name`.err and `name`.out.
    pid_t launch(const std::vector<std::string>& args, const std::string& name) {
        const pid_t game = startSalvo(args, dir_.path(), name + ".err", name + ".out");
        if (game > 0) games_.push_back(game);
        return game;
    }
    // Whether the window of the game started as `name` is shown; when it is not, whether that game
    // still runs and what it wrote (a game that finds no display says so on stdout and plays headless).
    testing::AssertionResult shown(pid_t game, const std::string& name) {
        // Up to half a minute, a whole one under the sanitizers: on a loaded machine a window takes its time.
        const int tries = reliability::kSanitized ? 1200 : 600;
        for (int i = 0; i < tries; ++i) {
            if (runTool({"xdotool", "search", "--name", "^Salvo$"}) == 0) return testing::AssertionSuccess();
            std::this_thread::sleep_for(50ms);
        }
        const bool running = waitpid(game, nullptr, WNOHANG) == 0;
        return testing::AssertionFailure()
               << "no window on " << display_ << "; the game " << (running ? "still runs" : "has ended")
               << "; it wrote: " << readText(at(name + ".out")) << readText(at(name + ".err"));
    }
    // A canvas point (origin at the centre, y up) in the 1280x720 window's pixels.
    void moveTo(float cx, float cy) {
        runTool({"xdotool", "search", "--name", "^Salvo$", "mousemove", "--window", "%1",
                 std::to_string(static_cast<int>(640 + cx)), std::to_string(static_cast<int>(360 - cy))});
    }
    void click(float cx, float cy) {
        moveTo(cx, cy);
        runTool({"xdotool", "click", "1"});
    }
    void volley() {
        // The aim pad, dragged down and to the left as a player does, in small moves.
        moveTo(110, -25);
        runTool({"xdotool", "mousedown", "1"});
        for (int i = 1; i <= 8; ++i) {
            moveTo(110 - 9.0f * i, -25 - 6.0f * i);
            std::this_thread::sleep_for(30ms);
        }
        runTool({"xdotool", "mouseup", "1"});
    }
    // Waits until the replay the game keeps beside its store, `store`.game.replay, shows `done`: the
    // game rewrites it whenever its store changes and once a second, so what the last input did
    // reaches it within a second of happening.
    testing::AssertionResult kept(pid_t game, const std::string& store,
                                  const std::function<bool(const Replay&)>& done) {
        const int tries = reliability::kSanitized ? 2400 : 1200;  // a minute, two under the sanitizers
        std::string error = "no file yet";
        for (int i = 0; i < tries; ++i) {
            if (auto r = decodeReplay(readText(at(store + ".game.replay")), error); r && done(*r))
                return testing::AssertionSuccess();
            if (waitpid(game, nullptr, WNOHANG) != 0) break;
            std::this_thread::sleep_for(50ms);
        }
        return testing::AssertionFailure() << "the game's kept replay of " << store << " never showed it (" << error
                                           << "); the game wrote: " << readText(at("game.err"));
    }
    nlohmann::json dump(const std::string& name) {
        auto j = nlohmann::json::parse(readText(at(name)));
        j.erase("profile");
        return j;
    }
    // Plays `replay` headless into a new store; its exit status.
    int replay(const std::string& replay, const std::string& name) {
        return reliability::runSalvo({"--headless", "--replay", at(replay), "--store", at(name + ".sqlite"), "--dump",
                                      at(name + ".json")},
                                     dir_.path())
            .status;
    }

    ScratchDir dir_{"salvo-window-replay"};
    std::string display_;
    pid_t xvfb_ = -1;
    std::vector<pid_t> games_;  // every game launched, for TearDown
};

TEST_F(WindowReplays, OneGameAtThirtySixtyAndAHundredFortyFourFramesASecond) {
    std::vector<pid_t> runs;
    const std::vector<std::string> rates = {"30", "60", "144"};
    for (const std::string& rate : rates)
        runs.push_back(launch({"--autoplay", "--seed", "9", "--frames", "900", "--display-rate", rate, "--store",
                               at(rate + ".sqlite"), "--dump", at(rate + ".json")},
                              rate));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto ended = waitSalvo(runs[i], dir_.path(), rates[i] + ".err");
        ASSERT_EQ(ended.status, 0) << ended.err;
    }
    const auto store = readTable(at("60.sqlite"));
    EXPECT_GT(store.size(), 20u);
    for (const std::string rate : {"30", "144"}) {
        EXPECT_EQ(readTable(at(rate + ".sqlite")), store) << rate;
        EXPECT_TRUE(dump(rate + ".json")["objects"] == dump("60.json")["objects"]) << rate;
    }
}

TEST_F(WindowReplays, AGamePlayedWithTheMouseReplaysHeadlessToTheSameEnd) {
    // Videos last a second here; the booster's video is closed with its Close button.
    std::ofstream(at("settings.json")) << R"({"video": {"duration": 1}})";
    const pid_t game = launch({"--seed", "4", "--store", at("game.sqlite"), "--settings", at("settings.json"),
                               "--record", at("game.replay"), "--dump", at("game.json")},
                              "game");
    ASSERT_TRUE(shown(game, "game"));
    std::this_thread::sleep_for(1500ms);
    click(0, -40);  // PLAY
    std::this_thread::sleep_for(800ms);
    click(-553, 86);  // x2 POWER, with its video
    std::this_thread::sleep_for(1500ms);
    click(530, 310);  // the video's Close
    std::this_thread::sleep_for(800ms);
    volley();
    std::this_thread::sleep_for(300ms);
    click(-553, -30);  // SPEED x3
    // Ended once that click is in and the volley has raised the level and moved the board.
    ASSERT_TRUE(kept(game, "game.sqlite", advancedPast(1, 5)));
    kill(game, SIGTERM);
    const auto ended = waitSalvo(game, dir_.path(), "game.err", 120s);
    ASSERT_EQ(ended.status, 0) << ended.err;

    ASSERT_EQ(replay("game.replay", "again"), 0);
    EXPECT_EQ(readTable(at("game.sqlite")), readTable(at("again.sqlite")));
    auto played = dump("game.json"), again = dump("again.json");
    EXPECT_TRUE(played["objects"] == again["objects"]);
    EXPECT_TRUE(played["services"] == again["services"]);
    EXPECT_NE(played["services"].dump().find("showVideo"), std::string::npos);
    EXPECT_GE(played["store"]["LV"].get<int>(), 2);  // the volley ended and the level rose
    std::string error;
    const auto r = decodeReplay(readText(at("game.replay")), error);
    ASSERT_TRUE(r) << error;
    EXPECT_TRUE(r->windowServices);
    EXPECT_GE(pointerDowns(*r), 5);  // PLAY, x2 POWER, Close, the volley, SPEED x3
}

TEST_F(WindowReplays, AWindowResizedTallLaysTheGameOutUprightAndItsReplayToo) {
    const pid_t game = launch(
        {"--seed", "4", "--store", at("game.sqlite"), "--record", at("game.replay"), "--dump", at("game.json")},
        "game");
    ASSERT_TRUE(shown(game, "game"));
    std::this_thread::sleep_for(1500ms);
    click(0, -40);  // PLAY
    std::this_thread::sleep_for(800ms);
    // 450 x 800: the 720 x 1280 canvas at 0.625, filling the window.
    runTool({"xdotool", "search", "--name", "^Salvo$", "windowsize", "--sync", "%1", "450", "800"});
    std::this_thread::sleep_for(800ms);
    // The pause button, drawn upright at canvas (300, 488).
    runTool({"xdotool", "search", "--name", "^Salvo$", "mousemove", "--window", "%1", "412", "95"});
    runTool({"xdotool", "click", "1"});
    ASSERT_TRUE(kept(game, "game.sqlite", released(2)));  // PLAY, the pause button
    kill(game, SIGTERM);
    const auto ended = waitSalvo(game, dir_.path(), "game.err", 120s);
    ASSERT_EQ(ended.status, 0) << ended.err;

    auto played = dump("game.json");
    auto find = [&](const char* name) {
        for (const auto& o : played["objects"])
            if (o["name"] == name) return o;
        return nlohmann::json();
    };
    EXPECT_EQ(find("Stop")["position"], nlohmann::json::parse("[300.0, 488.0, 0.0]"));
    EXPECT_EQ(find("G2L")["active"], true);  // the tap reached the pause button
    ASSERT_EQ(replay("game.replay", "again"), 0);
    EXPECT_TRUE(played["objects"] == dump("again.json")["objects"]);
}

// The best game's player waited ten seconds on the title: the viewer starts at the first move, says
// PAUSED and its speed, and closes by its CLOSE.
TEST_F(WindowReplays, UprightTheBestGameIsWatchedUprightFromItsFirstMoveAndClosedByItsClose) {
    std::ofstream(at("idle.txt")) << "600 click Play4L\n";
    ASSERT_EQ(reliability::runSalvo({"--headless", "--seed", "3", "--frames", "1200", "--window", "720x1280", "--store",
                                     at("bot.sqlite"), "--script", at("idle.txt"), "--record", at("bot.replay")},
                                    dir_.path())
                  .status,
              0);
    fs::rename(at("bot.replay"), at("game.sqlite.best.replay"));
    // 405 x 720: the 720 x 1280 canvas at 0.5625.
    const pid_t game = launch({"--seed", "5", "--window", "405x720", "--store", at("game.sqlite"), "--log",
                               at("game.log"), "--dump", at("game.json")},
                              "game");
    ASSERT_TRUE(shown(game, "game"));
    std::this_thread::sleep_for(2s);
    auto tap = [&](float cx, float cy) {
        runTool({"xdotool", "search", "--name", "^Salvo$", "mousemove", "--window", "%1",
                 std::to_string(static_cast<int>((cx + 360) * 0.5625f)),
                 std::to_string(static_cast<int>((640 - cy) * 0.5625f))});
        runTool({"xdotool", "click", "1"});
    };
    auto logged = [&](const std::string& line) {
        for (int i = 0; i < 200; ++i) {
            if (readText(at("game.log")).find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    tap(0, -456);  // WATCH BEST on the upright title
    ASSERT_TRUE(logged("replay: watching the best game"));
    EXPECT_TRUE(logged("replay: the best game shown from step 570"));
    auto key = [&](const char* name) {
        runTool({"xdotool", "search", "--name", "^Salvo$", "key", "--window", "%1", name});
    };
    key("space");
    EXPECT_TRUE(logged("replay: paused"));
    key("space");
    EXPECT_TRUE(logged("replay: playing again"));
    key("Up");
    EXPECT_TRUE(logged("replay: 2 times real speed"));
    std::this_thread::sleep_for(300ms);
    tap(280, -598);  // CLOSE, at the right of the strip along the bottom
    EXPECT_TRUE(logged("replay: back to the game"));
    kill(game, SIGTERM);
    const auto ended = waitSalvo(game, dir_.path(), "game.err");
    ASSERT_EQ(ended.status, 0) << ended.err;
}

TEST_F(WindowReplays, AGameKilledMidwayReplaysToItsSavedBoard) {
    // A game to resume first, so that the killed run is a resumed one too.
    ASSERT_EQ(
        reliability::runSalvo(
            {"--headless", "--autoplay", "--seed", "2", "--frames", "4000", "--store", at("game.sqlite")}, dir_.path())
            .status,
        0);
    const pid_t game = launch({"--seed", "4", "--store", at("game.sqlite")}, "game");
    ASSERT_TRUE(shown(game, "game"));
    std::this_thread::sleep_for(1500ms);
    click(0, -40);
    std::this_thread::sleep_for(800ms);
    int level = 0;
    ASSERT_TRUE(kept(game, "game.sqlite", [&](const Replay& r) { return (level = r.finalLevel) > 0; }));
    volley();
    // Killed once the volley has ended and the board advanced.
    ASSERT_TRUE(kept(game, "game.sqlite", advancedPast(level, 1)));
    kill(game, SIGKILL);
    waitSalvo(game, dir_.path(), "game.err");

    std::string error;
    const auto r = decodeReplay(readText(at("game.sqlite.game.replay")), error);
    ASSERT_TRUE(r) << error;
    EXPECT_GT(r->startStore.size(), 100u);  // it began on the saved board
    EXPECT_GT(readTable(at("game.sqlite")).size(), 100u);
    ASSERT_EQ(replay("game.sqlite.game.replay", "again"), 0);
    EXPECT_EQ(readTable(at("game.sqlite")), readTable(at("again.sqlite")));
}

TEST_F(WindowReplays, WatchedFasterAndWithTheMouseInTheWayTheGameStaysTheSame) {
    // Forty seconds of the bot's game, watched at 16 times the speed while the viewer clicks around.
    ASSERT_EQ(reliability::runSalvo({"--headless", "--autoplay", "--seed", "6", "--frames", "2400", "--store",
                                     at("game.sqlite"), "--record", at("game.replay"), "--dump", at("game.json")},
                                    dir_.path())
                  .status,
              0);
    const pid_t watch = launch(
        {"--replay", at("game.replay"), "--store", at("watched.sqlite"), "--dump", at("watched.json")}, "watch");
    ASSERT_TRUE(shown(watch, "watch"));
    for (int i = 0; i < 4; ++i) runTool({"xdotool", "search", "--name", "^Salvo$", "key", "--window", "%1", "Up"});
    click(0, -40);
    click(110, -25);
    const auto ended = waitSalvo(watch, dir_.path(), "watch.err", 60s);
    ASSERT_EQ(ended.status, 0) << ended.err;
    EXPECT_NE(dump("watched.json")["log"].dump().find("16 times real speed"), std::string::npos);
    EXPECT_EQ(readTable(at("game.sqlite")), readTable(at("watched.sqlite")));
    EXPECT_TRUE(dump("game.json")["objects"] == dump("watched.json")["objects"]);
}

// Every byte of the store and the files SQLite keeps beside it.
std::string storeBytes(const fs::path& store) {
    std::string out;
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const fs::path p = store.string() + suffix;
        if (fs::exists(p)) out += std::string(suffix) + ":" + readText(p);
    }
    return out;
}

TEST_F(WindowReplays, WatchingTheBestGameLeavesThePlayersGameAndStoreAsTheyWere) {
    // The best game kept beside the store: twenty seconds of the bot's, of this build.
    ASSERT_EQ(reliability::runSalvo({"--headless", "--autoplay", "--seed", "3", "--frames", "1200", "--store",
                                     at("bot.sqlite"), "--record", at("bot.replay")},
                                    dir_.path())
                  .status,
              0);
    fs::rename(at("bot.replay"), at("game.sqlite.best.replay"));
    const std::string best = readText(at("game.sqlite.best.replay"));

    const pid_t game = launch(
        {"--seed", "5", "--store", at("game.sqlite"), "--log", at("game.log"), "--dump", at("game.json")}, "game");
    ASSERT_TRUE(shown(game, "game"));
    std::this_thread::sleep_for(2s);  // the splash, then the title
    const std::string before = storeBytes(at("game.sqlite"));
    auto logged = [&](const std::string& line, int times) {
        for (int i = 0; i < 200; ++i) {
            const std::string log = readText(at("game.log"));
            int n = 0;
            for (auto p = log.find(line); p != std::string::npos; p = log.find(line, p + 1)) ++n;
            if (n >= times) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };

    click(0, -316);  // WATCH BEST
    ASSERT_TRUE(logged("replay: watching the best game", 1));
    // The viewer plays on a store of its own: the player's stays locked to this game.
    EXPECT_EQ(reliability::runSalvo({"--headless", "--frames", "1", "--store", at("game.sqlite")}, dir_.path()).status,
              2);
    click(0, -40);  // where PLAY is in the watched game: the viewer takes no clicks into it
    std::this_thread::sleep_for(1s);
    runTool({"xdotool", "search", "--name", "^Salvo$", "key", "--window", "%1", "Escape"});
    ASSERT_TRUE(logged("replay: back to the game", 1));
    EXPECT_EQ(storeBytes(at("game.sqlite")), before);

    click(0, -316);  // again, closed by the viewer's CLOSE this time
    ASSERT_TRUE(logged("replay: watching the best game", 2));
    std::this_thread::sleep_for(500ms);
    click(570, -334);
    ASSERT_TRUE(logged("replay: back to the game", 2));
    EXPECT_EQ(storeBytes(at("game.sqlite")), before);
    EXPECT_EQ(readText(at("game.sqlite.best.replay")), best);

    // Back on the title of the player's own game, which plays on.
    std::this_thread::sleep_for(300ms);
    click(0, -40);  // PLAY
    std::this_thread::sleep_for(800ms);
    kill(game, SIGTERM);
    const auto ended = waitSalvo(game, dir_.path(), "game.err");
    ASSERT_EQ(ended.status, 0) << ended.err;
    auto played = dump("game.json");
    bool inGame = false;
    for (const auto& o : played["objects"])
        if (o["name"] == "G1L") inGame = o["active"].get<bool>();
    EXPECT_TRUE(inGame) << "PLAY after watching started the player's game";
    // The player's game, watching and all, replays headless to the same store.
    ASSERT_EQ(replay("game.sqlite.game.replay", "again"), 0);
    EXPECT_EQ(readTable(at("game.sqlite")), readTable(at("again.sqlite")));
}

// The same X server for the window host's other duties.
class WindowHost : public WindowReplays {};

// A window open while the game waits for a score server that took the connection and never
// answers still answers its desktop: closing it ends the run at once, cleanly, not after the
// requests' minute each.
TEST_F(WindowHost, AWindowWaitingForASilentScoreServerClosesAtOnce) {
    const test::SilentServer silent;
    silent.writeSettings(at("online.json"));
    const pid_t game = launch({"--store", at("s.sqlite"), "--settings", at("online.json"), "--log", at("run.log")},
                              "game");
    ASSERT_TRUE(shown(game, "game"));
    std::this_thread::sleep_for(500ms);  // the first request is under way
    const std::string window = toolOutput({"xdotool", "search", "--name", "^Salvo$"});
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(askToClose(std::stoul(window)));
    const auto ended = waitSalvo(game, dir_.path(), "game.err", reliability::kSanitized ? 30s : 10s);
    EXPECT_TRUE(ended.exited && ended.status == 0) << ended.err;
    const std::string log = readText(at("run.log"));
    EXPECT_NE(log.find("the window was closed before the score server answered"), std::string::npos) << log;
    EXPECT_EQ(reliability::integrityCheck(at("s.sqlite")), "ok");
}

// The replays kept beside the store with a link, a folder, a pipe or a device planted in their
// place: the window game writes through none of them, says so once and plays on.
TEST_F(WindowHost, TheKeptReplaysAreNeverWrittenThroughWhatStandsInTheirPlace) {
    const std::string victim = at("victim");
    std::ofstream(victim) << "someone else's";
    const std::pair<const char*, std::function<bool(const std::string&)>> kPlants[] = {
        {"link", [&](const std::string& p) { return symlink(victim.c_str(), p.c_str()) == 0; }},
        {"folder", [](const std::string& p) { return fs::create_directory(p); }},
        {"pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"device", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
    };
    for (const auto& [kind, plant] : kPlants) {
        const std::string store = at(std::string(kind) + ".sqlite");
        bool planted = true;
        for (const char* own : {".game.replay", ".best.replay"}) planted = plant(store + own) && planted;
        if (!planted) continue;  // no device nodes here
        const pid_t game = launch({"--autoplay", "--frames", "150", "--store", store, "--log", store + ".log"}, kind);
        const auto ended = waitSalvo(game, dir_.path(), std::string(kind) + ".err", 60s);
        EXPECT_TRUE(ended.exited && ended.status == 0) << kind << ": " << ended.err;
        const std::string log = readText(store + ".log");
        EXPECT_EQ(log.find("cannot keep the replays"), log.rfind("cannot keep the replays")) << log;
        EXPECT_NE(log.find("it is a " + std::string(kind)), std::string::npos) << log;
        for (const char* own : {".game.replay", ".best.replay"}) {
            const auto type = fs::symlink_status(store + own).type();
            EXPECT_TRUE(type == fs::file_type::symlink || type == fs::file_type::directory ||
                        type == fs::file_type::fifo || type == fs::file_type::character)
                << kind << " at " << own << " was replaced";
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(store + ".previous.replay"))) << kind << " was moved";
    }
    EXPECT_EQ(readText(victim), "someone else's");
}

}  // namespace
}  // namespace salvo
