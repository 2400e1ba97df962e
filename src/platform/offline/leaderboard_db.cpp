/*
 * Stores scores in SQLite and copes with a file that is locked, damaged or unusable. The
 * constructor tries the file, then a fresh one after moving a damaged one aside, then memory; if
 * that fails too, db stays null, which write() and scores() test for. add() first flushes the
 * queue through retry(), then writes, and queues its score only when write() left busy_ set.
 * scores() joins the stored rows with the queued ones, so a caller sees both.
 */
#include "platform/offline/leaderboard_db.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/log.h"
#include "platform/sqlite/sqlite_handles.h"

namespace salvo {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS scores (id INTEGER PRIMARY KEY, leaderboard TEXT NOT NULL, "
    "player TEXT NOT NULL, player_name TEXT NOT NULL, score INTEGER NOT NULL, tag TEXT NOT NULL, "
    "at_ms INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scores_by_board ON scores (leaderboard, at_ms)";

// A lower score no newer than the new one is in no span the new one misses. Of equal scores the
// first (it holds the place in a tie) and the newest (it reaches the shortest span) are enough.
constexpr const char* kPrune =
    "DELETE FROM scores WHERE leaderboard = ?1 AND player = ?2 AND at_ms <= ?4 AND "
    "(score < ?3 OR (score = ?3 AND id <> (SELECT MIN(id) FROM scores WHERE leaderboard = ?1 AND "
    "player = ?2 AND score = ?3)))";
constexpr const char* kInsert =
    "INSERT INTO scores (leaderboard, player, player_name, score, tag, at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kSelect =
    "SELECT player, player_name, score, tag, at_ms FROM scores WHERE leaderboard = ?1 AND at_ms >= ?2 "
    "ORDER BY at_ms, id";

// Extended result codes carry the primary code in the low byte: 267 & 0xff is 11, SQLITE_CORRUPT.
bool notADatabase(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string text(sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

void bindText(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

}  // namespace

struct LeaderboardDb::Impl {
    DbPtr db;
    StmtPtr prune, insert, select;

    std::string fault() const { return db ? sqlite3_errmsg(db.get()) : "no database"; }

    // Opens and checks the file; SQLITE_OK, or the code of what failed.
    int open(const std::string& path) {
        db.reset();
        sqlite3* raw = nullptr;
        // A name beginning "file:" would be read as a URI: "./" keeps a file name a file name.
        const std::string name = path.empty() || path == ":memory:" || path.front() == '/' ? path : "./" + path;
        int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // SQLite usually hands back a connection even when opening fails; taking it before the
        // test lets fault() read the message and close() release it.
        db.reset(raw);
        if (rc != SQLITE_OK) return rc;
        // No wait for a lock: a frame never stalls on the file, and a score refused now is retried.
        sqlite3_busy_timeout(db.get(), 0);
        if ((rc = check()) != SQLITE_OK) return rc;
        if (path != ":memory:") {
            if ((rc = exec(kJournalModePragma)) != SQLITE_OK) return rc;
            if ((rc = exec("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return rc;
            // A small WAL, checkpointed often and cut back after: the file may share a small disk.
            exec("PRAGMA wal_autocheckpoint=16");
            exec("PRAGMA journal_size_limit=65536");
        }
        if ((rc = exec(kSchema)) != SQLITE_OK) return rc;
        if ((rc = prepare(kPrune, prune)) != SQLITE_OK) return rc;
        if ((rc = prepare(kInsert, insert)) != SQLITE_OK) return rc;
        return prepare(kSelect, select);
    }

    int exec(const char* sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db.get(), sql, nullptr, nullptr, &message);
        sqlite3_free(message);
        return rc;
    }

    // quick_check answers "ok", or rows that describe the damage.
    int check() {
        StmtPtr s;
        int rc = prepare("PRAGMA quick_check", s);
        if (rc != SQLITE_OK) return rc;
        rc = sqlite3_step(s.get());
        // The first row decides. Damage is reported as SQLITE_CORRUPT so that notADatabase()
        // recognises it and the constructor moves the file aside.
        if (rc == SQLITE_ROW) return text(s.get(), 0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    int prepare(const char* sql, StmtPtr& out) {
        sqlite3_stmt* s = nullptr;
        const int rc = sqlite3_prepare_v2(db.get(), sql, -1, &s, nullptr);
        out.reset(s);
        return rc;
    }

    void close() {
        // Statements go first, since SQLite does not fully close a connection that still has some.
        // The checkpoint then moves the WAL's content into the database file and empties it. Does
        // nothing more when there is no database.
        prune.reset();
        insert.reset();
        select.reset();
        if (db && !sqlite3_db_readonly(db.get(), "main"))
            sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        db.reset();
    }
};

LeaderboardDb::LeaderboardDb(const std::string& path, Log& log) : impl_(std::make_unique<Impl>()) {
    int rc = impl_->open(path);
    if (rc != SQLITE_OK && notADatabase(rc) && path != ":memory:") {
        // The connection has to let go of the file before the rename, and the old statements must
        // be gone before open() runs again.
        impl_->close();
        const std::string stamp = path + ".corrupt-" + std::to_string(std::time(nullptr));
        std::string aside = stamp;
        std::error_code ec;
        // A second damaged file in the same second keeps the first one moved aside.
        for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n)
            aside = stamp + "-" + std::to_string(n);
        std::filesystem::rename(path, aside, ec);
        // SQLite finds these by name, so left behind they would be taken for part of the new file.
        // Their errors stay out of ec, which holds the outcome of the main rename.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::error_code ignored;
            if (std::filesystem::exists(path + suffix, ignored))
                std::filesystem::rename(path + suffix, aside + suffix, ignored);
        }
        if (ec) {
            log.general("leaderboards: " + path + " is not a readable leaderboard file and cannot be moved aside (" +
                        ec.message() + "); scores are kept in memory only");
            rc = impl_->open(":memory:");
        } else {
            log.general("leaderboards: " + path + " was not a readable leaderboard file; moved it to " + aside +
                        " and started a new one");
            rc = impl_->open(path);
        }
    }
    // Reached by faults other than damage, such as a path that cannot be created, and by a failed
    // second open. The message is read before close() drops the connection.
    if (rc != SQLITE_OK) {
        log.general("leaderboards: cannot open " + path + " (" + impl_->fault() + "); scores are kept in memory only");
        impl_->close();
        if (impl_->open(":memory:") != SQLITE_OK) {
            log.general("leaderboards: no database at all (" + impl_->fault() + "); scores are not kept");
            impl_->close();
        }
    }
}

LeaderboardDb::~LeaderboardDb() { impl_->close(); }

bool LeaderboardDb::add(const std::string& board, const StoredScore& s) {
    // Scores wait in order: a later one is never written before one still waiting.
    if (!retry() || !write(board, s)) {
        // busy_ belongs to the write that failed last, whether that was a queued score or this
        // one.
        if (!impl_->db || !busy_) return false;
        waiting_.push_back({board, s});
    }
    return true;
}

bool LeaderboardDb::retry() {
    while (!waiting_.empty()) {
        // A score leaves the queue only after its commit, so a failure keeps it at the front.
        if (!write(waiting_.front().first, waiting_.front().second)) return false;
        waiting_.pop_front();
    }
    return true;
}

bool LeaderboardDb::write(const std::string& board, const StoredScore& s) {
    busy_ = false;
    if (!impl_->db) {
        error_ = "no leaderboard database";
        return false;
    }
    auto fail = [&] {
        // Text and code are read before ROLLBACK, which replaces both. If BEGIN itself failed
        // there is nothing to roll back, and the error from that is ignored.
        error_ = impl_->fault();
        const int rc = sqlite3_errcode(impl_->db.get()) & 0xff;
        busy_ = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
        impl_->exec("ROLLBACK");
        return false;
    };
    // IMMEDIATE takes the write lock now, so a file locked by another writer is noticed before any
    // row is touched.
    if (impl_->exec("BEGIN IMMEDIATE") != SQLITE_OK) return fail();

    // Pruning must come before the insert: afterwards, a new score equal to an older one would
    // itself match the delete. With 50 and then 80 stored, a new 80 removes the 50 and keeps the
    // first 80; the next 80 removes the second and still keeps the first.
    sqlite3_stmt* p = impl_->prune.get();
    sqlite3_reset(p);
    sqlite3_clear_bindings(p);
    bindText(p, 1, board);
    bindText(p, 2, s.playerId);
    sqlite3_bind_int64(p, 3, s.score);
    sqlite3_bind_int64(p, 4, s.atMillis);
    const int pruned = sqlite3_step(p);
    sqlite3_reset(p);
    if (pruned != SQLITE_DONE) return fail();

    sqlite3_stmt* i = impl_->insert.get();
    sqlite3_reset(i);
    sqlite3_clear_bindings(i);
    bindText(i, 1, board);
    bindText(i, 2, s.playerId);
    bindText(i, 3, s.playerName);
    sqlite3_bind_int64(i, 4, s.score);
    bindText(i, 5, s.tag);
    sqlite3_bind_int64(i, 6, s.atMillis);
    const int inserted = sqlite3_step(i);
    sqlite3_reset(i);
    if (inserted != SQLITE_DONE) return fail();

    if (impl_->exec("COMMIT") != SQLITE_OK) return fail();
    return true;
}

std::vector<StoredScore> LeaderboardDb::scores(const std::string& board, std::int64_t sinceMillis) const {
    std::vector<StoredScore> out;
    if (!impl_->db) return out;
    sqlite3_stmt* s = impl_->select.get();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    bindText(s, 1, board);
    sqlite3_bind_int64(s, 2, sinceMillis);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out.push_back({text(s, 0), text(s, 1), sqlite3_column_int64(s, 2), text(s, 3), sqlite3_column_int64(s, 4)});
    // Rows read before a fault are still returned; lastError() is the only sign of it.
    if (rc != SQLITE_DONE) error_ = impl_->fault();
    sqlite3_reset(s);
    // Queued scores have not been pruned and follow the stored rows, so one player can appear
    // several times, lower scores included.
    for (const auto& [b, w] : waiting_)
        if (b == board && w.atMillis >= sinceMillis) out.push_back(w);
    return out;
}

}  // namespace salvo
