#pragma once
// Replays are played in the background on a fixed number of worker threads, so a submission never
// holds a request thread while it waits. Checks queue per account and take turns: an account has at
// most one check running and an address a few, so one player's flood delays only that player. The
// submitter learns the outcome by polling; a waiting check nobody polls any more is cancelled.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace salvo::server {

/// What playing a replay with this build's game code showed.
struct CheckVerdict {
    enum class Outcome { Reproduced, Diverged, ForeignBuild, Damaged, Cancelled };
    Outcome outcome = Outcome::Damaged;
    std::int64_t finalLevel = 0;  ///< the level the replayed game reached (Reproduced only)
    std::int64_t bestLevel = 0;   ///< the highest it stood on on the way (a game over falls back)
    std::string buildId;          ///< the build that recorded the replay
    std::string detail;           ///< why it diverged or is damaged, for the answer
    /// Where the run sits in its game's chain (see chain_rule.h).
    bool newGame = false;
    std::uint64_t startHead = 0, endHead = 0;
    long steps = 0;
    std::uint32_t seed = 0;   ///< the seed the run's random stream starts from
    std::string account;      ///< the account it was recorded under; empty when recorded offline
    std::string notRankable;  ///< why it is no game of the board (another scene, altered settings)
};
const char* outcomeName(CheckVerdict::Outcome outcome);

/// Plays a replay headless; must be safe to call from several threads at once.
using ReplayChecker = std::function<CheckVerdict(std::string_view replay)>;

/// The answer a finished check gives its poller: an HTTP status and its JSON body.
struct CheckAnswer {
    int status = 0;
    std::string body;
};

/// One submission: whose it is, and what turns its verdict (Cancelled when the pool stops) into
/// the answer. `finish` runs on a worker thread, or on the thread that stops the pool.
struct CheckRequest {
    std::string account, address, replay;
    std::function<CheckAnswer(const CheckVerdict&, std::string_view replay)> finish;
};

struct CheckLimits {
    std::size_t capacity = 64;                      ///< checks waiting, all accounts together
    std::size_t waitingPerAccount = 4;              ///< checks one account may have waiting
    std::size_t waitingPerAddress = 16;             ///< checks one address may have waiting
    std::size_t runningPerAddress = 2;              ///< checks of one address played at once
    std::chrono::milliseconds abandonAfter{15000};  ///< a waiting check unpolled this long is dropped
    std::chrono::milliseconds keepAnswer{120000};   ///< a finished check's answer stays this long
};

class CheckPool {
public:
    CheckPool(ReplayChecker checker, int workers, CheckLimits limits = {});
    ~CheckPool();  ///< stops, then waits for the checks being played
    CheckPool(const CheckPool&) = delete;
    CheckPool& operator=(const CheckPool&) = delete;

    enum class Refusal { None, Full, AccountFull, AddressFull, Stopping };
    struct Admission {
        Refusal refusal = Refusal::None;
        std::string id;  ///< the check's id when taken: 32 hex digits
    };
    Admission submit(CheckRequest request);

    struct Status {
        enum State { Unknown, Waiting, Running, Done } state = Unknown;
        std::size_t ahead = 0;  ///< the account's own checks to be played before this one
        CheckAnswer answer;     ///< Done only
    };
    /// Where the account's check stands; polling keeps a waiting check from being dropped. Another
    /// account's check, or one whose answer has expired, is Unknown.
    Status poll(const std::string& id, const std::string& account);

    /// Refuses new checks and cancels the waiting ones (their pollers learn it); the running ones go on.
    void stop();
    /// Waits until no check is being played, at most `timeout`; false when some still are.
    bool waitIdle(std::chrono::milliseconds timeout);

    std::size_t waiting() const;
    std::size_t running() const;
    std::size_t capacity() const { return limits_.capacity; }
    int workers() const { return static_cast<int>(threads_.size()); }

private:
    using Clock = std::chrono::steady_clock;
    struct Job;
    void work();
    std::shared_ptr<Job> pickLocked();
    /// Drops expired answers and unpolled waiting checks; returns the dropped checks to finish.
    std::vector<std::shared_ptr<Job>> sweepLocked(Clock::time_point now);
    void unqueueLocked(const std::shared_ptr<Job>& job);
    void chargeLocked(const std::string& account, double seconds, Clock::time_point now);
    void cancel(const std::vector<std::shared_ptr<Job>>& jobs);

    ReplayChecker checker_;
    CheckLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::unordered_map<std::string, std::shared_ptr<Job>> jobs_;      ///< by id: waiting, running and answered
    std::map<std::string, std::deque<std::shared_ptr<Job>>> queues_;  ///< waiting, by account
    std::deque<std::string> turns_;                                   ///< accounts with waiting checks, next turn first
    std::map<std::string, std::size_t> waitingByAddress_, runningByAddress_;
    std::map<std::string, bool> runningAccounts_;
    /// Seconds of checking each account has had lately (halved every minute): the lightest goes first.
    std::map<std::string, double> usage_;
    Clock::time_point usageDecayed_ = Clock::now();
    std::size_t waiting_ = 0, running_ = 0;
    bool stopping_ = false;
    Clock::time_point lastSweep_;
    std::vector<std::thread> threads_;
};

}  // namespace salvo::server
