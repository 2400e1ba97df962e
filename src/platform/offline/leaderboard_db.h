#pragma once
// The offline leaderboards' file: every kept score with its holder and timestamp, in SQLite.
// Bound parameters only. A file that is not a readable database is moved aside and replaced.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace salvo {

class Log;

struct StoredScore {
    std::string playerId, playerName;
    std::int64_t score = 0;
    std::string tag;
    std::int64_t atMillis = 0;
};

class LeaderboardDb {
public:
    /// Opens (or creates) the database at `path` (":memory:" for one that lasts as long as the
    /// object). Faults are logged; when no file can be used the scores live in memory only.
    LeaderboardDb(const std::string& path, Log& log);
    ~LeaderboardDb();
    LeaderboardDb(const LeaderboardDb&) = delete;
    LeaderboardDb& operator=(const LeaderboardDb&) = delete;

    /// Keeps a score. Scores of the same holder it makes useless for every time span (lower and
    /// no newer) are dropped with it, in one transaction. A file locked by another program keeps the
    /// score waiting in memory (shown with the others) until a later add() or retry() writes it.
    /// False when the write failed otherwise.
    bool add(const std::string& board, const StoredScore& s);
    /// Writes the scores that wait for a lock to go; true when none waits any more.
    bool retry();
    std::size_t waiting() const { return waiting_.size(); }
    /// The scores of `board` submitted at or after `sinceMillis`, oldest first.
    std::vector<StoredScore> scores(const std::string& board, std::int64_t sinceMillis) const;
    /// Text of the last fault, for failure messages.
    const std::string& lastError() const { return error_; }

private:
    bool write(const std::string& board, const StoredScore& s);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::deque<std::pair<std::string, StoredScore>> waiting_;
    mutable std::string error_;
    bool busy_ = false;  // the last write found the file locked
};

}  // namespace salvo
