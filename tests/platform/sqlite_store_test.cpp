/*
 * Drives a key-value store that keeps its values in memory and writes them to an SQLite file on
 * commit, and checks what survives reopening, damage, locks, read-only places and a killed
 * process. Each fixture test works in its own temporary folder and closes a store, by scope or
 * reset(), before opening the file anew. A second, raw SQLite connection prepares files, holds the
 * lock and reads what was really written. Failures are judged by return values, by the values
 * still in memory and by log lines, several of which must appear once however often a commit is
 * retried.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/store.h"
#include "support/test_seed.h"

namespace salvo {
namespace {

namespace fs = std::filesystem;

// sqlite3_close_v2 accepts a connection with unfinished statements and closes it once they are
// finalized, where plain sqlite3_close would refuse.
struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;

// A second connection, as another program (or a hand edit) would have.
Db rawOpen(const std::string& path) {
    // SQLite normally hands back a handle even when opening fails, and that handle must be closed
    // too, so it is owned either way; an error shows at the first statement run on it.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    return Db(db);
}

// The ASSERT leaves only this function: the test is marked as failed, but its caller goes on.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
}

// Gives the first column of the first row. An SQL error, no row and NULL all come back as empty
// text, so callers compare with text that is not empty.
std::string queryText(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied
        // first.
        out = t ? t : "";
    }
    sqlite3_finalize(s);
    return out;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class SqliteStoreTest : public ::testing::Test {
protected:
    fs::path dir;
    std::string path;
    // Shared by all stores a test opens, so line counts cover every open and commit of that test.
    Log log;

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "salvo-store-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and tmpl then holds
        // the real folder name.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = (dir / "store.sqlite").string();
    }
    void TearDown() override {
        std::error_code ec;
        // A read-only test may stop with the folder still locked, and files cannot be removed from
        // a folder without write permission.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    // Null when openSqliteStore refuses the path. Tests change path before calling this to aim at
    // another place.
    std::unique_ptr<Store> open() {
        auto file = openSqliteStore(path, log);
        if (!file) return nullptr;
        return std::make_unique<Store>(std::move(file), &log);
    }
    // Lists the main files only: a -wal or -shm moved along with its database must not count as a
    // second damaged store. Sorted because directory order is unspecified.
    std::vector<fs::path> movedAside() const {
        std::vector<fs::path> out;
        auto endsWith = [](const std::string& s, std::string_view end) {
            return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
        };
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            if (name.rfind("store.sqlite.corrupt-", 0) == 0 && !endsWith(name, "-wal") && !endsWith(name, "-shm"))
                out.push_back(e.path());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SqliteStoreTest, ReopenKeepsValuesAndTheirTypes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        auto store = open();
        ASSERT_TRUE(store);
        store->setInt("LV", 12);
        store->setInt("X-8Y12", -1);
        store->setInt("Min", std::numeric_limits<std::int32_t>::min());
        store->setReal("TopScore", 40.0f);  // a whole real, which the NUMERIC column keeps as an integer
        store->setReal("Size", 0.1f);
        store->setReal("Big", 3.4e38f);
        // SQLite turns a NaN bound as a real into NULL, which the NOT NULL value column refuses,
        // so NaN needs another form in the file.
        store->setReal("Odd", nan);
        store->setInt("Del紀錄", 1);
        ASSERT_TRUE(store->commit());
    }
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->size(), 8u);
    EXPECT_EQ(*store->find("LV"), StoreValue::ofInt(12));
    EXPECT_EQ(*store->find("X-8Y12"), StoreValue::ofInt(-1));
    EXPECT_EQ(*store->find("Min"), StoreValue::ofInt(std::numeric_limits<std::int32_t>::min()));
    EXPECT_EQ(*store->find("TopScore"), StoreValue::ofReal(40.0f));
    EXPECT_EQ(*store->find("Size"), StoreValue::ofReal(0.1f));
    EXPECT_EQ(*store->find("Big"), StoreValue::ofReal(3.4e38f));
    // NaN is not equal to itself, so the type and the value are checked apart.
    ASSERT_EQ(store->find("Odd")->type, StoreValue::Type::Real);
    EXPECT_TRUE(std::isnan(store->find("Odd")->r));
    EXPECT_EQ(store->getInt("Del紀錄"), 1);
    EXPECT_FALSE(store->pending());
    EXPECT_FALSE(log.contains("unexpected form")) << "values written by the store read back as normal";
}

TEST_F(SqliteStoreTest, FileHasTheStoreLayoutInWalMode) {
    {
        auto store = open();
        ASSERT_TRUE(store);
        store->setInt("Bgm", 1);
        ASSERT_TRUE(store->commit());
    }
    Db db = rawOpen(path);
    // SQLite keeps the CREATE statement as it was written, so even a change of spacing in the
    // store's table text fails here.
    EXPECT_EQ(queryText(db.get(), "SELECT sql FROM sqlite_schema WHERE name = 'kv'"),
              "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL CHECK (type IN ('int','real')), "
              "value NUMERIC NOT NULL)");
    // WAL mode is recorded in the file itself, which is why a fresh connection reports it.
    EXPECT_EQ(queryText(db.get(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(queryText(db.get(), "SELECT type || ':' || value FROM kv WHERE key = 'Bgm'"), "int:1");
}

// How a file can fail to be a store; each is moved aside and replaced by a new store.
struct Damage {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    void (*make)(const std::string& path);
};

void garbageText(const std::string& p) { writeFile(p, "this is not a database at all\n"); }

void randomBytes(const std::string& p) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string bytes(8192, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    writeFile(p, bytes);
    // Gives the database a companion file, to check that it is moved aside together with the main
    // one.
    writeFile(p + "-wal", "stale wal");
}

void headerThenGarbage(const std::string& p) {
    // The zero byte is added apart because a string built from a literal stops at it. With this
    // valid 16-byte start the file looks like a database until more of it is read.
    std::string bytes = std::string("SQLite format 3") + '\0';
    bytes.resize(4096, '\x5a');
    writeFile(p, bytes);
}

// A sound database whose kv table has other columns: it opens without error and can be told apart
// only by its layout.
void otherLayout(const std::string& p) {
    Db db = rawOpen(p);
    exec(db.get(), "CREATE TABLE kv (name TEXT, amount REAL)");
    exec(db.get(), "INSERT INTO kv VALUES ('LV', 3)");
}

void truncatedStore(const std::string& p) {
    {
        Db db = rawOpen(p);
        exec(db.get(),
             "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL CHECK (type IN "
             "('int','real')), value NUMERIC NOT NULL)");
        exec(db.get(),
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
             "INSERT INTO kv SELECT 'X' || i || 'Y0', 'int', i FROM n");
    }
    // The inner scope has closed the connection, so all 2000 rows are in the file before half of
    // it is cut off.
    fs::resize_file(p, fs::file_size(p) / 2);
}

class SqliteDamageTest : public SqliteStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(SqliteDamageTest, DamagedFileIsMovedAsideAndANewStoreWorks) {
    GetParam().make(path);
    // Taken before the store opens, since by then the path will hold a new database.
    const std::string before = readFile(path);
    const bool hadWal = fs::exists(path + "-wal");
    {
        auto store = open();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->size(), 0u);
        store->setInt("LV", 4);
        ASSERT_TRUE(store->commit());
    }
    auto aside = movedAside();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(readFile(aside.front()), before) << "the damaged file is kept as it was";
    if (hadWal) {
        EXPECT_EQ(readFile(aside.front().string() + "-wal"), "stale wal");
    }
    std::size_t lines = 0;
    // Each comparison adds 0 or 1. The message and the new file name must be in the same line, so
    // the player can find the old file.
    for (const auto& l : log.lines(LogChannel::General))
        lines += l.find("not a readable store") != std::string::npos &&
                 l.find(aside.front().string()) != std::string::npos;
    EXPECT_EQ(lines, 1u);

    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("LV"), 4);
    EXPECT_EQ(movedAside().size(), 1u) << "a good store is not moved aside";
}

INSTANTIATE_TEST_SUITE_P(Files, SqliteDamageTest,
                         ::testing::Values(Damage{"GarbageText", garbageText}, Damage{"RandomBytesAndWal", randomBytes},
                                           Damage{"HeaderThenGarbage", headerThenGarbage},
                                           Damage{"OtherLayout", otherLayout}, Damage{"Truncated", truncatedStore}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteStoreTest, OddRowsOfAHandEditedFileAreConverted) {
    {
        Db db = rawOpen(path);
        exec(db.get(),
             "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL CHECK (type IN "
             "('int','real')), value NUMERIC NOT NULL)");
        // Without this the table's CHECK would refuse the type 'weird' of row d.
        exec(db.get(), "PRAGMA ignore_check_constraints = ON");
        exec(db.get(),
             "INSERT INTO kv VALUES ('a', 'int', 2.7), ('b', 'int', ' 12'), ('c', 'real', 'abc'), "
             "('d', 'weird', 5), ('e', 'int', 1e12), ('f', 'real', 'nan'), ('g', 'int', x'00ff'), "
             "('h', 'real', '1e999'), ('i', 'int', -1e300), ('j', 'real', 1e300)");
    }
    auto store = open();
    ASSERT_TRUE(store);
    for (const char* k : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) ASSERT_TRUE(store->hasKey(k)) << k;
    // Odd values are converted, not dropped: 2.7 is cut to 2, text that is no number and a blob
    // become 0, and the unknown type of d is read as an int.
    EXPECT_EQ(*store->find("a"), StoreValue::ofInt(2));
    EXPECT_EQ(*store->find("b"), StoreValue::ofInt(12));
    EXPECT_EQ(*store->find("c"), StoreValue::ofReal(0));
    EXPECT_EQ(*store->find("d"), StoreValue::ofInt(5));
    // Integers stop at the 32-bit limits, so 1e12 gives 2147483647 and, below, -1e300 gives the
    // minimum. Reals beyond a float's range, about 3.4e38, become infinity instead.
    EXPECT_EQ(*store->find("e"), StoreValue::ofInt(std::numeric_limits<std::int32_t>::max()));
    EXPECT_TRUE(std::isnan(store->getReal("f")));
    EXPECT_EQ(*store->find("g"), StoreValue::ofInt(0));
    EXPECT_EQ(store->getReal("h"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(*store->find("i"), StoreValue::ofInt(std::numeric_limits<std::int32_t>::min()));
    EXPECT_EQ(store->getReal("j"), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(log.contains("unexpected form"));
    EXPECT_TRUE(movedAside().empty()) << "odd values are not damage";

    store->setInt("a", 3);
    EXPECT_TRUE(store->commit());
}

TEST_F(SqliteStoreTest, CommitWhileAnotherProgramHoldsTheLockFailsAndIsRetried) {
    auto store = open();
    ASSERT_TRUE(store);
    store->setInt("LV", 1);
    ASSERT_TRUE(store->commit());

    Db other = rawOpen(path);
    // Takes the write lock at once, without writing; in WAL mode others can still read, but a
    // commit cannot get through.
    exec(other.get(), "BEGIN IMMEDIATE");
    store->setInt("LV", 2);
    store->setInt("Balls", 3);
    EXPECT_FALSE(store->commit());
    // The second failure checks that nothing was given up after the first, and that the log still
    // gets one line for both.
    EXPECT_FALSE(store->commit());
    EXPECT_TRUE(store->pending());
    EXPECT_EQ(store->getInt("LV"), 2);
    std::size_t lines = 0;
    for (const auto& l : log.lines(LogChannel::General)) lines += l.find("locked") != std::string::npos;
    EXPECT_EQ(lines, 1u);
    exec(other.get(), "ROLLBACK");

    EXPECT_TRUE(store->commit());
    EXPECT_TRUE(log.contains("writable again"));
    // The failed commits lost neither change: both keys arrive with the next one. The inner SELECT
    // sorts the rows so that the joined text has a fixed order.
    EXPECT_EQ(
        queryText(other.get(), "SELECT group_concat(key || '=' || value, ',') FROM (SELECT * FROM kv ORDER BY key)"),
        "Balls=3,LV=2");
}

TEST_F(SqliteStoreTest, MissingFolderPlaysFromMemoryAndSavesOnceItExists) {
    path = (dir / "later" / "store.sqlite").string();
    auto store = open();
    ASSERT_TRUE(store) << "a missing folder still gives a store that retries";
    store->setInt("Bgm", 1);
    EXPECT_FALSE(store->commit());
    EXPECT_FALSE(store->commit());
    EXPECT_EQ(store->getInt("Bgm"), 1);
    std::size_t lines = 0;
    for (const auto& l : log.lines(LogChannel::General)) lines += l.find("saving failed") != std::string::npos;
    EXPECT_EQ(lines, 1u);

    fs::create_directory(dir / "later");
    EXPECT_TRUE(store->commit());
    // Closes the first store before the next line opens the file; plain assignment would open the
    // second while the first was still alive.
    store.reset();
    store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("Bgm"), 1);
}

// What is made read-only, and how the player would undo it.
struct ReadOnlyCase {
    const char* name;
    bool folder;  // the folder, else the file (whose -wal and -shm SQLite then creates read-only too)
};

class SqliteReadOnlyTest : public SqliteStoreTest, public ::testing::WithParamInterface<ReadOnlyCase> {
protected:
    // A void member, so that ASSERT works in it and the test can run it either directly or inside
    // the child process.
    void readOnlyThenWritable();
    void setWritable(bool writable) {
        // The permissions below replace the old ones, so adding none leaves read-only. A folder
        // also keeps its execute bit, without which the files in it could not be reached.
        const auto rw = writable ? fs::perms::owner_write : fs::perms::none;
        if (GetParam().folder) {
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | rw);
            return;
        }
        // The companion files come and go with open connections, so only those present now are
        // changed.
        for (const char* suffix : {"", "-wal", "-shm"})
            if (fs::exists(path + suffix)) fs::permissions(path + suffix, fs::perms::owner_read | rw);
    }
};

void SqliteReadOnlyTest::readOnlyThenWritable() {
    {
        auto store = open();
        ASSERT_TRUE(store);
        store->setInt("LV", 5);
        ASSERT_TRUE(store->commit());
    }
    setWritable(false);
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("LV"), 5);
    store->setInt("LV", 6);
    // Opening and reading succeed in a read-only place; only saving fails, and each failed try is
    // counted.
    EXPECT_FALSE(store->commit());
    EXPECT_FALSE(store->commit());
    EXPECT_TRUE(log.contains("read-only"));
    EXPECT_EQ(store->failedCommitCount(), 2);

    setWritable(true);
    // The same store has to recover by itself: it was opened while read-only and is not opened
    // again before this commit.
    EXPECT_TRUE(store->commit());
    store.reset();
    store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("LV"), 6);
}

TEST_P(SqliteReadOnlyTest, StoreIsReadAndSavesOnceWritableAgain) {
    if (geteuid() != 0) {
        readOnlyThenWritable();
        return;
    }
    // File permissions do not bind root (and CI runs as root): the case runs in a child that has
    // become nobody, in a folder given to nobody.
    constexpr uid_t kNobody = 65534;
    // Must happen while still root, since the child gives up the right to change owners.
    ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
    // The child drops groups, then the group id, then the user id: after setuid it could no longer
    // change the others. The test process itself stays root.
    EXPECT_EXIT(
        {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                std::fprintf(stderr, "cannot become nobody\n");
                // Exit codes 3 and 4 mean the setup failed, 1 that an expectation failed. The
                // parent does not see the child's assertions, so the exit status has to carry the
                // result.
                std::_Exit(3);
            }
            if (access(dir.c_str(), W_OK | X_OK) != 0) {
                std::fprintf(stderr, "nobody cannot reach %s: the temporary folder must be open to others\n",
                             dir.c_str());
                std::_Exit(4);
            }
            readOnlyThenWritable();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Places, SqliteReadOnlyTest,
                         ::testing::Values(ReadOnlyCase{"File", false}, ReadOnlyCase{"Folder", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteStoreTest, PathsThatCannotHoldAStoreGiveNull) {
    fs::create_directory(dir / "folder");
    // Unlike a missing folder, which gives a store that retries, these paths give null and one log
    // line each, and the folder is left in place.
    EXPECT_EQ(openSqliteStore((dir / "folder").string(), log), nullptr);
    EXPECT_EQ(openSqliteStore("", log), nullptr);
    EXPECT_EQ(log.lines(LogChannel::General).size(), 2u);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST_F(SqliteStoreTest, DroppedGroupLeavesThePreviousBoardInTheFile) {
    auto isCell = [](std::string_view k) { return !k.empty() && k.front() == 'X'; };
    {
        auto store = open();
        store->setInt("X40Y0", 3);
        store->setInt("X40Y4", -1);
        ASSERT_TRUE(store->commit());

        // While the group is open, commit() still succeeds and writes other keys such as TopScore,
        // but holds back changes to keys that isCell accepts.
        store->beginGroup(isCell);
        store->setInt("X40Y0", 0);
        store->setInt("X36Y0", 3);
        store->setReal("TopScore", 2);
        ASSERT_TRUE(store->commit());
        // Discards the held cells, so the file keeps X40Y0 at 3 and never gets X36Y0, while
        // TopScore stays saved.
        store->dropGroup();
        ASSERT_TRUE(store->commit());

        // A group still open when the process dies is lost with it.
        store->beginGroup(isCell);
        store->setInt("X40Y4", 0);
        ASSERT_TRUE(store->commit());
    }
    auto store = open();
    EXPECT_EQ(store->getInt("X40Y0"), 3);
    EXPECT_EQ(store->getInt("X40Y4"), -1);
    EXPECT_FALSE(store->hasKey("X36Y0"));
    EXPECT_EQ(store->getReal("TopScore"), 2.0f);

    store->beginGroup(isCell);
    store->setInt("X40Y0", 0);
    store->setInt("X36Y0", 3);
    // Releases the held cells; it is the commit() after it that puts them in the file.
    store->commitGroup();
    ASSERT_TRUE(store->commit());
    store.reset();
    store = open();
    EXPECT_EQ(store->getInt("X40Y0"), 0);
    EXPECT_EQ(store->getInt("X36Y0"), 3);
}

// A writer killed at a random moment leaves a sound file holding its last whole frame.
TEST_F(SqliteStoreTest, KilledWriterLeavesWholeFrames) {
    const char* keys[] = {"LV", "Balls", "X40Y0", "X40Y4", "X36Y-8"};
    // The seed is put in the trace, so a failing run's kill times can be drawn again.
    const unsigned seed = test::testSeed();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> killAfterMs(5, 80);
    std::int32_t previous = 0;  // what the file held when the round began
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("SALVO_TEST_SEED=" + std::to_string(seed) + " round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            Log childLog;
            // Opened after the fork, because an SQLite connection must not be carried into a
            // child; the parent's store of the last round is already closed.
            auto file = openSqliteStore(path, childLog);
            // _exit skips the exit handlers and buffers copied from the parent, which would
            // otherwise run or be written twice.
            if (!file) _exit(2);
            Store store(std::move(file), &childLog);
            std::int32_t n = store.getInt("LV");
            for (;;) {
                ++n;
                for (const char* k : keys) store.setInt(k, n);
                store.setReal("TopScore", static_cast<float>(n));
                // The number is sent only after its commit has returned true, so each one the
                // parent reads stands for a frame that must be in the file.
                if (!store.commit()) _exit(3);
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(4);
            }
        }
        // With the parent's write end open, the read loop below would never see the end of the
        // pipe and would hang after the last number.
        close(fds[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Starts from the previous round, because the kill may come before the child has reported
        // anything.
        std::int32_t last = previous, n = 0;
        while (read(fds[0], &n, sizeof n) == sizeof n) last = n;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);

        {
            // Checked before the store opens the file, since the store would move a broken one
            // aside and hide the damage.
            Db db = rawOpen(path);
            ASSERT_EQ(queryText(db.get(), "PRAGMA integrity_check"), "ok");
        }
        auto store = open();
        ASSERT_TRUE(store);
        const std::int32_t stored = store->getInt("LV");
        // If 41 was the last number read, the file may hold 41, or 42 when the kill fell between
        // the commit and its report; 40 or 43 would be wrong.
        EXPECT_GE(stored, last) << "a reported commit was lost";
        EXPECT_LE(stored, last + 1) << "at most the frame being reported can be ahead";
        // Every key got the same number in a frame, so one that differs shows a frame written in
        // part.
        for (const char* k : keys) EXPECT_EQ(store->getInt(k), stored) << k;
        EXPECT_EQ(store->getReal("TopScore"), static_cast<float>(stored));
        previous = stored;
    }
    EXPECT_TRUE(movedAside().empty());
}

}  // namespace
}  // namespace salvo
