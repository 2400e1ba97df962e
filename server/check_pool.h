#pragma once
// Replays are played on a fixed number of worker threads; at most `capacity` wait for one. A full
// queue refuses at once, so a burst of submissions cannot pile up memory or requests.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace salvo::server {

/// What playing a replay with this build's game code showed.
struct CheckVerdict {
    enum class Outcome { Reproduced, Diverged, ForeignBuild, Damaged };
    Outcome outcome = Outcome::Damaged;
    std::int64_t finalLevel = 0;  ///< the level the replayed game reached (Reproduced only)
    std::int64_t bestLevel = 0;   ///< the highest it stood on on the way (a game over falls back)
    std::string buildId;          ///< the build that recorded the replay
    std::string detail;           ///< why it diverged or is damaged, for the answer
    /// Where the run sits in its game's chain (see chain_rule.h).
    bool newGame = false;
    std::uint64_t startHead = 0, endHead = 0;
    long steps = 0;
    std::string account;      ///< the account it was recorded under; empty when recorded offline
    std::string notRankable;  ///< why it is no game of the board (another scene, altered settings)
};
const char* outcomeName(CheckVerdict::Outcome outcome);

/// Plays a replay headless; must be safe to call from several threads at once.
using ReplayChecker = std::function<CheckVerdict(std::string_view replay)>;

class CheckPool {
public:
    CheckPool(ReplayChecker checker, int workers, std::size_t capacity);
    ~CheckPool();  ///< finishes every queued check, then stops
    CheckPool(const CheckPool&) = delete;
    CheckPool& operator=(const CheckPool&) = delete;

    /// The verdict to come, or none when the queue is full or the pool is stopping.
    std::optional<std::future<CheckVerdict>> submit(std::string replay);
    /// Refuses new checks and waits until every accepted one is done.
    void drain();

    std::size_t waiting() const;
    std::size_t running() const;
    std::size_t capacity() const { return capacity_; }
    int workers() const { return static_cast<int>(threads_.size()); }

private:
    struct Job {
        std::string replay;
        std::promise<CheckVerdict> verdict;
    };
    void work();

    ReplayChecker checker_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace salvo::server
