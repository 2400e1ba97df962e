// A store the game cannot write for a while (a full disk, a read-only disk or folder, a lock held by
// another program): the game keeps playing from memory, says so once, and saves everything once the
// fault is gone.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "salvo_process.h"
#include "saved_game.h"

namespace salvo::reliability {
namespace {

std::size_t countLines(const std::string& text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

bool stillRunning(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

/// Waits until the log holds `needle`; false when the run ended first, gave up saving, or it never came.
bool waitForLog(pid_t pid, const fs::path& log, std::string_view needle) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = readText(log);
        if (text.find(needle) != std::string::npos) return true;
        if (text.find("memory store") != std::string::npos) return false;
        if (!stillRunning(pid)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

/// Where the test keeps the store, and what it did to it.
struct Place {
    ScratchDir dir{"salvo-fault"};
    fs::path folder;       // holds the store
    bool mounted = false;  // folder is a mount of the test's own
    bool bound = false;    // ... a read-only bind mount of the store's folder
    Db lock;               // another program's connection
    std::string why;       // set when the case cannot run here
    fs::path store() const { return folder / "store.sqlite"; }

    ~Place() {
        lock.reset();
        if (mounted) umount2(folder.c_str(), MNT_DETACH);
    }

    /// A tmpfs of `kb` KiB of the test's own (root only).
    bool mountTmpfs(int kb) {
        folder = dir / "disk";
        fs::create_directory(folder);
        if (geteuid() != 0) {
            why = "mounting a small disk needs root";
            return false;
        }
        const std::string opts = "size=" + std::to_string(kb) + "k,mode=0755";
        if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) != 0) {
            why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return false;
        }
        mounted = true;
        return true;
    }

    /// Writes a file until the disk is full.
    void fill() {
        std::FILE* f = std::fopen((folder / "filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {}
        std::fclose(f);
        // Small writes squeeze out the last partial blocks, as a busy phone would.
        for (int i = 0; i < 64; ++i) {
            std::FILE* g = std::fopen((folder / ("crumb" + std::to_string(i))).c_str(), "wb");
            if (!g) break;
            const bool full = std::fwrite(block.data(), 1, 512, g) != 512 || std::fflush(g) != 0;
            std::fclose(g);
            if (full) break;
        }
    }
    void unfill() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name == "filler" || name.rfind("crumb", 0) == 0) fs::remove(e.path(), ec);
        }
    }
    bool remount(bool readOnly) {
        unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        if (bound) flags |= MS_BIND;
        return mount(bound ? nullptr : "tmpfs", folder.c_str(), bound ? nullptr : "tmpfs", flags, nullptr) == 0;
    }
};

/// One kind of fault: how the place is made, the fault imposed and lifted.
struct FaultCase {
    const char* name;
    bool savedGameFirst;  // a game is played and saved before the fault
    bool whilePlaying;    // the fault comes while the game runs, not before it starts
    std::function<bool(Place&)> prepare;
    std::function<void(Place&)> impose;
    std::function<void(Place&)> lift;
    const char* says;  // words of the fault line
};

bool plainFolder(Place& p) {
    p.folder = p.dir / "store";
    fs::create_directory(p.folder);
    return true;
}

// As root, permissions do not bind: the folder becomes a read-only bind mount of itself instead.
bool folderThatCanBeReadOnly(Place& p) {
    plainFolder(p);
    if (geteuid() != 0) return true;
    if (mount(p.folder.c_str(), p.folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        p.why = std::string("cannot bind-mount the folder: ") + std::strerror(errno);
        return false;
    }
    p.mounted = p.bound = true;
    return true;
}

void folderReadOnly(Place& p, bool ro) {
    if (p.bound) {
        ASSERT_TRUE(p.remount(ro)) << std::strerror(errno);
        return;
    }
    fs::permissions(p.folder, ro ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
}

const FaultCase kCases[] = {
    {"FullDiskWithSavedGame", true, false, [](Place& p) { return p.mountTmpfs(384); }, [](Place& p) { p.fill(); },
     [](Place& p) { p.unfill(); }, "the disk is full"},
    {"DiskFillsWhilePlaying", true, true, [](Place& p) { return p.mountTmpfs(384); }, [](Place& p) { p.fill(); },
     [](Place& p) { p.unfill(); }, "the disk is full"},
    {"FullDiskNewStore", false, false, [](Place& p) { return p.mountTmpfs(384); }, [](Place& p) { p.fill(); },
     [](Place& p) { p.unfill(); }, "saving failed"},
    {"ReadOnlyDisk", true, false, [](Place& p) { return p.mountTmpfs(384); },
     [](Place& p) { ASSERT_TRUE(p.remount(true)) << std::strerror(errno); },
     [](Place& p) { ASSERT_TRUE(p.remount(false)) << std::strerror(errno); }, "read-only"},
    {"ReadOnlyFolder", true, false, folderThatCanBeReadOnly, [](Place& p) { folderReadOnly(p, true); },
     [](Place& p) { folderReadOnly(p, false); }, "read-only"},
    {"LockedByAnotherProgram", true, false, plainFolder,
     [](Place& p) {
         p.lock = openDb(p.store());
         ASSERT_EQ(sqlite3_exec(p.lock.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
     },
     [](Place& p) {
         sqlite3_exec(p.lock.get(), "ROLLBACK", nullptr, nullptr, nullptr);
         p.lock.reset();
     },
     "locked by another program"},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class StorageFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StorageFault, GamePlaysOnSaysSoOnceAndSavesEverythingOnceTheFaultIsGone) {
    const FaultCase& c = GetParam();
    Place place;
    if (!c.prepare(place)) GTEST_SKIP() << place.why;
    const fs::path& dir = place.dir.path();
    const std::string store = place.store().string();

    Table before;
    if (c.savedGameFirst) {
        const Ended e = runSalvo({"--headless", "--autoplay", "--frames", "2500", "--seed", "5", "--store", store},
                                 dir);
        ASSERT_TRUE(e.exited && e.status == 0) << e.err;
        before = readTable(store);
        ASSERT_TRUE(hasRecord(before)) << "the first run left no game to resume";
    }

    if (!c.whilePlaying) c.impose(place);
    if (HasFatalFailure()) return;
    const fs::path log = dir / "run.log";
    const pid_t pid = startSalvo({"--headless", "--autoplay", "--seed", "9", "--store", store, "--log", log.string(),
                                  "--dump", (dir / "end.json").string()},
                                 dir);
    ASSERT_GT(pid, 0);
    if (c.whilePlaying) {
        // Once the game is under way (its services have started), the disk fills.
        EXPECT_TRUE(waitForLog(pid, log, "SignIn Succeeded")) << readText(log);
        c.impose(place);
    }
    const bool faulted = waitForLog(pid, log, c.says);
    EXPECT_TRUE(faulted) << "no fault line; the log:\n" << readText(log);
    EXPECT_TRUE(stillRunning(pid)) << "the game stopped on the fault";
    c.lift(place);
    const bool recovered = faulted && waitForLog(pid, log, "writable again");
    EXPECT_TRUE(recovered) << "no recovery line; the log:\n" << readText(log);
    kill(pid, SIGTERM);
    const Ended e = waitSalvo(pid, dir);
    ASSERT_TRUE(e.exited) << "ended by signal " << e.signal << ": " << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    if (!faulted || !recovered) return;

    const std::string text = readText(log);
    EXPECT_EQ(countLines(text, "saving failed"), 1u) << text;
    EXPECT_EQ(countLines(text, "writable again"), 1u) << text;
    EXPECT_EQ(countLines(text, "memory store"), 0u) << text;
    EXPECT_LE(countLines(text, "could not be kept"), 1u) << "the leaderboards repeat their fault:\n" << text;
    EXPECT_LT(countLines(text, "\n"), 30u) << "the log keeps growing:\n" << text.substr(0, 2000);

    ASSERT_EQ(integrityCheck(store), "ok");
    const Table after = readTable(store);
    const nlohmann::json dump = readJson(dir / "end.json");
    const auto [fileGame, fileRest] = splitSavedGame(after);
    const auto [memGame, memRest] = splitSavedGame(tableOfDump(dump));
    EXPECT_EQ(fileRest, memRest) << "the file lacks values the game holds";
    // A stop in the middle of an advance keeps the board before it; otherwise it is the one in memory.
    if (!controllerIn(dump).groupOpen) {
        EXPECT_EQ(withoutZeroCells(fileGame), withoutZeroCells(memGame));
    }
    for (const auto& [key, value] : before) EXPECT_TRUE(after.count(key)) << key << " was lost";
    // The session went on from the saved game: its best level is not forgotten.
    if (c.savedGameFirst) EXPECT_GE(numberOf(after, "TopScore"), numberOf(before, "TopScore"));
}

// A disk that stays full for a long session: many commits and leaderboard scores fail, and the log
// says so once each; the file keeps what it held, and the run ends saying the store was not saved.
TEST(StorageFaultLasting, DiskThatStaysFullLogsOnceAndKeepsTheFile) {
    Place place;
    if (!place.mountTmpfs(384)) GTEST_SKIP() << place.why;
    const fs::path& dir = place.dir.path();
    const std::string store = place.store().string();
    {
        const Ended e = runSalvo({"--headless", "--autoplay", "--frames", "2500", "--seed", "5", "--store", store},
                                 dir);
        ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    }
    const Table before = readTable(store);
    const fs::path log = dir / "run.log";
    const pid_t pid = startSalvo({"--headless", "--autoplay", "--frames", kSanitized ? "4000" : "12000", "--seed", "9",
                                  "--store", store, "--log", log.string()},
                                 dir);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitForLog(pid, log, "SignIn Succeeded")) << readText(log);
    place.fill();
    const Ended e = waitSalvo(pid, dir);
    ASSERT_TRUE(e.exited) << "ended by signal " << e.signal;
    EXPECT_EQ(e.status, 1) << "a run that could not save must say so in its status";
    EXPECT_NE(e.err.find("could not be saved"), std::string::npos) << e.err;

    const std::string text = readText(log);
    EXPECT_NE(text.find("the disk is full"), std::string::npos) << text;
    EXPECT_EQ(countLines(text, "saving failed"), 1u) << text;
    EXPECT_LE(countLines(text, "could not be kept"), 1u) << text.substr(0, 3000);
    EXPECT_LT(countLines(text, "\n"), 30u) << text.substr(0, 3000);

    ASSERT_EQ(integrityCheck(store), "ok");
    const Table after = readTable(store);
    for (const auto& [key, value] : before) EXPECT_TRUE(after.count(key)) << key << " was lost";
    EXPECT_EQ(savedGameFaults(after), "");
    EXPECT_GE(numberOf(after, "TopScore"), numberOf(before, "TopScore"));
}

INSTANTIATE_TEST_SUITE_P(Faults, StorageFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvo::reliability
