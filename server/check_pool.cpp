/*
 * Runs replay checks on worker threads that take jobs from one bounded queue, first in, first out.
 * submit queues a replay and returns a future, which a worker fulfils once the checker has run.
 * One mutex guards the queue, the running count and the stop flag; wake_ signals work or stopping,
 * idle_ signals that nothing is left.
 */
#include "check_pool.h"

#include <exception>

namespace salvo::server {

const char* outcomeName(CheckVerdict::Outcome outcome) {
    switch (outcome) {
        case CheckVerdict::Outcome::Reproduced: return "reproduced";
        case CheckVerdict::Outcome::Diverged: return "diverged";
        case CheckVerdict::Outcome::ForeignBuild: return "foreign_build";
        case CheckVerdict::Outcome::Damaged: break;
    }
    return "damaged";
}

CheckPool::CheckPool(ReplayChecker checker, int workers, std::size_t capacity)
    : checker_(std::move(checker)), capacity_(capacity) {
    for (int i = 0; i < std::max(1, workers); ++i) threads_.emplace_back([this] { work(); });
}

CheckPool::~CheckPool() {
    drain();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

std::optional<std::future<CheckVerdict>> CheckPool::submit(std::string replay) {
    std::lock_guard lock(mutex_);
    // Only waiting jobs count towards the capacity; those already being played do not.
    if (stopping_ || jobs_.size() >= capacity_) return std::nullopt;
    jobs_.push_back({std::move(replay), {}});
    auto future = jobs_.back().verdict.get_future();
    wake_.notify_one();
    return future;
}

void CheckPool::drain() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

std::size_t CheckPool::waiting() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

std::size_t CheckPool::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void CheckPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        // Reached with an empty queue only when stopping, so queued jobs are still played after
        // drain begins.
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        // The lock is released while the replay plays, so other workers and submit can go on.
        lock.unlock();
        CheckVerdict verdict;
        try {
            verdict = checker_(job.replay);
        } catch (const std::exception& e) {
            verdict.outcome = CheckVerdict::Outcome::Damaged;
            verdict.detail = e.what();
        }
        // The verdict is set before running_ drops, so when drain returns every accepted future is
        // ready.
        job.verdict.set_value(std::move(verdict));
        lock.lock();
        --running_;
        if (jobs_.empty() && running_ == 0) idle_.notify_all();
    }
}

}  // namespace salvo::server
