#pragma once
// Checks as jobs on a Redis Stream read by a consumer group, so any number of front servers hand
// them to any number of checker processes on other machines. A job a checker took but never
// acknowledged (the checker died) is claimed again by another after `claimAfter`. Its outcome is
// kept under the check's id for a while, where every front server can answer a poll from it; the
// first outcome written is the one kept, so a job done twice still has one answer.
//
// Every key shares one hash tag: on a Redis Cluster the stream, its group, the counts and the
// outcomes live on one slot, and each step is one script on one node.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "redis_client.h"

namespace salvo::server {

struct RedisCheckQueueLimits {
    std::size_t perAccount = 4;                     ///< one account's jobs queued or being checked
    std::size_t capacity = 1024;                    ///< jobs queued or being checked, all accounts together
    std::chrono::milliseconds claimAfter{10000};    ///< a job unacknowledged this long is taken from its checker
    std::chrono::milliseconds keepOutcome{120000};  ///< an outcome stays this long for its pollers
};

class RedisCheckQueue {
public:
    /// `name` tells queues apart on one Redis (tests); the deployment keeps the default.
    RedisCheckQueue(RedisClient& redis, RedisCheckQueueLimits limits = {}, std::string name = "salvo");

    enum class Refusal { None, Full, AccountFull };
    struct Admission {
        Refusal refusal = Refusal::None;
        std::string id;  ///< the check's id when queued: 32 hex digits
    };
    /// Queues a job for `account`; `payload` is all a checker needs to do it. Throws StorageError.
    Admission enqueue(const std::string& account, const std::string& payload);

    struct Job {
        std::string entry;  ///< the stream entry, for finish()
        std::string id, account, payload;
        long deliveries = 1;  ///< how many checkers took it, this one included
    };
    /// The next job for `consumer` (unique per checker): one another checker left unacknowledged
    /// past `claimAfter` first, else a new one, waiting at most `wait` (well under a second).
    std::optional<Job> take(const std::string& consumer, std::chrono::milliseconds wait);
    /// Tells the others `consumer` still plays `job`, so it is not taken from it; call it well within
    /// `claimAfter` while a check runs. False once it is acknowledged (another checker finished it).
    bool hold(const Job& job, const std::string& consumer);
    /// Keeps the job's outcome (unless one was kept already) and acknowledges it. Safe to repeat.
    /// True when this call's outcome is the one kept.
    bool finish(const Job& job, const std::string& outcome);
    /// Whether `job` already has an outcome (a claimed job whose checker died after keeping it).
    bool done(const Job& job);

    /// The kept outcome of a check, if any yet.
    std::optional<std::string> outcome(const std::string& id);
    /// The account of a check queued or being checked; none once it has its outcome.
    std::optional<std::string> owner(const std::string& id);
    /// Jobs queued or being checked, and those of one account.
    std::size_t inFlight();
    std::size_t inFlight(const std::string& account);

private:
    std::string key(const std::string& part) const { return tag_ + ":" + part; }
    RedisReply script(const char* body, const std::vector<std::string>& keys, const std::vector<std::string>& args,
                      bool idempotent);
    std::optional<Job> firstJob(const redisReply* entries);

    RedisClient& redis_;
    RedisCheckQueueLimits limits_;
    std::string tag_;  ///< "{name-checks}"
    std::string stream_, group_ = "checkers";
};

}  // namespace salvo::server
