// Checks as jobs on a Redis Stream, on a real three-node Redis Cluster: two front servers queue,
// three checkers take, one of them dies holding a job, and every job still gets exactly one outcome.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "check_queue_redis.h"
#include "real_parts.h"

namespace salvo::testing {
namespace {

using namespace std::chrono_literals;
using server::RedisCheckQueue;

class CheckQueueRedis : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("redis-server")) GTEST_SKIP() << "redis-server is not installed";
        cluster_ = std::make_unique<RedisCluster>(dir_ / "nodes");
    }
    std::unique_ptr<server::RedisClient> client(int node) {
        return std::make_unique<server::RedisClient>(cluster_->node(node).address());
    }

    TempDir dir_{"salvo-check-queue"};
    std::unique_ptr<RedisCluster> cluster_;
};

TEST_F(CheckQueueRedis, AKilledCheckerLosesNoJobAndNoJobIsDoneTwice) {
    server::RedisCheckQueueLimits limits;
    limits.perAccount = 2;
    limits.claimAfter = 300ms;
    auto frontA = client(0), frontB = client(1);
    RedisCheckQueue queueA(*frontA, limits), queueB(*frontB, limits);

    // The checker that dies takes the first job before anyone else runs, and never finishes it.
    std::map<std::string, std::string> queued;  // id -> payload
    constexpr int kAccounts = 6;
    for (int i = 0; i < kAccounts; ++i) {
        RedisCheckQueue& q = i % 2 ? queueB : queueA;
        const std::string account = "player" + std::to_string(i);
        for (int n = 0; n < 2; ++n) {
            const std::string payload = account + "/" + std::to_string(n);
            const auto a = q.enqueue(account, payload);
            ASSERT_EQ(a.refusal, RedisCheckQueue::Refusal::None);
            queued[a.id] = payload;
        }
        EXPECT_EQ(q.enqueue(account, "one too many").refusal, RedisCheckQueue::Refusal::AccountFull);
    }
    auto deadClient = client(2);
    RedisCheckQueue dead(*deadClient, limits);
    const auto abandoned = dead.take("checker-dead", 200ms);
    ASSERT_TRUE(abandoned);
    deadClient.reset();

    std::mutex mutex;
    std::map<std::string, int> checked, kept;  // id -> times played, times its outcome was the one kept
    std::atomic<bool> stop{false};
    std::atomic<long> reclaimedDeliveries{0};
    std::vector<std::thread> checkers;
    for (int c = 0; c < 2; ++c)
        checkers.emplace_back([&, c] {
            auto redis = client(c + 1);
            RedisCheckQueue q(*redis, limits);
            const auto until = std::chrono::steady_clock::now() + 20s;
            while (!stop && std::chrono::steady_clock::now() < until) {
                auto job = q.take("checker-" + std::to_string(c), 100ms);
                if (!job || q.done(*job)) continue;
                std::lock_guard lock(mutex);
                if (job->id == abandoned->id) reclaimedDeliveries = job->deliveries;
                ++checked[job->id];
                if (q.finish(*job, "checked " + job->payload)) ++kept[job->id];
            }
        });
    const bool allDone = waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return kept.size() == queued.size();
        },
        15s);
    stop = true;
    for (auto& t : checkers) t.join();
    ASSERT_TRUE(allDone) << kept.size() << " of " << queued.size() << " jobs done";

    EXPECT_EQ(checked.count(abandoned->id), 1u) << "the dead checker's job was claimed by another";
    EXPECT_EQ(reclaimedDeliveries, 2) << "its checkers say how often it was taken";
    for (const auto& [id, payload] : queued) {
        EXPECT_EQ(checked[id], 1) << payload;
        EXPECT_EQ(kept[id], 1) << payload;
        // Either front server answers the poll, whichever queued it.
        EXPECT_EQ(queueA.outcome(id).value_or(""), "checked " + payload);
        EXPECT_EQ(queueB.outcome(id).value_or(""), "checked " + payload);
    }
    EXPECT_EQ(queueA.inFlight(), 0u);
    EXPECT_EQ(queueB.inFlight("player0"), 0u) << "a finished job frees its account's turn";
    EXPECT_EQ(queueA.enqueue("player0", "again").refusal, RedisCheckQueue::Refusal::None);
}

TEST_F(CheckQueueRedis, AHeldJobStaysAndAnOutcomeIsKeptOnce) {
    server::RedisCheckQueueLimits limits;
    limits.capacity = 2;
    limits.claimAfter = 300ms;
    auto redis = client(0);
    RedisCheckQueue q(*redis, limits);
    const auto first = q.enqueue("a", "1");
    ASSERT_EQ(q.enqueue("b", "2").refusal, RedisCheckQueue::Refusal::None);
    EXPECT_EQ(q.enqueue("c", "3").refusal, RedisCheckQueue::Refusal::Full);
    EXPECT_FALSE(q.outcome(first.id)) << "no outcome before a checker gave one";
    EXPECT_EQ(q.owner(first.id).value_or(""), "a");

    const auto job = q.take("checker", 100ms);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->id, first.id);
    EXPECT_EQ(job->payload, "1");
    // A checker still playing it keeps it past claimAfter.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(q.hold(*job, "checker"));
    std::this_thread::sleep_for(200ms);
    const auto other = q.take("other", 50ms);
    ASSERT_TRUE(other);
    EXPECT_NE(other->id, first.id);
    EXPECT_TRUE(q.finish(*job, "first"));
    EXPECT_FALSE(q.hold(*job, "checker"));
    // A checker that took it too (its holder seemed dead) changes neither the outcome nor the counts.
    EXPECT_FALSE(q.finish(*job, "second"));
    EXPECT_TRUE(q.done(*job));
    EXPECT_FALSE(q.owner(first.id));
    EXPECT_EQ(q.outcome(first.id).value_or(""), "first");
    EXPECT_EQ(q.inFlight(), 1u);
    EXPECT_EQ(q.enqueue("c", "3").refusal, RedisCheckQueue::Refusal::None);
    EXPECT_TRUE(q.finish(*other, "b's"));
}

}  // namespace
}  // namespace salvo::testing
