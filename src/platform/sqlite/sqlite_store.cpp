// The store's file: one SQLite database with a single kv table, written in one transaction per commit.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/log.h"
#include "platform/real_chars.h"
#include "platform/sqlite/sqlite_handles.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/store.h"

namespace salvo {

namespace {

constexpr int kBusyTimeoutMs = 200;
constexpr const char* kReadOnly = ": the file or its folder is read-only";

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL "
    "CHECK (type IN ('int','real')), value NUMERIC NOT NULL)";
constexpr const char* kUpsert =
    "INSERT INTO kv (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";

StmtPtr prepare(sqlite3* db, const char* sql, int* rc = nullptr) {
    sqlite3_stmt* s = nullptr;
    int r = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc) *rc = r;
    if (r != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    return StmtPtr(s);
}

// Runs a statement that takes no parameters, discarding any rows.
int run(sqlite3* db, const char* sql) {
    int rc = SQLITE_OK;
    StmtPtr s = prepare(db, sql, &rc);
    if (!s) return rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {}
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool notAStore(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// A full disk, or one that cannot give the -shm index its pages (SQLite reports that as an I/O error).
bool noRoom(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

// SQLite says "cannot open" when a read-only disk or folder refuses it the -wal or -shm file; the
// player should read why. A folder that does not exist is not read-only.
bool placeReadOnly(const std::string& path) {
    auto refused = [](const char* p) {
        return access(p, W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
    };
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return true;
    if (refused(folder.c_str())) return true;
    return access(path.c_str(), F_OK) == 0 && refused(path.c_str());
}

// A -wal or -shm beside the store that is not a file (a folder, a device) stops SQLite as a
// read-only place would; the log should name it. Empty when both are files or absent.
std::string companionNotAFile(const std::string& path) {
    namespace fs = std::filesystem;
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(path + suffix, ec);
        if (ec || !fs::exists(st) || fs::is_regular_file(st)) continue;
        return path + suffix + (fs::is_directory(st) ? " is a folder" : " is not a regular file") +
               ", where SQLite keeps its own file; the store cannot be written until it is removed";
    }
    return {};
}

// SQLite here reads a name that begins with "file:" as a URI (options, a memory database) and
// ":memory:" as no file at all; "./" in front keeps the name a plain file, exactly as given.
std::string literalPath(const std::string& path) { return !path.empty() && path.front() == '/' ? path : "./" + path; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view columnText(sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    if (!p) return {};
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(s, col))};
}

// Text found where a number belongs (a hand-edited file); locale-independent, garbage reads 0.
double parseNumber(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double v = 0;
#ifdef __EMSCRIPTEN__
    auto [end, ec] = realFromChars(t.data(), t.data() + t.size(), v);  // its libc++ reads no reals
#else
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
#endif
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone here: a negative exponent underflowed, anything else overflowed.
        if (t.find("e-") != std::string_view::npos || t.find("E-") != std::string_view::npos) return 0;
        return t.front() == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return ec == std::errc() ? v : 0;
}

float toFloat(double d) {
    // Converting a finite double beyond the float range is undefined; saturate as IEEE rounding would.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

std::int32_t clampInt(sqlite3_int64 v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// True when a kv table already there has the columns this store reads and writes.
bool kvShapeOk(sqlite3* db, int* rc) {
    StmtPtr info = prepare(db, "SELECT name, type, pk FROM pragma_table_info('kv')", rc);
    if (!info) return false;
    struct Col {
        const char* name;
        const char* type;
        bool pk;
    };
    const Col want[] = {{"key", "text", true}, {"type", "text", false}, {"value", "numeric", false}};
    std::size_t n = 0;
    bool ok = true;
    while ((*rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        if (n >= std::size(want)) {
            ok = false;
            ++n;
            continue;
        }
        ok = ok && lower(columnText(info.get(), 0)) == want[n].name &&
             lower(columnText(info.get(), 1)) == want[n].type && (sqlite3_column_int(info.get(), 2) != 0) == want[n].pk;
        ++n;
    }
    if (*rc != SQLITE_DONE) return false;
    *rc = SQLITE_OK;
    return ok && n == std::size(want);
}

// SQLite, on closing a file it found not to be a database, deletes a -wal beside it. Looking at
// the header first keeps that -wal for the copy moved aside. An empty file is a new database.
bool hasSqliteHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // unreadable here: let SQLite say why
    char head[16] = {};
    in.read(head, sizeof head);
    if (in.gcount() == 0) return true;
    return in.gcount() == sizeof head &&
           std::string_view(head, sizeof head) == std::string_view("SQLite format 3\0", 16);
}

// A URI that opens `path` as immutable: the one way SQLite reads a WAL file whose folder does not
// let it make the -shm index. Every byte outside the unreserved set is escaped, so nothing in the
// path can add options.
std::string immutableUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

// The store belongs to one running game: a second one committing the keys it changed would leave a
// board neither played. flock is apart from SQLite's own fcntl locks; the descriptor stays open until
// the connection has closed, since closing any descriptor of the file drops this process's fcntl locks.
class RunLock {
public:
    enum class Result { Held, Taken, NoFile };
    Result take(const std::string& path) {
        if (fd_ >= 0) return Result::Held;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return Result::NoFile;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool taken = errno == EWOULDBLOCK;
            ::close(fd);
            return taken ? Result::Taken : Result::NoFile;
        }
        fd_ = fd;
        return Result::Held;
    }
    RunLock() = default;
    RunLock(RunLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    RunLock& operator=(RunLock&&) = delete;
    ~RunLock() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
};

enum class OpenResult { Ok, NotAStore, Failed };

struct Opened {
    OpenResult result = OpenResult::Failed;
    DbPtr db;
    std::string why;  // for the log when not Ok
    int code = SQLITE_OK;
};

// Opens `path` and makes sure it is a store. `check` runs the full quick_check (at start-up);
// a reopen to recover from a fault skips it, and creates no file where one was before.
// `readOnly` serves a file that a read-write connection cannot even read (a WAL file in a
// read-only folder, where its index cannot be made); such a reader ignores a -wal left by a
// process that died, so it may show values older than the file's last commits.
// `exclusive` keeps the WAL index in the process's memory, so no -shm file is needed: the one way to
// read a WAL store on a disk too full to make that file.
Opened openDb(const std::string& path, bool check, bool create = true, bool readOnly = false, bool exclusive = false) {
    Opened out;
    if (check && !hasSqliteHeader(path)) {
        out.result = OpenResult::NotAStore;
        out.why = sqlite3_errstr(SQLITE_NOTADB);
        return out;
    }
    sqlite3* raw = nullptr;
    // Only the immutable reader is given as a URI, built above; a plain path is never parsed as one.
    int rc = readOnly ? sqlite3_open_v2(immutableUri(literalPath(path)).c_str(), &raw,
                                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                      : sqlite3_open_v2(literalPath(path).c_str(), &raw,
                                        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
    DbPtr db(raw);
    auto fail = [&](int code) {
        out.result = notAStore(code) ? OpenResult::NotAStore : OpenResult::Failed;
        out.why = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code);
        out.code = code;
        return std::move(out);
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    if (exclusive) run(db.get(), "PRAGMA locking_mode=EXCLUSIVE");

    if (check) {
        StmtPtr qc = prepare(db.get(), "PRAGMA quick_check", &rc);
        if (!qc) return fail(rc);
        // quick_check also reports rows that break CHECK or NOT NULL. Those are odd values of a
        // hand-edited file, which loadAll converts; moving the whole store aside for them would
        // cost the player everything else in it.
        std::string damage;
        while ((rc = sqlite3_step(qc.get())) == SQLITE_ROW) {
            std::string_view line = columnText(qc.get(), 0);
            bool constraint = line.rfind("CHECK constraint failed", 0) == 0 || line.rfind("NULL value in", 0) == 0;
            if (line != "ok" && !constraint && damage.empty()) damage = line;
        }
        if (rc != SQLITE_DONE) return fail(rc);
        if (!damage.empty()) {
            out.result = OpenResult::NotAStore;
            out.why = "integrity check: " + damage;
            return out;
        }
    }

    StmtPtr kind = prepare(db.get(), "SELECT type FROM sqlite_schema WHERE name = 'kv' COLLATE NOCASE", &rc);
    if (!kind) return fail(rc);
    rc = sqlite3_step(kind.get());
    if (rc == SQLITE_ROW) {
        bool isTable = columnText(kind.get(), 0) == "table";
        rc = SQLITE_OK;
        bool shapeOk = isTable && kvShapeOk(db.get(), &rc);
        if (rc != SQLITE_OK) return fail(rc);
        if (!shapeOk) {
            out.result = OpenResult::NotAStore;
            out.why = "its kv table has another layout";
            return out;
        }
    } else if (rc != SQLITE_DONE) {
        return fail(rc);
    }
    kind.reset();

    if (!readOnly) {
        // WAL with synchronous=NORMAL: a commit survives a kill of the process, and costs no fsync.
        // A read-only file keeps its journal mode; its commits fail and are retried.
        run(db.get(), kJournalModePragma);
        run(db.get(), "PRAGMA synchronous=NORMAL");
        // A commit writes a few pages: a small WAL, checkpointed often and cut back after, leaves
        // room on a small disk and lets a save succeed again once the disk has some.
        run(db.get(), "PRAGMA wal_autocheckpoint=16");
        run(db.get(), "PRAGMA journal_size_limit=65536");
        rc = run(db.get(), kCreateTable);
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_READONLY) return fail(rc);
    }
    out.result = OpenResult::Ok;
    out.db = std::move(db);
    return out;
}

class SqliteStoreFile final : public StoreFile {
public:
    SqliteStoreFile(std::string path, Log& log, DbPtr db, RunLock lock)
        : path_(std::move(path)), log_(log), lock_(std::move(lock)), hadFile_(db != nullptr) {
        attach(std::move(db));
    }
    ~SqliteStoreFile() override {
        // What the WAL holds goes into the file, and the WAL is emptied: a small disk gets its room back.
        attach(nullptr, true);
    }

    std::vector<StoreEntry> loadAll() override;
    bool commit(const std::vector<StoreEntry>& changes) override;
    std::string lastFault() const override { return fault_; }

private:
    void attach(DbPtr db, bool truncateWal = false) {
        busyWaitOff_ = false;  // a new connection starts with the busy timeout openDb gave it
        upsert_.reset();
        begin_.reset();
        end_.reset();
        rollback_.reset();
        if (truncateWal && db_ && !sqlite3_db_readonly(db_.get(), "main"))
            sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        db_ = std::move(db);
    }
    bool prepareWrites(int* rc);
    bool fault(int rc);
    bool reopen();

    std::string path_;
    Log& log_;
    RunLock lock_;  // released after the connection has closed
    DbPtr db_;      // declared before the statements so they are finalised first
    StmtPtr upsert_, begin_, end_, rollback_;
    std::string fault_;
    bool hadFile_;  // false until the file exists: only then may a reopen create it
    bool busyWaitOff_ = false;
};

std::vector<StoreEntry> SqliteStoreFile::loadAll() {
    std::vector<StoreEntry> out;
    if (!db_) return out;
    int rc = SQLITE_OK;
    StmtPtr q = prepare(db_.get(), "SELECT key, type, value FROM kv", &rc);
    if (!q) {
        log_.general("store " + path_ + ": cannot read the stored values (" + sqlite3_errmsg(db_.get()) + ")");
        return out;
    }
    long odd = 0;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        sqlite3_stmt* s = q.get();
        if (sqlite3_column_type(s, 0) == SQLITE_NULL) {
            ++odd;
            continue;
        }
        std::string key(columnText(s, 0));
        std::string_view type = columnText(s, 1);
        int storage = sqlite3_column_type(s, 2);
        bool isInt;
        if (type == "int" || type == "real") {
            isInt = type == "int";
        } else {
            // Only reachable in a file edited with its CHECK off: let the value's own form decide.
            ++odd;
            isInt = storage == SQLITE_INTEGER;
        }
        // NUMERIC affinity stores a whole real as an integer, so an integer in a real row is normal.
        double number = 0;
        switch (storage) {
            case SQLITE_INTEGER:
                if (isInt) {
                    out.push_back({std::move(key), StoreValue::ofInt(clampInt(sqlite3_column_int64(s, 2)))});
                    continue;
                }
                number = sqlite3_column_double(s, 2);
                break;
            case SQLITE_FLOAT:
                number = sqlite3_column_double(s, 2);
                if (isInt) ++odd;
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                // NaN is kept as text (SQLite has no NaN); any other text is an edit.
                number = parseNumber(columnText(s, 2));
                if (isInt || !std::isnan(number)) ++odd;
                break;
            default: ++odd; break;
        }
        out.push_back(
            {std::move(key), isInt ? StoreValue::ofInt(truncateToInt(number)) : StoreValue::ofReal(toFloat(number))});
    }
    if (rc != SQLITE_DONE)
        log_.general("store " + path_ + ": reading stopped early (" + sqlite3_errmsg(db_.get()) + "); " +
                     std::to_string(out.size()) + " values read");
    if (odd > 0)
        log_.general("store " + path_ + ": " + std::to_string(odd) +
                     " stored values had an unexpected form and were converted");
    return out;
}

bool SqliteStoreFile::prepareWrites(int* rc) {
    if (upsert_) return true;
    // upsert_ last: it marks the set as complete.
    if (!(begin_ = prepare(db_.get(), "BEGIN IMMEDIATE", rc))) return false;
    if (!(end_ = prepare(db_.get(), "COMMIT", rc))) return false;
    if (!(rollback_ = prepare(db_.get(), "ROLLBACK", rc))) return false;
    upsert_ = prepare(db_.get(), kUpsert, rc);
    return upsert_ != nullptr;
}

// A read-only connection stays read-only, and a file that could not be created stays absent,
// unless the file is opened again; that is how a fixed permission or a new folder is picked up.
bool SqliteStoreFile::reopen() {
    if (db_ && !sqlite3_db_readonly(db_.get(), "main")) return true;
    // The read-only connection goes first: a new one in this process would share its read-only WAL index.
    attach(nullptr);
    // Looked at before the attempt: a disk made writable meanwhile must not turn a read-only fault
    // into a second kind of fault for one frame.
    const bool readOnlyPlace = placeReadOnly(path_);
    Opened o = openDb(path_, false, !hadFile_);
    if (std::string odd = companionNotAFile(path_);
        !odd.empty() && (o.result != OpenResult::Ok || sqlite3_db_readonly(o.db.get(), "main"))) {
        fault_ = odd;
        return false;
    }
    if (o.result != OpenResult::Ok) {
        if (readOnlyPlace && ((o.code & 0xff) == SQLITE_CANTOPEN || !hadFile_)) {
            fault_ = path_ + kReadOnly;
            return false;
        }
        if (hadFile_) return fault(o.code);
        fault_ = path_ + ": cannot create the file (" + o.why + ")";
        return false;
    }
    hadFile_ = true;
    if (lock_.take(path_) == RunLock::Result::Taken) {
        fault_ = path_ + ": another running game uses this store";
        return false;
    }
    bool readOnly = sqlite3_db_readonly(o.db.get(), "main");
    attach(std::move(o.db));
    if (readOnly) {
        fault_ = path_ + kReadOnly;
        return false;
    }
    return true;
}

bool SqliteStoreFile::fault(int rc) {
    if (db_ && !sqlite3_get_autocommit(db_.get())) {
        // Some faults (a full disk, an I/O error) have rolled back already; the rest are undone here.
        if (rollback_) {
            sqlite3_step(rollback_.get());
            sqlite3_reset(rollback_.get());
        } else {
            run(db_.get(), "ROLLBACK");
        }
    }
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            // One wait is enough to know: retries fail at once until the lock is gone, so a
            // frame does not stall on every commit while another program holds the file.
            if (db_) sqlite3_busy_timeout(db_.get(), 0);
            busyWaitOff_ = db_ != nullptr;
            fault_ = path_ + ": the file is locked by another program";
            break;
        case SQLITE_READONLY: fault_ = path_ + kReadOnly; break;
        case SQLITE_FULL: fault_ = path_ + ": the disk is full"; break;
        case SQLITE_IOERR: fault_ = path_ + ": disk I/O error"; break;
        case SQLITE_CANTOPEN: fault_ = path_ + ": the file cannot be opened"; break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: fault_ = path_ + ": the file is damaged"; break;
        default: fault_ = path_ + ": " + sqlite3_errstr(rc); break;
    }
    const int primary = rc & 0xff;
    if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR)
        if (std::string odd = companionNotAFile(path_); !odd.empty()) fault_ = odd;
    return false;
}

bool SqliteStoreFile::commit(const std::vector<StoreEntry>& changes) {
    if (changes.empty()) return true;
    if (!reopen()) return false;
    int rc = SQLITE_OK;
    if (!prepareWrites(&rc)) return fault(rc);

    sqlite3_stmt* b = begin_.get();
    rc = sqlite3_step(b);
    sqlite3_reset(b);
    if (rc != SQLITE_DONE) return fault(rc);

    sqlite3_stmt* u = upsert_.get();
    for (const auto& e : changes) {
        // The keys outlive this loop, and the bindings are cleared below before they could dangle.
        sqlite3_bind_text(u, 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_STATIC);
        if (e.value.type == StoreValue::Type::Int) {
            sqlite3_bind_text(u, 2, "int", 3, SQLITE_STATIC);
            sqlite3_bind_int(u, 3, e.value.i);
        } else {
            sqlite3_bind_text(u, 2, "real", 4, SQLITE_STATIC);
            // SQLite turns a NaN into NULL, which the NOT NULL column refuses; keep it as text.
            if (std::isnan(e.value.r))
                sqlite3_bind_text(u, 3, "NaN", 3, SQLITE_STATIC);
            else
                sqlite3_bind_double(u, 3, e.value.r);
        }
        rc = sqlite3_step(u);
        sqlite3_reset(u);
        if (rc != SQLITE_DONE) {
            sqlite3_clear_bindings(u);
            return fault(rc);
        }
    }
    sqlite3_clear_bindings(u);

    sqlite3_stmt* c = end_.get();
    rc = sqlite3_step(c);
    sqlite3_reset(c);
    if (rc != SQLITE_DONE) return fault(rc);
    fault_.clear();
    if (busyWaitOff_) {
        sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
        busyWaitOff_ = false;
    }
    return true;
}

// Moves a damaged store and its companions aside under one time stamp. Fails without moving
// anything of the main file when even that cannot be renamed.
bool moveAside(const std::string& path, std::string& target, std::string& why) {
    namespace fs = std::filesystem;
    std::string stamp = std::to_string(static_cast<long long>(std::time(nullptr)));
    target = path + ".corrupt-" + stamp;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n)
        target = path + ".corrupt-" + stamp + "-" + std::to_string(n);
    fs::rename(path, target, ec);
    if (ec) {
        why = ec.message() + "; the file is left as it is";
        return false;
    }
    // A stale -wal or -journal left beside a new file would be replayed into it.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::string from = path + suffix;
        if (!fs::exists(fs::symlink_status(from, ec))) continue;
        fs::rename(from, target + suffix, ec);
        if (ec) {
            why = "cannot move " + from + ": " + ec.message();
            return false;
        }
    }
    return true;
}

}  // namespace

// Where no store can be opened now, the choice is the one that keeps the game playing:
// - a file that does not exist and cannot be created (missing or read-only folder) gives a store
//   file that is created by a later commit once the folder is usable; until then commits fail and
//   the game plays from memory;
// - a read-only file, or one in a read-only folder, is read; its commits fail and are retried
//   until it is writable again;
// - a file on a disk too full for SQLite's -shm index is read with the index in memory (and locked
//   against other programs while the game runs); its commits fail and are retried until there is room;
// - an existing file that cannot be read (and is not damaged) is left untouched and null is
//   returned: writing into it later would overwrite values that were never loaded.
std::unique_ptr<StoreFile> openSqliteStore(const std::string& path, Log& log, bool* inUse) {
    namespace fs = std::filesystem;
    if (inUse) *inUse = false;
    if (path.empty() || path.find('\0') != std::string::npos) {
        log.general("store: no usable file name given; playing without saving");
        return nullptr;
    }
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    bool existed = fs::exists(st);
    if (existed && !fs::is_regular_file(st)) {
        log.general("store " + path + " is not a file; playing without saving");
        return nullptr;
    }
    RunLock lock;
    auto taken = [&] {
        if (lock.take(path) != RunLock::Result::Taken) return false;
        if (inUse) *inUse = true;
        log.general("store " + path + " is in use by another running game; nothing is read or written");
        return true;
    };
    if (existed && taken()) return nullptr;

    Opened o = openDb(path, true);
    if (o.result == OpenResult::NotAStore) {
        o.db.reset();
        std::string target, why;
        if (!moveAside(path, target, why)) {
            log.general("store " + path + " is not a readable store (" + o.why + ") and cannot be moved aside (" + why +
                        "); playing without saving");
            return nullptr;
        }
        log.general("store " + path + " is not a readable store (" + o.why + "); moved it aside as " + target +
                    " and started a new store");
        existed = false;
        o = openDb(path, true);
    }
    if (o.result == OpenResult::Failed && existed) {
        int primary = o.code & 0xff;
        if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM) {
            Opened ro = openDb(path, true, false, true);
            if (ro.result == OpenResult::Ok) o = std::move(ro);
        }
    }
    if (o.result == OpenResult::Failed && noRoom(o.code)) {
        if (existed) {
            Opened ex = openDb(path, true, false, false, true);
            if (ex.result == OpenResult::Ok) o = std::move(ex);
        } else {
            // What this open made of a new store on a full disk is of no use; a later commit makes it.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ec);
        }
    }
    if (o.result == OpenResult::Ok) {
        // A new file: two games may have made it at once, and only one keeps it.
        if (taken()) return nullptr;
        return std::make_unique<SqliteStoreFile>(path, log, std::move(o.db), std::move(lock));
    }
    if (!existed && !fs::exists(fs::status(path, ec))) {
        // The first commit logs the fault; until the folder is usable the game plays from memory.
        return std::make_unique<SqliteStoreFile>(path, log, nullptr, std::move(lock));
    }
    log.general("store " + path + " cannot be opened (" + o.why +
                "); playing without saving, the file is left as it is");
    return nullptr;
}

}  // namespace salvo
