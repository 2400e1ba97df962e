// Disk faults on commit that no folder setting can make: SQLite's writes fail (an I/O error, a full
// disk) at the first or a later write of a commit. The store keeps playing from memory, logs each kind
// of fault once, and saves everything once writes work again; nothing half-written ever shows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "platform/log.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/store.h"
#include "salvo_process.h"

namespace salvo::reliability {
namespace {

// A VFS that passes everything to the default one, except that writes to files under `gUnder` fail
// with `gCode` once `gWritesLeft` writes have gone through (while gCode is not SQLITE_OK).
std::string gUnder;
std::atomic<int> gCode{SQLITE_OK};
// Counts down only while a fault is set, and carries on below zero, so once the fault has struck,
// each later write fails too until `heal`.
std::atomic<int> gWritesLeft{0};
sqlite3_vfs* gReal = nullptr;

// SQLite allocates this as one block and sees only a `sqlite3_file*`, so `base` has to stay the
// first member for the casts to hold. The default VFS's own file object lies in the same block,
// directly after this struct.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
    // Decided once in `shimOpen`, so a file keeps its answer for as long as it is open.
    bool target;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int shimClose(sqlite3_file* f) {
    int rc = real(f)->pMethods->xClose(real(f));
    return rc;
}
int shimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), p, n, at); }
int shimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    // The order of the tests matters: a write to another file, or one made while no fault is set,
    // doesn't use up the count. With `gWritesLeft` at 2, two writes pass (2, 1) and the third
    // finds 0 and fails. A failing write returns before it reaches the real file, so none of its
    // bytes land.
    if (reinterpret_cast<ShimFile*>(f)->target && gCode != SQLITE_OK && gWritesLeft-- <= 0) return gCode;
    return real(f)->pMethods->xWrite(real(f), p, n, at);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
// Syncs, truncations and locks still succeed during a fault, so SQLite can roll back and unlock as
// usual; only `xWrite` is made to fail.
int shimSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int shimLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int shimUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int shimCheckReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int shimControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int shimSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shimDevice(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int shimShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, p);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shimShmUnmap(sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); }
int shimFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
    return real(f)->pMethods->xFetch(real(f), at, n, p);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); }

// Version 3 tells SQLite that the shared-memory and fetch entries are filled in. Their wrappers
// forward without a check, so the real file's methods must have them too.
const sqlite3_io_methods kShimMethods = {
    3,           shimClose,      shimRead,          shimWrite,   shimTruncate,   shimSync,   shimFileSize,
    shimLock,    shimUnlock,     shimCheckReserved, shimControl, shimSectorSize, shimDevice, shimShmMap,
    shimShmLock, shimShmBarrier, shimShmUnmap,      shimFetch,   shimUnfetch};

int shimOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<ShimFile*>(f);
    // The real file object starts just past the shim, in the extra room that `szOsFile` asks for.
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    // SQLite passes a null name for some temporary files, and those are never targets. The prefix
    // test takes in the journal or WAL beside the database as well, since their names begin with
    // the same folder.
    shim->target = name && !gUnder.empty() && std::string_view(name).rfind(gUnder, 0) == 0;
    shim->base.pMethods = nullptr;
    const int rc = gReal->xOpen(gReal, name, shim->real, flags, outFlags);
    // SQLite calls `xClose` after a failed open only if `pMethods` is set, so the shim copies what
    // the real open did: with methods there, the close is forwarded; with none, it is never
    // called.
    if (shim->real->pMethods) shim->base.pMethods = &kShimMethods;
    return rc;
}

int shimDelete(sqlite3_vfs*, const char* name, int syncDir) { return gReal->xDelete(gReal, name, syncDir); }
int shimAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gReal->xAccess(gReal, name, flags, out); }
int shimFullPath(sqlite3_vfs*, const char* name, int n, char* out) { return gReal->xFullPathname(gReal, name, n, out); }
void* shimDlOpen(sqlite3_vfs*, const char* name) { return gReal->xDlOpen(gReal, name); }
void shimDlError(sqlite3_vfs*, int n, char* out) { gReal->xDlError(gReal, n, out); }
void (*shimDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return gReal->xDlSym(gReal, h, sym); }
void shimDlClose(sqlite3_vfs*, void* h) { gReal->xDlClose(gReal, h); }
int shimRandomness(sqlite3_vfs*, int n, char* out) { return gReal->xRandomness(gReal, n, out); }
int shimSleep(sqlite3_vfs*, int us) { return gReal->xSleep(gReal, us); }
int shimCurrentTime(sqlite3_vfs*, double* out) { return gReal->xCurrentTime(gReal, out); }
int shimLastError(sqlite3_vfs*, int n, char* out) {
    return gReal->xGetLastError ? gReal->xGetLastError(gReal, n, out) : 0;
}
int shimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return gReal->xCurrentTimeInt64(gReal, out); }

// SQLite keeps the pointer it is given at registration, so this has to be a static object rather
// than a local.
sqlite3_vfs gShim{};

/// Makes the faulty VFS SQLite's default for the test's lifetime.
class FaultyDisk {
public:
    explicit FaultyDisk(const fs::path& under) {
        // Must come before the shim is registered; looked up afterwards, the default would be the
        // shim itself and each call would recurse.
        gReal = sqlite3_vfs_find(nullptr);
        gUnder = under.string();
        // The destructor leaves the code as it was, so a fault from an earlier test is cleared
        // here.
        gCode = SQLITE_OK;
        gShim.iVersion = 2;
        // Room for both objects in one allocation: where `ShimFile` takes 24 bytes, the real file
        // begins at byte 24.
        gShim.szOsFile = static_cast<int>(sizeof(ShimFile)) + gReal->szOsFile;
        gShim.mxPathname = gReal->mxPathname;
        gShim.zName = "salvo-faulty-disk";
        gShim.xOpen = shimOpen;
        gShim.xDelete = shimDelete;
        gShim.xAccess = shimAccess;
        gShim.xFullPathname = shimFullPath;
        gShim.xDlOpen = shimDlOpen;
        gShim.xDlError = shimDlError;
        gShim.xDlSym = shimDlSym;
        gShim.xDlClose = shimDlClose;
        gShim.xRandomness = shimRandomness;
        gShim.xSleep = shimSleep;
        gShim.xCurrentTime = shimCurrentTime;
        gShim.xGetLastError = shimLastError;
        gShim.xCurrentTimeInt64 = shimCurrentTimeInt64;
        // The 1 makes it the default, so connections that name no VFS go through the shim.
        sqlite3_vfs_register(&gShim, 1);
    }
    // Stores must be closed before this runs, which the tests ensure by declaring the disk ahead
    // of the store.
    ~FaultyDisk() {
        sqlite3_vfs_unregister(&gShim);
        sqlite3_vfs_register(gReal, 1);
        gUnder.clear();
    }
    /// From now on writes fail with `code` after `after` more writes have succeeded.
    void fail(int code, int after = 0) {
        // Set before the code, so a write that sees the new fault also sees its count.
        gWritesLeft = after;
        gCode = code;
    }
    void heal() { gCode = SQLITE_OK; }
};

struct IoFault {
    const char* name;
    int code;
    int writesBeforeFault;  // > 0: the commit is torn part-way through its writes
    // Text the log must hold in exactly one line for this fault.
    const char* says;
};

// GoogleTest finds this by argument lookup and shows the name instead of the raw bytes of the
// struct.
void PrintTo(const IoFault& f, std::ostream* os) { *os << f.name; }

class IoErrorOnCommit : public ::testing::TestWithParam<IoFault> {
protected:
    ScratchDir dir{"salvo-ioerr"};
    std::string path = (dir / "store.sqlite").string();
    // Outlives the stores, which are locals of the test bodies and keep a pointer to it.
    Log log;

    std::unique_ptr<Store> open() {
        auto file = openSqliteStore(path, log);
        return file ? std::make_unique<Store>(std::move(file), &log) : nullptr;
    }
    std::size_t linesWith(std::string_view needle) const {
        std::size_t n = 0;
        for (const auto& l : log.lines(LogChannel::General)) n += l.find(needle) != std::string::npos;
        return n;
    }
};

// A board advance's worth of changes: enough pages that a commit takes several writes.
void writeBoard(Store& store, int value) {
    // 21 columns by 11 rows give 231 cells; with the two values below, 233 in all.
    for (int x = -40; x <= 40; x += 4)
        for (int y = -20; y <= 20; y += 4) store.setInt("X" + std::to_string(x) + "Y" + std::to_string(y), value);
    store.setInt("LV", value);
    store.setInt("Balls", value);
}

TEST_P(IoErrorOnCommit, PlaysFromMemoryLogsOnceAndSavesAllOnceWritesWork) {
    const IoFault& f = GetParam();
    FaultyDisk disk(dir.path());
    auto store = open();
    ASSERT_TRUE(store);
    writeBoard(*store, 3);
    store->setReal("TopScore", 3);
    ASSERT_TRUE(store->commit());

    disk.fail(f.code, f.writesBeforeFault);
    writeBoard(*store, 4);
    EXPECT_FALSE(store->commit());
    // Changed after the first failure, so the later save must cover more than the commit that
    // failed.
    store->setReal("TopScore", 4);
    // The count is already spent, so these retries fail at their first write, even in the part-way
    // cases.
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(store->commit());
    EXPECT_EQ(store->getInt("X40Y0"), 4) << "reads keep coming from memory";
    EXPECT_EQ(linesWith("saving failed"), 1u);
    EXPECT_EQ(linesWith(f.says), 1u);

    disk.heal();
    // Nothing has changed since the last failed commit, so this passes on to disk only what the
    // store still held as unsaved.
    EXPECT_TRUE(store->commit());
    EXPECT_EQ(linesWith("writable again"), 1u);
    // Dropped so that the values below are read from the file and not from this store's memory.
    store.reset();

    EXPECT_EQ(integrityCheck(path), "ok");
    store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("X-40Y-20"), 4);
    EXPECT_EQ(store->getInt("X40Y20"), 4);
    EXPECT_EQ(store->getInt("LV"), 4);
    EXPECT_EQ(store->getReal("TopScore"), 4.0f);
}

// The app dies while its commits fail: the file holds the last commit that worked, whole.
TEST_P(IoErrorOnCommit, DyingWhileFailingLeavesTheLastWholeCommit) {
    const IoFault& f = GetParam();
    {
        // The inner scope ends the store first and the shim next, so the checks after it read the
        // file through the real VFS.
        FaultyDisk disk(dir.path());
        auto store = open();
        ASSERT_TRUE(store);
        writeBoard(*store, 3);
        ASSERT_TRUE(store->commit());
        disk.fail(f.code, f.writesBeforeFault);
        writeBoard(*store, 4);
        EXPECT_FALSE(store->commit());
        EXPECT_FALSE(store->commit());
        // Store's destructor writes nothing, as a killed process would not.
    }
    EXPECT_EQ(integrityCheck(path), "ok");
    const Table t = readTable(path);
    for (const auto& [key, value] : t) EXPECT_EQ(value, (Stored{true, 3, 0})) << key;
    // Guards the loop above, which would pass on an empty table.
    EXPECT_EQ(t.size(), 21u * 11u + 2u);
}

// A count of 2 lets two writes of the commit through and fails the third, so the file is left
// part-written.
INSTANTIATE_TEST_SUITE_P(Faults, IoErrorOnCommit,
                         ::testing::Values(IoFault{"IoErrorAtOnce", SQLITE_IOERR_WRITE, 0, "disk I/O error"},
                                           IoFault{"IoErrorPartWay", SQLITE_IOERR_WRITE, 2, "disk I/O error"},
                                           IoFault{"FullAtOnce", SQLITE_FULL, 0, "the disk is full"},
                                           IoFault{"FullPartWay", SQLITE_FULL, 2, "the disk is full"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvo::reliability
