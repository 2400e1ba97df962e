// Uses a careless or hostile player or machine makes of the game: two games on one store, outputs
// aimed at the store or at odd files, hostile settings and scripts, a small disk, a locked or
// damaged leaderboard file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/offline/leaderboard_db.h"
#include "salvo_process.h"
#include "saved_game.h"
#include "support/silent_server.h"

namespace salvo::reliability {
namespace {

std::size_t lineCount(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

bool running(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool waitForText(pid_t pid, const fs::path& file, const std::string& needle, int seconds = kSanitized ? 90 : 30) {
    // Generous: a game under the sanitizers on a busy machine can take many seconds to reach a level.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readText(file).find(needle) != std::string::npos) return true;
        if (!running(pid)) return readText(file).find(needle) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

/// A tmpfs of the test's own, unmounted however the test ends.
struct SmallDisk {
    ScratchDir dir{"salvo-small"};
    fs::path folder = dir / "disk";
    std::string why;
    bool mounted = false;

    explicit SmallDisk(int kb) {
        fs::create_directory(folder);
        if (geteuid() != 0) {
            why = "mounting a small disk needs root";
            return;
        }
        const std::string opts = "size=" + std::to_string(kb) + "k,mode=0755";
        if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) != 0) {
            why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    ~SmallDisk() {
        if (mounted) umount2(folder.c_str(), MNT_DETACH);
    }
    /// Fills the disk with one file; returns its size.
    std::uintmax_t fill() {
        std::FILE* f = std::fopen((folder / "filler").c_str(), "wb");
        if (!f) return 0;
        std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {}
        std::fclose(f);
        std::error_code ec;
        return fs::file_size(folder / "filler", ec);
    }
};

std::vector<std::string> play(const std::string& store, const std::string& frames, const std::string& seed = "4") {
    return {"--headless", "--autoplay", "--seed", seed, "--frames", frames, "--store", store};
}

// --- One store, one game -------------------------------------------------------------------

// Two games started on one store at once: one plays, the other says so and leaves the file alone;
// the saved game is the playing one's.
TEST(OneGamePerStore, ASecondGameOnTheSameStoreSaysSoAndWritesNothing) {
    ScratchDir dir("salvo-two");
    ASSERT_TRUE(runSalvo(play("s.sqlite", "2500"), dir.path()).status == 0);
    const pid_t a = startSalvo(play("s.sqlite", "100000000", "7"), dir.path(), "a.err");
    const pid_t b = startSalvo(play("s.sqlite", "100000000", "8"), dir.path(), "b.err");
    // Whichever started first holds the store; the other ends at once.
    pid_t loser = -1, winner = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (loser < 0 && std::chrono::steady_clock::now() < deadline) {
        if (!running(a))
            loser = a, winner = b;
        else if (!running(b))
            loser = b, winner = a;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (loser < 0) {
        kill(a, SIGKILL);
        kill(b, SIGKILL);
        waitSalvo(a, dir.path(), "a.err");
        waitSalvo(b, dir.path(), "b.err");
        FAIL() << "both games played on one store";
    }
    const std::string loserErr = loser == a ? "a.err" : "b.err", winnerErr = loser == a ? "b.err" : "a.err";
    const Ended lost = waitSalvo(loser, dir.path(), loserErr);
    EXPECT_TRUE(lost.exited && lost.status == 2) << lost.err;
    EXPECT_EQ(lineCount(lost.err), 1u) << lost.err;
    EXPECT_NE(lost.err.find("in use by another running game"), std::string::npos) << lost.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(winner, SIGTERM);
    const Ended won = waitSalvo(winner, dir.path(), winnerErr);
    EXPECT_TRUE(won.exited && won.status == 0) << won.err;
    ASSERT_EQ(integrityCheck(dir / "s.sqlite"), "ok");
    EXPECT_EQ(savedGameFaults(readTable(dir / "s.sqlite")), "");

    // Once the first game has ended, the store is free again.
    EXPECT_EQ(runSalvo(play("s.sqlite", "10"), dir.path()).status, 0);
}

// --- Outputs -------------------------------------------------------------------------------

struct OutputCase {
    const char* name;
    const char* option;
    const char* path;  // in the run's folder; "link" is a link to the store
};

class OutputOntoTheStore : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputOntoTheStore, IsRefusedAndTheStoreKeepsItsGame) {
    const OutputCase& c = GetParam();
    ScratchDir dir("salvo-out");
    ASSERT_EQ(runSalvo(play("s.sqlite", "2500"), dir.path()).status, 0);
    // The leaderboard file and the store's -wal exist while a game runs; make them here too.
    { std::ofstream(dir / "s.sqlite-wal"); }
    fs::create_symlink("s.sqlite", dir / "link");
    fs::create_directory(dir / "sub");
    const Table before = readTable(dir / "s.sqlite");
    const std::string leaderboards = readText(dir / "s.sqlite.leaderboards.sqlite");
    ASSERT_TRUE(hasRecord(before));

    const Ended e = runSalvo({"--headless", "--frames", "5", "--store", "s.sqlite", c.option, c.path}, dir.path());
    EXPECT_TRUE(e.exited && e.status == 2) << e.err;
    EXPECT_EQ(lineCount(e.err), 1u) << e.err;
    ASSERT_EQ(integrityCheck(dir / "s.sqlite"), "ok");
    EXPECT_EQ(readTable(dir / "s.sqlite"), before);
    EXPECT_EQ(readText(dir / "s.sqlite.leaderboards.sqlite"), leaderboards);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

const OutputCase kOutputCases[] = {
    {"DumpOverTheStore", "--dump", "s.sqlite"},
    {"LogOverTheStore", "--log", "s.sqlite"},
    {"ScreenshotOverTheStore", "--screenshot", "s.sqlite"},
    {"DumpThroughALink", "--dump", "link"},
    {"DumpWithDots", "--dump", "./sub/../s.sqlite"},
    {"DumpOverTheWal", "--dump", "s.sqlite-wal"},
    {"LogOverTheShm", "--log", "s.sqlite-shm"},
    {"DumpOverTheLeaderboards", "--dump", "s.sqlite.leaderboards.sqlite"},
    {"LogOverTheLeaderboardsWal", "--log", "s.sqlite.leaderboards.sqlite-wal"},
    {"DumpOverTheBestGamesReplay", "--dump", "s.sqlite.best.replay"},
    {"DumpOverTheAccount", "--dump", "s.sqlite.account.json"},
    {"RecordOverTheKeptScores", "--record", "s.sqlite.kept-scores.json"},
    {"RecordOverAKeptRun", "--record", "s.sqlite.run-3.replay"},
    {"DumpOverAKeptRunThroughDots", "--dump", "./sub/../s.sqlite.run-0.replay"},
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Outputs, OutputOntoTheStore, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A dump is written into what a link names, and into a device, never replacing either.
TEST(OutputFiles, ALinkAndADeviceStayWhatTheyWere) {
    ScratchDir dir("salvo-out");
    { std::ofstream(dir / "target.json") << "old"; }
    fs::create_symlink("target.json", dir / "link.json");
    const Ended viaLink = runSalvo({"--headless", "--frames", "3", "--store", "s.sqlite", "--dump", "link.json"},
                                   dir.path());
    EXPECT_EQ(viaLink.status, 0) << viaLink.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(readJson(dir / "target.json").value("frame", -1), 3);

    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    const fs::path device = dir / "null";
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    const Ended intoDevice = runSalvo({"--headless", "--frames", "3", "--store", "s.sqlite", "--dump", "null"},
                                      dir.path());
    EXPECT_EQ(intoDevice.status, 0) << intoDevice.err;
    struct stat st {};
    ASSERT_EQ(stat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a file";
}

// A file planted under the output's temporary name (a second name of another file) is put aside,
// never written into.
TEST(OutputFiles, APlantedTemporaryIsNeverWrittenThrough) {
    ScratchDir dir("salvo-out");
    { std::ofstream(dir / "victim") << "someone else's"; }
    ASSERT_EQ(link((dir / "victim").c_str(), (dir / "out.json.partial").c_str()), 0) << std::strerror(errno);
    const Ended e = runSalvo({"--headless", "--frames", "3", "--store", "s.sqlite", "--dump", "out.json"}, dir.path());
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(readJson(dir / "out.json").value("frame", -1), 3);
    std::ifstream victim(dir / "victim");
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(victim), {}) == "someone else's") << "written through";
}

// An output that cannot be written on a full disk ends the run with status 1 and leaves no stub.
TEST(OutputFiles, AWriteThatFailsEndsWithStatusOneAndLeavesNoStub) {
    SmallDisk disk(512);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    const fs::path& dir = disk.dir.path();
    ASSERT_GT(disk.fill(), 0u);
    for (const char* option : {"--screenshot", "--dump"}) {
        SCOPED_TRACE(option);
        const fs::path out = disk.folder / (std::string(option + 2) + ".out");
        const Ended e = runSalvo({"--headless", "--frames", "3", "--store", "s.sqlite", option, out.string()}, dir);
        EXPECT_TRUE(e.exited && e.status == 1) << e.err;
        EXPECT_NE(e.err.find("cannot write"), std::string::npos) << e.err;
        EXPECT_FALSE(fs::exists(out)) << fs::file_size(out) << " bytes left behind";
        EXPECT_FALSE(fs::exists(out.string() + ".partial"));
    }
}

// A dump to /dev/stdout goes down the pipe the game's output is sent to, as in
// `salvo --headless --dump /dev/stdout | jq`: that link names no file to replace.
TEST(OutputFiles, ADumpToStandardOutputGoesDownItsPipe) {
    ScratchDir dir("salvo-out");
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
    const int reader = ends[0];
    const pid_t pid = startSalvo({"--headless", "--frames", "3", "--store", "s.sqlite", "--dump", "/dev/stdout"},
                                 dir.path(), "stderr.txt", "", ends[1]);
    close(ends[1]);
    std::string out;
    char chunk[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSanitized ? 60 : 20);
    // To the pipe's end, when the game has ended; a game that hangs is killed by waitSalvo below.
    for (ssize_t n = 1; n > 0 && std::chrono::steady_clock::now() < deadline;) {
        pollfd ready{reader, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        n = read(reader, chunk, sizeof chunk);
        if (n > 0) out.append(chunk, static_cast<std::size_t>(n));
    }
    close(reader);
    const Ended e = waitSalvo(pid, dir.path());
    EXPECT_TRUE(e.exited && e.status == 0) << e.err;
    const auto dump = nlohmann::json::parse(out, nullptr, false);
    EXPECT_EQ(dump.is_object() ? dump.value("frame", -1) : -1, 3) << out.substr(0, 200);
}

// A FIFO that no program writes or reads, or a device that never ends, named for any file of a
// run: the run ends at once with the status and the words of a bad input or of a failed write,
// where it used to wait for ever (in open, or reading /dev/zero to the end).
struct OddFile {
    const char* name;
    const char* option;
    const char* path;  // "pipe" is the idle FIFO in the run's folder
    int status;
    const char* says;
};

class IdlePipesAndEndlessDevices : public ::testing::TestWithParam<OddFile> {};

TEST_P(IdlePipesAndEndlessDevices, EndTheRunAtOnce) {
    const OddFile& c = GetParam();
    ScratchDir dir("salvo-odd");
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const Ended e = waitSalvo(
        startSalvo({"--headless", "--frames", "3", "--store", "s.sqlite", c.option, c.path}, dir.path()), dir.path(),
        "stderr.txt", std::chrono::seconds(kSanitized ? 60 : 20));
    EXPECT_TRUE(e.exited && e.status == c.status) << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    if (c.status == 2) EXPECT_FALSE(fs::exists(dir / "s.sqlite")) << "a refused run wrote the store";
    struct stat st {};
    ASSERT_EQ(stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced by a file";
}

const OddFile kOddFiles[] = {
    {"SettingsFromAnIdlePipe", "--settings", "pipe", 2, "is not valid settings"},
    {"SettingsFromAnEndlessDevice", "--settings", "/dev/zero", 2, "/dev/zero is larger than 1024 KiB"},
    {"ScriptFromAnIdlePipe", "--script", "pipe", 0, ""},  // an empty script: the run plays on
    {"ScriptFromAnEndlessDevice", "--script", "/dev/zero", 2, "/dev/zero is larger than 16384 KiB"},
    {"ReplayFromAnIdlePipe", "--replay", "pipe", 2, "it is not a Salvo replay"},
    {"LogIntoAnIdlePipe", "--log", "pipe", 1, "cannot write the log pipe: it is a pipe that no program reads"},
    {"DumpIntoAnIdlePipe", "--dump", "pipe", 1, "cannot write pipe: it is a pipe that no program reads"},
    {"ScreenshotIntoAnIdlePipe", "--screenshot", "pipe", 1, "cannot write pipe: it is a pipe that no program reads"},
    {"ReplayIntoAnIdlePipe", "--record", "pipe", 1, "cannot write pipe: it is a pipe that no program reads"},
};

void PrintTo(const OddFile& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Files, IdlePipesAndEndlessDevices, ::testing::ValuesIn(kOddFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The files an online game keeps beside its store (its account, the scores waiting for the server)
// made FIFOs by someone else: the game never waits on them, leaves them alone and plays on.
TEST(OwnFiles, AnOnlineGamesAccountAndKeptScoresAsIdlePipesAreLeftAlone) {
    ScratchDir dir("salvo-odd");
    for (const char* own : {"s.sqlite.account.json", "s.sqlite.kept-scores.json"})
        ASSERT_EQ(mkfifo((dir / own).c_str(), 0600), 0) << std::strerror(errno);
    // No server listens on port 1: the game says so and plays offline.
    { std::ofstream(dir / "online.json") << R"({"online": {"server": "http://127.0.0.1:1", "timeout_ms": 300}})"; }
    const Ended e = waitSalvo(
        startSalvo({"--headless", "--frames", "3", "--store", "s.sqlite", "--settings", "online.json"}, dir.path()),
        dir.path(), "stderr.txt", std::chrono::seconds(kSanitized ? 60 : 20));
    EXPECT_TRUE(e.exited && e.status == 0) << e.err;
    for (const char* own : {"s.sqlite.account.json", "s.sqlite.kept-scores.json"})
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / own))) << own;
}

// A stop signal ends a run at once while it waits for a score server that took the connection and
// never answers, however long the settings let each request take: the game stops offline, cleanly.
TEST(StopSignals, EndARunWaitingForASilentScoreServer) {
    ScratchDir dir("salvo-silent");
    const test::SilentServer silent;
    silent.writeSettings(dir / "online.json");
    const pid_t pid = startSalvo({"--headless", "--store", "s.sqlite", "--settings", "online.json", "--log", "run.log"},
                                 dir.path());
    // The log is opened before the services start; half a second later the first request is under way.
    for (int i = 0; i < 2000 && !fs::exists(dir / "run.log"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGTERM);
    const Ended e = waitSalvo(pid, dir.path(), "stderr.txt", std::chrono::seconds(kSanitized ? 30 : 10));
    EXPECT_TRUE(e.exited && e.status == 0) << e.err;
    const std::string log = readText(dir / "run.log");
    EXPECT_NE(log.find("stopped before the score server answered"), std::string::npos) << log;
    EXPECT_EQ(integrityCheck(dir / "s.sqlite"), "ok");
}

// --- Hostile settings and scripts ----------------------------------------------------------

struct BadInput {
    const char* name;
    const char* option;
    std::string text;
    const char* says;
};

class HostileInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(HostileInput, EndsWithStatusTwoAndOneLine) {
    const BadInput& c = GetParam();
    ScratchDir dir("salvo-hostile");
    { std::ofstream(dir / "input", std::ios::binary) << c.text; }
    const Ended e = runSalvo({"--headless", "--frames", "3", "--store", "s.sqlite", c.option, "input"}, dir.path());
    ASSERT_TRUE(e.exited) << "ended by signal " << e.signal;
    EXPECT_EQ(e.status, 2) << e.err;
    EXPECT_EQ(lineCount(e.err), 1u) << e.err.substr(0, 500);
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err.substr(0, 500);
    EXPECT_FALSE(fs::exists(dir / "s.sqlite")) << "a refused run wrote the store";
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
std::string nestedObjects(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "{\"a\":";
    s += "1";
    return s + std::string(depth, '}');
}

const BadInput kBadInputs[] = {
    {"DeepObjects", "--settings", nestedObjects(100000), "nest deeper than 64"},
    {"DeepArrays", "--settings", "{\"a\":" + nested(100000) + "}", "nest deeper than 64"},
    {"JustTooDeep", "--settings", nestedObjects(65), "nest deeper than 64"},
    {"TooLarge", "--settings", "{\"a\":\"" + std::string(1100000, 'x') + "\"}", "larger than 1024 KiB"},
    {"NulByte", "--settings", std::string("{\"a\":1}\0", 8), "NUL byte"},
    {"NulInside", "--settings", std::string("{\"a\":\"x\0y\"}", 11), "NUL byte"},
    {"TextAfterTheValue", "--settings", "{\"a\":1} {\"b\":2}", "not valid settings"},
    {"HoldTooLong", "--script", "10 hold W 9223372036854775807\n", "bad frame count"},
    {"HoldPastTheLastFrame", "--script", "9223372036854775000 hold W 5\n", "too late for a hold"},
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Inputs, HostileInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Settings with tens of thousands of members are read (and nested 64 deep too) and the game runs;
// a read that takes quadratic time would take over a minute here and is ended by the bound.
TEST(HostileSettings, ManyMembersAndTheDeepestNestingAreRead) {
    ScratchDir dir("salvo-hostile");
    std::string wide = "{\"many\":{";
    for (int i = 0; i < 80000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    wide += "}, \"deep\":" + nestedObjects(63) + "}";
    ASSERT_LT(wide.size(), 1u << 20);
    { std::ofstream(dir / "wide.json") << wide; }
    const Ended e = waitSalvo(
        startSalvo({"--headless", "--frames", "3", "--store", "s.sqlite", "--settings", "wide.json"}, dir.path()),
        dir.path(), "stderr.txt", std::chrono::seconds(kSanitized ? 60 : 20));
    EXPECT_TRUE(e.exited && e.status == 0) << e.err.substr(0, 500);
}

// --- A small disk --------------------------------------------------------------------------

// On a 512 KiB disk the game's own files stay small, and once a full disk has a little room again
// the game saves again.
TEST(SmallDisk, TheWalStaysSmallAndSavingResumesOnceThereIsRoom) {
    SmallDisk disk(512);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    const fs::path& dir = disk.dir.path();
    const std::string store = (disk.folder / "s.sqlite").string();
    const fs::path log = dir / "run.log";
    const pid_t pid = startSalvo({"--headless", "--autoplay", "--seed", "3", "--store", store, "--log", log.string()},
                                 dir);
    ASSERT_GT(pid, 0);
    // A few level advances: each writes the board and submits a score.
    ASSERT_TRUE(waitForText(pid, log, "SignIn Succeeded")) << readText(log);
    std::this_thread::sleep_for(std::chrono::seconds(kSanitized ? 6 : 3));
    std::error_code ec;
    for (const char* wal : {"s.sqlite-wal", "s.sqlite.leaderboards.sqlite-wal"}) {
        const auto size = fs::file_size(disk.folder / wal, ec);
        if (!ec) EXPECT_LE(size, 100u * 1024) << wal << " grew to " << size << " bytes";
        ec.clear();
    }
    const std::uintmax_t filled = disk.fill();
    ASSERT_GT(filled, 0u);
    EXPECT_TRUE(waitForText(pid, log, "saving failed")) << readText(log);
    // Room for a few commits, far less than the WALs took before.
    fs::resize_file(disk.folder / "filler", filled > 96 * 1024 ? filled - 96 * 1024 : 0, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_TRUE(waitForText(pid, log, "writable again")) << readText(log);
    kill(pid, SIGTERM);
    const Ended e = waitSalvo(pid, dir);
    EXPECT_TRUE(e.exited && e.status == 0) << e.err;
    EXPECT_EQ(integrityCheck(store), "ok");
    // A clean end leaves no WAL to replay.
    EXPECT_LE(fs::exists(store + "-wal") ? fs::file_size(store + "-wal") : 0u, 0u);
}

// A -shm that is a folder is named as such, not taken for a read-only disk.
TEST(StoreCompanions, AShmThatIsAFolderIsNamed) {
    ScratchDir dir("salvo-shm");
    ASSERT_EQ(runSalvo(play("s.sqlite", "2500"), dir.path()).status, 0);
    std::error_code ec;
    fs::remove(dir / "s.sqlite-shm", ec);
    fs::create_directory(dir / "s.sqlite-shm");
    const Ended e = runSalvo({"--headless", "--autoplay", "--frames", "300", "--store", "s.sqlite", "--log", "run.log"},
                             dir.path());
    const std::string text = readText(dir / "run.log");
    EXPECT_NE(text.find("s.sqlite-shm is a folder"), std::string::npos) << text;
    EXPECT_EQ(text.find("read-only"), std::string::npos) << text;
    EXPECT_EQ(e.status, 1) << "a run that could not save must say so";
}

// --- The leaderboard file ------------------------------------------------------------------

// A score submitted while another program holds the leaderboard file is kept, shown, and written
// once the lock is gone.
TEST(LeaderboardFile, ALockedFileKeepsTheScoreAndWritesItLater) {
    ScratchDir dir("salvo-board");
    const std::string path = (dir / "boards.sqlite").string();
    Log log;
    LeaderboardDb boards(path, log);
    ASSERT_TRUE(boards.add("b", {"p1", "P", 10, "", 1000}));
    Db other = openDb(path);
    ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(boards.add("b", {"p1", "P", 20, "", 2000})) << boards.lastError();
    EXPECT_EQ(boards.scores("b", 0).size(), 2u) << "the waiting score is not shown";
    EXPECT_FALSE(boards.retry()) << "written through another program's lock";
    sqlite3_exec(other.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    EXPECT_TRUE(boards.retry()) << boards.lastError();
    EXPECT_EQ(boards.waiting(), 0u);

    Db reader = openDb(path, false);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader.get(), "SELECT max(score) FROM scores", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(s, 0), 20);
    sqlite3_finalize(s);
}

// Two damaged leaderboard files in one second are both kept aside.
TEST(LeaderboardFile, TwoDamagedFilesInOneSecondAreBothKept) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        ScratchDir dir("salvo-board");
        const std::string path = (dir / "boards.sqlite").string();
        Log log;
        const auto second = std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1);
        for (const char* text : {"first damaged file", "second damaged file"}) {
            { std::ofstream(path) << text << std::string(4096, '#'); }
            LeaderboardDb boards(path, log);
        }
        if (std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1) != second) continue;
        std::set<std::string> kept;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().find(".corrupt-") != std::string::npos)
                kept.insert(readText(e.path()).substr(0, 19));
        EXPECT_EQ(kept, (std::set<std::string>{"first damaged file#", "second damaged file"}));
        return;
    }
    GTEST_SKIP() << "the clock passed a second in every attempt";
}

}  // namespace
}  // namespace salvo::reliability
