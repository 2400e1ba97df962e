/*
 * Moves each check from Waiting through Running to Done behind one mutex. A submitted check enters
 * jobs_, its account's queue and the waiting counts together; a worker picks it, plays it with the
 * mutex released and stores the answer, which poll() hands out until a sweep erases it. Checks
 * left unpolled too long, or still waiting when stop() runs, are never played: they leave the
 * queue under the mutex and cancel() answers them. Methods ending in Locked need the mutex held,
 * while cancel() takes it itself and must be called without it.
 */
#include "check_pool.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "accounts.h"

namespace salvo::server {

const char* outcomeName(CheckVerdict::Outcome outcome) {
    switch (outcome) {
        case CheckVerdict::Outcome::Reproduced: return "reproduced";
        case CheckVerdict::Outcome::Diverged: return "diverged";
        case CheckVerdict::Outcome::ForeignBuild: return "foreign_build";
        case CheckVerdict::Outcome::Cancelled: return "cancelled";
        case CheckVerdict::Outcome::Damaged: break;
    }
    return "damaged";
}

// One check, shared by jobs_ and, while it waits, its account's queue. It stays in jobs_ after it
// is answered, so that its poller can still fetch the answer.
struct CheckPool::Job {
    std::string id;
    CheckRequest request;
    Status::State state = Status::Waiting;
    CheckAnswer answer;
    // `polled` starts at submission, so a new check has the full abandonAfter before its first
    // poll; `answered` means something only once the state is Done.
    Clock::time_point polled, answered;
};

namespace {

// A missing finish, or one that throws a std::exception, becomes a 500 answer, so the check still
// reaches Done.
CheckAnswer finishOf(const CheckRequest& r, const CheckVerdict& v) {
    try {
        if (r.finish) return r.finish(v, r.replay);
    } catch (const std::exception&) {}
    return {500, R"({"error":"internal_error","message":"the check could not be finished"})"};
}

}  // namespace

CheckPool::CheckPool(ReplayChecker checker, int workers, CheckLimits limits)
    : checker_(std::move(checker)), limits_(limits) {
    for (int i = 0; i < std::max(1, workers); ++i) threads_.emplace_back([this] { work(); });
}

CheckPool::~CheckPool() {
    stop();
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

CheckPool::Admission CheckPool::submit(CheckRequest request) {
    std::vector<std::shared_ptr<Job>> dropped;
    Admission out;
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        dropped = sweepLocked(now);
        // The lookups here and below create empty entries; a refusal has to remove them again, or
        // the maps would grow with each refused account or address.
        auto& mine = queues_[request.account];
        if (stopping_)
            out.refusal = Refusal::Stopping;
        else if (mine.size() >= limits_.waitingPerAccount)
            out.refusal = Refusal::AccountFull;
        else if (waitingByAddress_[request.address] >= limits_.waitingPerAddress)
            out.refusal = Refusal::AddressFull;
        else if (waiting_ >= limits_.capacity)
            out.refusal = Refusal::Full;
        if (out.refusal != Refusal::None) {
            if (mine.empty()) queues_.erase(request.account);
            if (waitingByAddress_[request.address] == 0) waitingByAddress_.erase(request.address);
        } else {
            auto job = std::make_shared<Job>();
            job->id = randomHex(16);
            job->polled = now;
            // Only an account with nothing waiting joins turns_, which keeps each account in it at
            // most once however many checks it queues.
            if (mine.empty()) turns_.push_back(request.account);
            ++waitingByAddress_[request.address];
            ++waiting_;
            // The move comes after the last use of the request's account and address, which it
            // empties.
            job->request = std::move(request);
            mine.push_back(job);
            jobs_[job->id] = job;
            out.id = job->id;
        }
    }
    cancel(dropped);
    if (out.refusal == Refusal::None) wake_.notify_one();
    return out;
}

CheckPool::Status CheckPool::poll(const std::string& id, const std::string& account) {
    std::vector<std::shared_ptr<Job>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped = sweepLocked(Clock::now());
    }
    // cancel() locks the mutex for itself, so it runs between two separate locked sections. The
    // sweep may have dropped the very check asked about, which then reads as Done with its
    // cancelled answer.
    cancel(dropped);
    std::lock_guard lock(mutex_);
    Status s;
    const auto it = jobs_.find(id);
    if (it == jobs_.end() || it->second->request.account != account) return s;
    Job& job = *it->second;
    job.polled = Clock::now();
    s.state = job.state;
    if (job.state == Status::Done) s.answer = job.answer;
    if (job.state == Status::Waiting) {
        const auto& mine = queues_[account];
        // The position in the account's queue: the third check waiting has 2 ahead. One already
        // being played has left the queue and is not counted.
        s.ahead = static_cast<std::size_t>(
            std::find_if(mine.begin(), mine.end(), [&](const auto& j) { return j.get() == &job; }) - mine.begin());
    }
    return s;
}

void CheckPool::stop() {
    std::vector<std::shared_ptr<Job>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& [account, queue] : queues_)
            for (auto& job : queue) dropped.push_back(job);
        // A second loop, because unqueueLocked() erases emptied queues and would invalidate the
        // iteration above.
        for (auto& job : dropped) unqueueLocked(job);
    }
    cancel(dropped);
    wake_.notify_all();
}

bool CheckPool::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return running_ == 0 && (stopping_ || waiting_ == 0); });
}

std::size_t CheckPool::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

std::size_t CheckPool::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

// Takes a waiting check out of the queue, wherever it stands, and out of the counts. The caller
// must then pass it to cancel(), or it stays Running without an answer. It is not added to
// running_.
void CheckPool::unqueueLocked(const std::shared_ptr<Job>& job) {
    const std::string& account = job->request.account;
    auto& mine = queues_[account];
    std::erase(mine, job);
    if (mine.empty()) {
        queues_.erase(account);
        std::erase(turns_, account);
    }
    if (--waitingByAddress_[job->request.address] == 0) waitingByAddress_.erase(job->request.address);
    --waiting_;
    job->state = Status::Running;  // until cancel() has its answer
}

void CheckPool::cancel(const std::vector<std::shared_ptr<Job>>& jobs) {
    // Outside the lock: finish may write to the storage or take a limiter's lock.
    CheckVerdict v;
    v.outcome = CheckVerdict::Outcome::Cancelled;
    for (const auto& job : jobs) {
        CheckAnswer a = finishOf(job->request, v);
        std::lock_guard lock(mutex_);
        job->answer = std::move(a);
        job->state = Status::Done;
        job->answered = Clock::now();
        job->request.replay = {};
    }
}

// Dropped checks stay in jobs_, so their pollers get the cancelled answer for keepAnswer like any
// other.
std::vector<std::shared_ptr<CheckPool::Job>> CheckPool::sweepLocked(Clock::time_point now) {
    std::vector<std::shared_ptr<Job>> dropped;
    if (now - lastSweep_ < std::chrono::milliseconds(50)) return dropped;  // polls come often; sweeps need not
    lastSweep_ = now;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        Job& job = *it->second;
        if (job.state == Status::Done && now - job.answered > limits_.keepAnswer) {
            it = jobs_.erase(it);
            continue;
        }
        if (job.state == Status::Waiting && now - job.polled > limits_.abandonAfter) dropped.push_back(it->second);
        ++it;
    }
    for (auto& job : dropped) unqueueLocked(job);
    return dropped;
}

std::shared_ptr<CheckPool::Job> CheckPool::pickLocked() {
    // The account with the least checking lately goes first (ties: the longest waiting). One whose
    // checks cost more than a second lately takes a worker only while another stays free for
    // everyone else, so a flood of long replays never holds every worker.
    constexpr double kHeavySeconds = 1;
    auto best = turns_.end();
    double bestUsage = 0;
    for (auto it = turns_.begin(); it != turns_.end(); ++it) {
        if (runningAccounts_.contains(*it)) continue;
        // An account in turns_ has a non-empty queue, so front() is valid. Only this first check's
        // address is tested: if it is at its limit, the account's later checks wait too.
        const auto& job = queues_[*it].front();
        if (runningByAddress_[job->request.address] >= limits_.runningPerAddress) continue;
        const auto u = usage_.find(*it);
        const double used = u == usage_.end() ? 0 : u->second;
        // With 4 workers, a heavy account is still taken while 2 checks run (3 < 4) but passed
        // over while 3 do.
        if (used > kHeavySeconds && running_ + 1 >= threads_.size()) continue;
        if (best == turns_.end() || used < bestUsage) {
            best = it;
            bestUsage = used;
        }
    }
    if (best == turns_.end()) return nullptr;
    // A copy, since erasing `best` destroys the string it points to.
    const std::string account = *best;
    auto& mine = queues_[account];
    std::shared_ptr<Job> job = mine.front();
    const std::string& address = job->request.address;
    turns_.erase(best);
    mine.pop_front();
    if (mine.empty())
        queues_.erase(account);
    else
        turns_.push_back(account);  // its next check waits for every other account's turn
    if (--waitingByAddress_[address] == 0) waitingByAddress_.erase(address);
    --waiting_;
    ++runningByAddress_[address];
    runningAccounts_[account] = true;
    ++running_;
    job->state = Status::Running;
    return job;
}

void CheckPool::chargeLocked(const std::string& account, double seconds, Clock::time_point now) {
    const double minutes = std::chrono::duration<double>(now - usageDecayed_).count() / 60;
    if (minutes > 1) {
        // Halves per minute elapsed: after 2 minutes keep is 0.25, so 4 seconds count as 1. Within
        // the first minute nothing decays and the elapsed time keeps adding up.
        const double keep = std::pow(0.5, minutes);
        for (auto it = usage_.begin(); it != usage_.end();) {
            it->second *= keep;
            it = it->second < 0.01 ? usage_.erase(it) : std::next(it);
        }
        usageDecayed_ = now;
    }
    usage_[account] += seconds;
}

void CheckPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        auto dropped = sweepLocked(Clock::now());
        if (!dropped.empty()) {
            lock.unlock();
            cancel(dropped);
            lock.lock();
            // The queues may have changed while the mutex was released, so start over.
            continue;
        }
        std::shared_ptr<Job> job = pickLocked();
        if (!job) {
            // Workers leave only when nothing waits, which lets the destructor join them after
            // stop().
            if (stopping_ && waiting_ == 0) return;
            // Woken by a new check or a finished one; the timeout lets unpolled checks be swept.
            wake_.wait_for(lock, std::chrono::seconds(1));
            continue;
        }
        // Playing can take long, so it runs unlocked; sweeps and stop() drop only Waiting checks
        // and leave this one alone.
        lock.unlock();
        CheckVerdict verdict;
        const auto started = Clock::now();
        try {
            verdict = checker_(job->request.replay);
        } catch (const std::exception& e) {
            verdict.outcome = CheckVerdict::Outcome::Damaged;
            verdict.detail = e.what();
        }
        CheckAnswer answer = finishOf(job->request, verdict);
        lock.lock();
        // The charge covers finish as well as the play, and is made before the account is freed
        // for its next pick.
        chargeLocked(job->request.account, std::chrono::duration<double>(Clock::now() - started).count(), Clock::now());
        job->answer = std::move(answer);
        job->state = Status::Done;
        job->answered = Clock::now();
        // The answer may be kept for minutes; the replay is no longer needed, so its memory is
        // given back now.
        job->request.replay = {};
        job->request.replay.shrink_to_fit();
        const std::string& address = job->request.address;
        if (--runningByAddress_[address] == 0) runningByAddress_.erase(address);
        runningAccounts_.erase(job->request.account);
        --running_;
        wake_.notify_all();  // the account's next check, or another address's, may go now
        idle_.notify_all();
    }
}

}  // namespace salvo::server
