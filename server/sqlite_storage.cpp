/*
 * Keeps accounts, period bests, chain heads, replay claims and set-aside replays in one SQLite
 * file shared by the request threads. A call that needs the database leases a connection, runs
 * cached statements on it and hands it back, so two threads may share the file but not a
 * connection at the same moment. Submitting a score and setting a replay aside group their steps
 * in one immediate transaction. Triggers maintain the number of bests in each period, while ranks
 * are worked out when read. SQLite faults surface as StorageError, which the health check turns
 * into false.
 */
#include "sqlite_storage.h"

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace salvo::server {

namespace {

// Runs at every start, so each statement has to tolerate a file that already holds its table or
// index. The period column holds periodStart's value (0 for all time) and span the number of the
// Span enumerator, so renumbering the enum would give stored rows another meaning. The counts
// table is left to kCounts, because it must be filled once from the bests already present.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS players (id TEXT PRIMARY KEY, name TEXT NOT NULL, salt BLOB NOT NULL,
  hash BLOB NOT NULL, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS bests (board TEXT NOT NULL, span INTEGER NOT NULL, period INTEGER NOT NULL,
  player TEXT NOT NULL, score INTEGER NOT NULL, tag TEXT NOT NULL, at_ms INTEGER NOT NULL,
  PRIMARY KEY (board, span, period, player));
CREATE INDEX IF NOT EXISTS bests_ranked ON bests (board, span, period, score DESC, player DESC);
CREATE INDEX IF NOT EXISTS bests_by_time ON bests (board, span, period, score DESC, at_ms, player DESC);
CREATE INDEX IF NOT EXISTS bests_by_period ON bests (span, period);
CREATE TABLE IF NOT EXISTS unchecked (id INTEGER PRIMARY KEY, board TEXT NOT NULL, player TEXT NOT NULL,
  score INTEGER NOT NULL, build TEXT NOT NULL, replay BLOB NOT NULL, at_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS heads (board TEXT NOT NULL, player TEXT NOT NULL, head TEXT NOT NULL,
  PRIMARY KEY (board, player));
CREATE TABLE IF NOT EXISTS claims (replay TEXT PRIMARY KEY, player TEXT NOT NULL, board TEXT NOT NULL,
  reached INTEGER NOT NULL, at_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS unchecked_by_player ON unchecked (player, id);
)";

// Equal scores rank by who reached them first, then by player id (descending), as on Redis. The
// entries ahead are three ranges of bests_by_time, each counted in the index alone (one OR of them
// would make SQLite test every entry of the period).
constexpr const char* kRankOf =
    "SELECT (SELECT COUNT(*) FROM bests WHERE board = ?1 AND span = ?2 AND period = ?3 AND score > ?4)"
    " + (SELECT COUNT(*) FROM bests WHERE board = ?1 AND span = ?2 AND period = ?3 AND score = ?4 AND at_ms < ?6)"
    " + (SELECT COUNT(*) FROM bests WHERE board = ?1 AND span = ?2 AND period = ?3 AND score = ?4 AND at_ms = ?6"
    " AND player > ?5)";
// The entries skipped are stepped over in bests_by_time alone; only the page's own rows are read
// and joined to their names.
constexpr const char* kPage =
    "SELECT b.player, p.name, b.score, b.tag, b.at_ms FROM (SELECT player FROM bests INDEXED BY bests_by_time "
    "WHERE board = ?1 AND span = ?2 AND period = ?3 ORDER BY score DESC, at_ms ASC, player DESC LIMIT ?4 OFFSET ?5) k "
    "JOIN bests b ON b.board = ?1 AND b.span = ?2 AND b.period = ?3 AND b.player = k.player "
    "JOIN players p ON p.id = b.player ORDER BY b.score DESC, b.at_ms ASC, b.player DESC";
// How many bests each period holds, kept by triggers in the statement of each write to bests, so
// that any writer (an older server, an operator deleting a score) keeps them right. A best only
// counts when its player had none in the period: a replaced best is deleted without its delete
// trigger, as SQLite does while recursive triggers are off.
constexpr const char* kCounts = R"(
CREATE TABLE counts (board TEXT NOT NULL, span INTEGER NOT NULL, period INTEGER NOT NULL, n INTEGER NOT NULL,
  PRIMARY KEY (board, span, period)) WITHOUT ROWID;
INSERT INTO counts (board, span, period, n) SELECT board, span, period, COUNT(*) FROM bests
  GROUP BY board, span, period;
CREATE TRIGGER bests_counted_in BEFORE INSERT ON bests WHEN NOT EXISTS (SELECT 1 FROM bests
  WHERE board = NEW.board AND span = NEW.span AND period = NEW.period AND player = NEW.player)
BEGIN
  INSERT INTO counts (board, span, period, n) VALUES (NEW.board, NEW.span, NEW.period, 1)
    ON CONFLICT (board, span, period) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER bests_counted_out AFTER DELETE ON bests
BEGIN
  UPDATE counts SET n = n - 1 WHERE board = OLD.board AND span = OLD.span AND period = OLD.period;
  DELETE FROM counts WHERE board = OLD.board AND span = OLD.span AND period = OLD.period AND n <= 0;
END;
)";

// A connection with its statements, each prepared once (the SQL texts are all constants).
struct Conn {
    sqlite3* db = nullptr;
    // Keyed by the address of the SQL text, not its characters. That works for literals and
    // constants, which keep their address for the whole run; a text built at run time could reuse
    // an address and be given another query's statement.
    std::unordered_map<const char*, sqlite3_stmt*> prepared;
    ~Conn() {
        // Statements are finalized before the close, since sqlite3_close_v2 keeps a connection
        // alive for as long as it has unfinalized ones.
        for (auto& [sql, s] : prepared) sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }
};

// One use of a cached statement: bind, step, read columns, and the destructor makes it ready for
// the next use. Two live Stmts with the same SQL on one connection would share a single
// sqlite3_stmt and disturb each other, so a scope must end before the same text is used again, as
// each turn of submit's loop does.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(Conn& c, const char* sql) {
        // A reference into the map, so preparing writes straight into the cache. A failed prepare
        // removes the slot before throwing, and the error text is read from the connection while
        // it still describes that failure.
        sqlite3_stmt*& cached = c.prepared[sql];
        if (!cached && sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr) != SQLITE_OK) {
            c.prepared.erase(sql);
            throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(c.db));
        }
        s = cached;
    }
    ~Stmt() {
        // The reset ends the statement's hold on its read snapshot, which would otherwise last
        // while the connection sits idle. Reset leaves bindings in place, so they are cleared
        // separately and no old value leaks into the next use.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt& text(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the viewed string may
        // end before step().
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& blob(int i, std::string_view v) {
        sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& num(int i, std::int64_t v) {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    /// True for a row, false when done; throws on a fault.
    bool step() {
        // A lock still held by another connection after the busy timeout arrives here as an error
        // code too, and so becomes a StorageError.
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(sqlite3_db_handle(s)));
    }
    std::string col(int c) const {
        // Read as a blob with its byte length, so salts and hashes containing zero bytes come back
        // whole. SQLite gives a null pointer for a zero-length blob as well as for NULL; both
        // become an empty string. The pointer is good only until the next step or reset, hence the
        // copy.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s, c));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, c))) : std::string();
    }
    std::int64_t n(int c) const { return sqlite3_column_int64(s, c); }
};

void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite's allocator, so it is copied and freed before the throw.
        std::string why = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw StorageError("sqlite: " + why);
    }
}

// Methods declare their Lease first, so that it is destroyed last: statements are reset and an
// unfinished transaction is rolled back before another thread can take the connection. The private
// static helpers receive the leased connection instead of leasing a second one.
class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(std::string path) : path_(std::move(path)) {
        // Opening the first connection here makes an unusable file fail at construction. The
        // connection then goes to the idle list for the first request.
        Lease first(*this);
        exec(first.db.db, kSchema);
        addCounts(first.db);
    }
    ~SqliteStorage() override = default;

    const char* kind() const override { return "sqlite"; }

    bool createAccount(const AccountRecord& a) override {
        Lease l(*this);
        Stmt s(l.db, "INSERT OR IGNORE INTO players (id, name, salt, hash, created_ms) VALUES (?1, ?2, ?3, ?4, ?5)");
        s.text(1, a.id).text(2, a.displayName).blob(3, a.salt).blob(4, a.hash).num(5, a.createdMs).step();
        // A taken id makes the insert a no-op with 0 changed rows. The count belongs to the
        // connection, so it has to be read while the lease is still held.
        return sqlite3_changes(l.db.db) == 1;
    }

    std::optional<AccountRecord> account(const std::string& id) override {
        Lease l(*this);
        Stmt s(l.db, "SELECT name, salt, hash, created_ms FROM players WHERE id = ?1");
        s.text(1, id);
        if (!s.step()) return std::nullopt;
        return AccountRecord{id, s.col(0), s.col(1), s.col(2), s.n(3)};
    }

    bool setSecret(const std::string& id, const std::string& salt, const std::string& hash) override {
        Lease l(*this);
        Stmt s(l.db, "UPDATE players SET salt = ?2, hash = ?3 WHERE id = ?1");
        s.text(1, id).blob(2, salt).blob(3, hash).step();
        // SQLite counts matched rows even when the values are unchanged, so 0 means that the
        // account does not exist.
        return sqlite3_changes(l.db.db) == 1;
    }

    // The board list is not needed here: bests hold only the player's id, and pages and entries
    // join the name from players, so one updated row shows everywhere.
    void setDisplayName(const std::string& id, const std::string& name, const std::vector<std::string>&) override {
        Lease l(*this);
        Stmt s(l.db, "UPDATE players SET name = ?2 WHERE id = ?1");
        s.text(1, id).text(2, name).step();
    }

    SpanBests submit(const std::string& board, const AccountRecord& player, std::int64_t score, const std::string& tag,
                     Millis now, const SpanMask& spans) override {
        Lease l(*this);
        // Runs before the transaction starts, so the clean-up commits by itself and a submission
        // that fails later does not undo it.
        pruneOldPeriods(l.db, now);
        SpanBests out;
        // The write lock is taken before the first read, so no other connection can change a best
        // between the comparison and the replacement. The spans are stored together or not at all.
        Transaction t(l.db.db);
        for (Span span : kSpans) {
            const Millis period = periodStart(span, now);
            Stmt get(l.db,
                     "SELECT score, tag FROM bests WHERE board = ?1 AND span = ?2 AND period = ?3 AND player = ?4");
            get.text(1, board).num(2, static_cast<int>(span)).num(3, period).text(4, player.id);
            SpanBest& best = out[static_cast<std::size_t>(span)];
            const bool held = get.step();
            // An equal score does not replace the old one, which keeps its time and therefore its
            // place among ties. With 900 held and 900 submitted, the row stays and the answer is
            // 900 with the old tag and newBest false.
            if (held && get.n(0) >= score) {
                best = {false, get.n(0), get.col(1)};
                continue;
            }
            // The score would be a new best, but the caller excluded this span. The answer is the
            // best that stands, or a zero score with an empty tag when the player has none.
            if (!spans[static_cast<std::size_t>(span)]) {
                if (held) best = {false, get.n(0), get.col(1)};
                continue;
            }
            // The primary key covers board, span, period and player, so this replaces the player's
            // row instead of adding a second. The insert trigger finds the old row still there and
            // leaves the period's count alone.
            Stmt put(l.db,
                     "INSERT OR REPLACE INTO bests (board, span, period, player, score, tag, at_ms) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
            put.text(1, board).num(2, static_cast<int>(span)).num(3, period).text(4, player.id);
            put.num(5, score).text(6, tag).num(7, now).step();
            best = {true, score, tag};
        }
        t.commit();
        return out;
    }

    bool keepAside(const std::string& board, const std::string& playerId, std::int64_t score,
                   const std::string& buildId, std::string_view replay, Millis now, std::size_t perPlayerBytes,
                   std::size_t totalBytes) override {
        // Checked before anything is written: a larger replay would exceed the bound by itself and
        // be deleted by the trim below. One that fits is the player's newest row, so its running
        // sum is just its own size and the player's trim spares it.
        if (replay.size() > perPlayerBytes) return false;
        Lease l(*this);
        Transaction t(l.db.db);
        Stmt(l.db, "INSERT INTO unchecked (board, player, score, build, replay, at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .text(1, board)
            .text(2, playerId)
            .num(3, score)
            .text(4, buildId)
            .blob(5, replay)
            .num(6, now)
            .step();
        // The newest rows whose running sum of sizes stays within the bound are kept.
        Stmt(l.db,
             "DELETE FROM unchecked WHERE id IN (SELECT id FROM (SELECT id, SUM(length(replay)) OVER "
             "(ORDER BY id DESC) AS kept FROM unchecked WHERE player = ?1) WHERE kept > ?2)")
            .text(1, playerId)
            .num(2, static_cast<std::int64_t>(perPlayerBytes))
            .step();
        // The same trim over all players, after the player's own, so that a player's excess goes
        // before anyone else's replays. With a bound of 8 and sizes 3, 4, 2, 1 from newest to
        // oldest, the sums are 3, 7, 9, 10: the first two stay and the last two go. Sizes are not
        // negative, so once a sum passes the bound, older non-empty rows go too.
        Stmt(l.db,
             "DELETE FROM unchecked WHERE id IN (SELECT id FROM (SELECT id, SUM(length(replay)) OVER "
             "(ORDER BY id DESC) AS kept FROM unchecked) WHERE kept > ?1)")
            .num(1, static_cast<std::int64_t>(totalBytes))
            .step();
        t.commit();
        return true;
    }

    Page top(const std::string& board, Span span, Millis now, long offset, int limit) override {
        Lease l(*this);
        Page p;
        p.total = countIn(l.db, board, span, now);
        // An offset at or past the end skips the page query and answers the total with no entries.
        if (offset < p.total) readPage(l.db, board, span, now, offset, limit, p);
        return p;
    }

    Page around(const std::string& board, Span span, Millis now, const std::string& playerId, int limit) override {
        Lease l(*this);
        Page p;
        p.total = countIn(l.db, board, span, now);
        const auto mine = entryIn(l.db, board, span, now, playerId);
        // The total is already filled in, so a player without a score still learns how many there
        // are.
        if (!mine) return p;
        // Centres the player, then clamps to the board. With 100 scores and a limit of 10, rank 50
        // gives offset 44 (ranks 45 to 54), rank 98 is held at 90 (91 to 100), and rank 2 gives
        // -4, raised to 0. A board shorter than the limit also starts at 0.
        const long offset = std::max<long>(0, std::min<long>(mine->rank - 1 - limit / 2, p.total - limit));
        readPage(l.db, board, span, now, offset, limit, p);
        return p;
    }

    std::optional<Entry> entryOf(const std::string& board, Span span, Millis now,
                                 const std::string& playerId) override {
        Lease l(*this);
        return entryIn(l.db, board, span, now, playerId);
    }

    long count(const std::string& board, Span span, Millis now) override {
        Lease l(*this);
        return countIn(l.db, board, span, now);
    }

    bool healthy() override {
        try {
            // Leasing is inside the try because it may have to open a new connection, and a
            // failure there also means unhealthy.
            Lease l(*this);
            Stmt s(l.db, "SELECT 1");
            return s.step();
        } catch (const StorageError&) {
            return false;
        }
    }

    std::optional<std::string> chainHead(const std::string& board, const std::string& playerId) override {
        Lease l(*this);
        Stmt s(l.db, "SELECT head FROM heads WHERE board = ?1 AND player = ?2");
        s.text(1, board).text(2, playerId);
        if (!s.step()) return std::nullopt;
        return s.col(0);
    }

    bool moveChainHead(const std::string& board, const std::string& playerId,
                       const std::optional<std::string>& expected, const std::string& next) override {
        Lease l(*this);
        // Each branch is a compare-and-set in one statement, so no transaction is needed. With no
        // head expected, the insert is ignored if a row exists; otherwise the update matches only
        // while the stored head equals the expected one. Either way, a lost race leaves 0 changed
        // rows and the result is false.
        if (!expected) {
            Stmt s(l.db, "INSERT OR IGNORE INTO heads (board, player, head) VALUES (?1, ?2, ?3)");
            s.text(1, board).text(2, playerId).text(3, next).step();
        } else {
            Stmt s(l.db, "UPDATE heads SET head = ?4 WHERE board = ?1 AND player = ?2 AND head = ?3");
            s.text(1, board).text(2, playerId).text(3, *expected).text(4, next).step();
        }
        return sqlite3_changes(l.db.db) == 1;
    }

    ReplayClaim claimReplay(const std::string& replayId, const ReplayClaim& c, Millis now) override {
        Lease l(*this);
        // The replay id is the primary key, so the first claim stands and a later one, even by the
        // same player, is ignored. Reading the row back tells the caller whose claim holds and
        // with which level.
        Stmt put(l.db,
                 "INSERT OR IGNORE INTO claims (replay, player, board, reached, at_ms) VALUES (?1, ?2, ?3, ?4, ?5)");
        put.text(1, replayId).text(2, c.playerId).text(3, c.board).num(4, c.reached).num(5, now).step();
        return *claimIn(l.db, replayId);
    }

    std::optional<ReplayClaim> replayClaim(const std::string& replayId) override {
        Lease l(*this);
        return claimIn(l.db, replayId);
    }

    void releaseReplay(const std::string& replayId, const std::string& playerId) override {
        Lease l(*this);
        // The player is part of the condition, so a release cannot remove a claim held by someone
        // else. Releasing a claim that is not there does nothing.
        Stmt s(l.db, "DELETE FROM claims WHERE replay = ?1 AND player = ?2");
        s.text(1, replayId).text(2, playerId).step();
    }

private:
    static std::optional<ReplayClaim> claimIn(Conn& db, const std::string& replayId) {
        Stmt s(db, "SELECT player, board, reached FROM claims WHERE replay = ?1");
        s.text(1, replayId);
        if (!s.step()) return std::nullopt;
        return ReplayClaim{s.col(0), s.col(1), s.n(2)};
    }

    // A connection borrowed for one call; returned to the idle list afterwards.
    struct Lease {
        SqliteStorage& owner;
        std::unique_ptr<Conn> conn;
        // Declared after conn because it refers to the object conn owns; members are initialised
        // in declaration order.
        Conn& db;
        explicit Lease(SqliteStorage& o) : owner(o), conn(o.take()), db(*conn) {}
        ~Lease() {
            // The connection goes back after a failed call too. The list is not trimmed, so the
            // number of open connections settles at the most calls that ever ran at once.
            std::lock_guard lock(owner.mutex_);
            owner.idle_.push_back(std::move(conn));
        }
    };

    std::unique_ptr<Conn> take() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
        }
        // Reached with the mutex released, so a slow open, which may wait for a file lock, does
        // not hold up threads that could use an idle connection.
        auto c = std::make_unique<Conn>();
        c->db = open();
        return c;
    }

    struct Transaction {
        sqlite3* db;
        bool done = false;
        // IMMEDIATE takes the write lock at the start, where the busy timeout can wait for it. A
        // plain BEGIN would take it at the first write, and that step up from reading can fail at
        // once if another connection has written meanwhile.
        explicit Transaction(sqlite3* d) : db(d) { exec(db, "BEGIN IMMEDIATE"); }
        void commit() {
            exec(db, "COMMIT");
            // Set only after COMMIT succeeds; if it throws, the destructor still rolls back.
            done = true;
        }
        ~Transaction() {
            // Calls SQLite directly and ignores the result, because exec() could throw out of a
            // destructor, which ends the process during unwinding.
            if (!done) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    };

    sqlite3* open() {
        sqlite3* db = nullptr;
        // "./" keeps a relative name a file name, never a URI or a special name.
        const std::string name = path_ == ":memory:" || path_.front() == '/' ? path_ : "./" + path_;
        const int rc = sqlite3_open_v2(name.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite usually returns a handle even when opening fails; it carries the message and
            // must still be closed. Without one, the text comes from the code alone.
            std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            throw StorageError("sqlite: cannot open " + path_ + ": " + why);
        }
        sqlite3_busy_timeout(db, 5000);
        try {
            // With write-ahead logging, readers carry on while one connection writes. Synchronous
            // FULL syncs the log at each commit, so an answered write survives a power cut.
            exec(db, "PRAGMA journal_mode=WAL");
            exec(db, "PRAGMA synchronous=FULL");
            exec(db, "PRAGMA foreign_keys=ON");
        } catch (...) {
            // The handle has no owner until the caller stores it in a Conn, so it is closed by
            // hand here.
            sqlite3_close_v2(db);
            throw;
        }
        return db;
    }

    static long countIn(Conn& db, const std::string& board, Span span, Millis now) {
        Stmt s(db, "SELECT n FROM counts WHERE board = ?1 AND span = ?2 AND period = ?3");
        s.text(1, board).num(2, static_cast<int>(span)).num(3, periodStart(span, now));
        // The delete trigger removes a count that reaches 0, so a missing row means an empty
        // period.
        return s.step() ? static_cast<long>(s.n(0)) : 0;
    }

    // A file from before the counts were kept gets them once, counted from its bests; a file another
    // server upgraded meanwhile is left as it is.
    static void addCounts(Conn& db) {
        // The check and the creation share one write lock. Of two servers starting together, the
        // second waits, then finds the table and leaves; kCounts would fail if run twice. Leaving
        // early rolls back a transaction that wrote nothing. The inner block ends the query before
        // the schema changes.
        Transaction t(db.db);
        {
            Stmt has(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'counts'");
            if (has.step()) return;
        }
        exec(db.db, kCounts);
        t.commit();
    }

    static void readPage(Conn& db, const std::string& board, Span span, Millis now, long offset, int limit, Page& p) {
        Stmt s(db, kPage);
        s.text(1, board).num(2, static_cast<int>(span)).num(3, periodStart(span, now)).num(4, limit).num(5, offset);
        // Ranks follow from position: offset 20 makes the first row rank 21. This agrees with
        // entryIn because the page's order and kRankOf break ties alike, so no two players share a
        // rank.
        for (long rank = offset + 1; s.step(); ++rank)
            p.entries.push_back({rank, s.col(0), s.col(1), s.n(2), s.col(3), s.n(4)});
    }

    static std::optional<Entry> entryIn(Conn& db, const std::string& board, Span span, Millis now,
                                        const std::string& playerId) {
        const Millis period = periodStart(span, now);
        Stmt s(db,
               "SELECT b.score, b.tag, b.at_ms, p.name FROM bests b JOIN players p ON p.id = b.player "
               "WHERE b.board = ?1 AND b.span = ?2 AND b.period = ?3 AND b.player = ?4");
        s.text(1, board).num(2, static_cast<int>(span)).num(3, period).text(4, playerId);
        if (!s.step()) return std::nullopt;
        Entry e{0, playerId, s.col(3), s.n(0), s.col(1), s.n(2)};
        // Counts the entries ahead and adds one. For a score of 500 reached at 2000, against 700,
        // 500 at 1000 and 500 at 3000, the three counts are 1, 1 and 0, so the rank is 3. A query
        // of bare counts yields a row even on an empty board, so step()'s result is not needed.
        Stmt r(db, kRankOf);
        r.text(1, board).num(2, static_cast<int>(span)).num(3, period).num(4, e.score).text(5, playerId);
        r.num(6, e.atMs).step();
        e.rank = static_cast<long>(r.n(0)) + 1;
        return e;
    }

    // Past days and weeks are never read again; they go at most once a minute.
    void pruneOldPeriods(Conn& db, Millis now) {
        const Millis minute = now / 60000;
        // The exchange lets one thread through for each new minute: at 120500 ms the minute is 2,
        // the first caller swaps it in and prunes, and later callers read back 2 and return. The
        // starting value of -1 lets the first submission prune.
        if (lastPrune_.exchange(minute) == minute) return;
        // All-time rows match neither half. The deletes fire the trigger that lowers counts, so
        // the old periods' counts disappear with their rows.
        Stmt s(db, "DELETE FROM bests WHERE (span = ?1 AND period < ?2) OR (span = ?3 AND period < ?4)");
        s.num(1, static_cast<int>(Span::Daily)).num(2, periodStart(Span::Daily, now));
        s.num(3, static_cast<int>(Span::Weekly)).num(4, periodStart(Span::Weekly, now)).step();
    }

    std::string path_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Conn>> idle_;
    std::atomic<Millis> lastPrune_{-1};
};

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path) {
    // Every request thread opens its own connection: they must all reach the same file.
    if (path.empty() || path == ":memory:") throw StorageError("sqlite: give a database file");
    // The constructor opens the file and prepares its tables, so a fault is thrown from here. The
    // check above also guarantees the non-empty path whose first character open() looks at.
    return std::make_unique<SqliteStorage>(path);
}

}  // namespace salvo::server
