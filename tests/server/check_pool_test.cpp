// The background replay checkers: fair turns per account and address, refusals, cancelling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "check_pool.h"

namespace salvo::server {
namespace {

using namespace std::chrono_literals;

// Builds the verdict a successful check returns; Gate passes the replay's length as the level, so
// checking "a0" gives a final level of 2.
CheckVerdict reproduced(std::int64_t level) {
    CheckVerdict v;
    v.outcome = CheckVerdict::Outcome::Reproduced;
    v.finalLevel = level;
    v.buildId = "b";
    return v;
}

// A checker whose checks run until released, noting the order they started in.
struct Gate {
    // Guards started, which worker threads append to while the test thread reads it; the flag and
    // the counters are atomic, so a held check can wait on open without the lock.
    std::mutex mutex;
    std::vector<std::string> started;
    std::atomic<bool> open{false};
    std::atomic<int> running{0}, peak{0};

    // The returned checker keeps a pointer to this Gate, so the Gate has to outlive the pool. Each
    // test declares it before the pool, which makes it the later of the two to be destroyed. No
    // check returns until open is set, so a test sets it before expecting a verdict from the gate.
    ReplayChecker checker() {
        return [this](std::string_view replay) {
            {
                // The lock covers only the append. Holding it through the wait below would block
                // order() and the start of every other check.
                std::lock_guard lock(mutex);
                started.emplace_back(replay);
            }
            const int now = ++running;
            // Raises peak to now without a lock. A failed exchange reloads seen, so with now at 2
            // and peak at 1 the loop stores 2, but if another thread has stored 3 meanwhile it
            // stops and leaves the 3.
            for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {}
            while (!open) std::this_thread::sleep_for(1ms);
            --running;
            return reproduced(static_cast<std::int64_t>(replay.size()));
        };
    }
    std::vector<std::string> order() {
        std::lock_guard lock(mutex);
        return started;
    }
};

// The answer function turns a cancelled verdict into status 503 and any other into 200, with the
// outcome's name as the body, so a test can tell from the answer alone how a check ended.
CheckRequest request(const std::string& account, const std::string& address, const std::string& replay) {
    return {account, address, replay, [](const CheckVerdict& v, std::string_view) {
                return CheckAnswer{v.outcome == CheckVerdict::Outcome::Cancelled ? 503 : 200, outcomeName(v.outcome)};
            }};
}

// Polls until the check has its answer, at most 5 s.
CheckPool::Status settled(CheckPool& pool, const std::string& id, const std::string& account) {
    // On a timeout the last status is returned as it is, so a stuck check fails the caller's
    // expectation instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    CheckPool::Status s = pool.poll(id, account);
    while (s.state != CheckPool::Status::Done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        s = pool.poll(id, account);
    }
    return s;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Evaluated once more after the loop, so a condition that comes true during the last sleep
    // still counts.
    return condition();
}

TEST(CheckPool, AFloodingAccountDelaysOnlyItself) {
    Gate gate;
    CheckPool pool(gate.checker(), /*workers=*/2);
    std::vector<std::string> flood;
    for (int i = 0; i < 4; ++i) flood.push_back(pool.submit(request("a", "1.1.1.1", "a" + std::to_string(i))).id);
    // The flood must already occupy a worker before the other account submits; otherwise the start
    // order checked below would not be settled.
    ASSERT_TRUE(eventually([&] { return pool.running() == 1; }));
    const std::string honest = pool.submit(request("h", "2.2.2.2", "h")).id;
    ASSERT_TRUE(eventually([&] { return pool.running() == 2; }));
    EXPECT_EQ(gate.order(), (std::vector<std::string>{"a0", "h"}))
        << "a second worker free: the other account goes first, not the flood's next check";
    // Only waiting checks count: a1 and a2 are before a3, while a0 and h are already running.
    EXPECT_EQ(pool.poll(flood[3], "a").ahead, 2u);
    // The gate stays open from here on, so the checks still waiting pass straight through when
    // their turn comes.
    gate.open = true;
    EXPECT_EQ(settled(pool, honest, "h").answer.status, 200);
    for (const auto& id : flood) EXPECT_EQ(settled(pool, id, "a").answer.body, "reproduced");
    EXPECT_EQ(gate.peak.load(), 2) << "one check of the flood at a time beside the honest one";
    EXPECT_EQ(gate.order().size(), 5u);
}

TEST(CheckPool, AccountsWhoseChecksCostALotNeverHoldEveryWorker) {
    Gate gate;
    auto checker = gate.checker();
    CheckPool pool(
        [&](std::string_view replay) {
            // Long replays bypass the gate and really take their time, which gives both accounts a
            // cost for the pool to weigh before the gated checks arrive.
            if (replay == "long") {  // a second and more of checking
                std::this_thread::sleep_for(1100ms);
                return reproduced(1);
            }
            return checker(replay);
        },
        /*workers=*/2);
    const std::string a = pool.submit(request("a", "1", "long")).id, b = pool.submit(request("b", "2", "long")).id;
    ASSERT_EQ(settled(pool, a, "a").answer.status, 200);
    ASSERT_EQ(settled(pool, b, "b").answer.status, 200);
    // The two accounts have different addresses and one check each, so neither sharing an account
    // nor sharing an address can be what keeps the second worker idle.
    pool.submit(request("a", "1", "a1"));
    pool.submit(request("b", "2", "b1"));
    ASSERT_TRUE(eventually([&] { return pool.running() == 1; }));
    // Gives the pool time to start a second check if it were going to; without the pause the count
    // of 1 could simply be read too early.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pool.running(), 1u) << "the second worker stays free while both have had their share";
    const std::string honest = pool.submit(request("h", "3", "h")).id;
    EXPECT_TRUE(eventually([&] { return pool.running() == 2; })) << "and a light account takes it at once";
    gate.open = true;
    EXPECT_EQ(settled(pool, honest, "h").answer.status, 200);
}

TEST(CheckPool, AnAddressPlaysAFewAtOnceWhateverItsAccounts) {
    Gate gate;
    CheckLimits limits;
    limits.runningPerAddress = 2;
    CheckPool pool(gate.checker(), /*workers=*/4, limits);
    std::vector<std::pair<std::string, std::string>> ids;
    // Four accounts with one check each, so only the shared address can hold back the last two.
    for (int i = 0; i < 4; ++i) {
        const std::string account = "x" + std::to_string(i);
        ids.emplace_back(pool.submit(request(account, "6.6.6.6", account)).id, account);
    }
    ASSERT_TRUE(eventually([&] { return pool.running() == 2; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pool.running(), 2u) << "two workers stay free for other addresses";
    const std::string other = pool.submit(request("o", "7.7.7.7", "o")).id;
    EXPECT_TRUE(eventually([&] { return pool.running() == 3; }));
    gate.open = true;
    EXPECT_EQ(settled(pool, other, "o").answer.status, 200);
    for (const auto& [id, account] : ids) EXPECT_EQ(settled(pool, id, account).answer.status, 200);
}

TEST(CheckPool, RefusesAtEachBound) {
    Gate gate;
    CheckLimits limits;
    limits.capacity = 5;
    limits.waitingPerAccount = 2;
    limits.waitingPerAddress = 3;
    CheckPool pool(gate.checker(), 1, limits);
    using R = CheckPool::Refusal;
    ASSERT_EQ(pool.submit(request("a", "1", "a0")).refusal, R::None);
    // The first check has to leave the queue before the table starts, or it would use up one of
    // the two waiting places of account a.
    ASSERT_TRUE(eventually([&] { return pool.running() == 1; }));
    struct Case {
        std::string account, address;
        R refusal;
    } cases[] = {
        {"a", "1", R::None},        {"a", "1", R::None}, {"a", "1", R::AccountFull}, {"b", "1", R::None},
        {"c", "1", R::AddressFull}, {"c", "2", R::None}, {"d", "3", R::None},        {"e", "4", R::Full},
    };
    // The rows build on each other. Two checks of a fill its account, b brings address 1 to its
    // three, c is turned away there but accepted from address 2, and d takes the fifth place, so e
    // finds the pool full.
    for (const Case& c : cases)
        EXPECT_EQ(pool.submit(request(c.account, c.address, "r")).refusal, c.refusal) << c.account << "@" << c.address;
    // The accepted rows are a, a, b, c and d; refused checks take no place and the running one is
    // not counted.
    EXPECT_EQ(pool.waiting(), 5u);
    gate.open = true;
}

TEST(CheckPool, AnUnpolledCheckIsDroppedAndOnlyItsAccountSeesIt) {
    Gate gate;
    CheckLimits limits;
    limits.abandonAfter = 100ms;
    CheckPool pool(gate.checker(), 1, limits);
    const std::string running = pool.submit(request("a", "1", "a0")).id;
    ASSERT_TRUE(eventually([&] { return pool.running() == 1; }));
    const std::string left = pool.submit(request("b", "2", "left")).id;
    const std::string kept = pool.submit(request("c", "3", "kept")).id;
    EXPECT_EQ(pool.poll(kept, "b").state, CheckPool::Status::Unknown) << "another account's check";
    // The only worker is held by a0 throughout, so both other checks are still waiting when the
    // 100 ms limit passes, and polling is all that sets them apart.
    for (int i = 0; i < 30; ++i) {  // 300 ms: "left" is never polled, "kept" is
        std::this_thread::sleep_for(10ms);
        pool.poll(kept, "c");
        pool.poll(running, "a");
    }
    // A dropped check still gets an answer: its own account's next poll finds it done and
    // cancelled, not unknown.
    const auto dropped = pool.poll(left, "b");
    EXPECT_EQ(dropped.state, CheckPool::Status::Done);
    EXPECT_EQ(dropped.answer.body, "cancelled");
    gate.open = true;
    EXPECT_EQ(settled(pool, kept, "c").answer.body, "reproduced");
    // The dropped check never reached the checker, so it cost no worker time.
    EXPECT_EQ(gate.order(), (std::vector<std::string>{"a0", "kept"}));
}

TEST(CheckPool, StoppingCancelsWhatWaitsAndRefusesMore) {
    Gate gate;
    CheckPool pool(gate.checker(), 1);
    const std::string running = pool.submit(request("a", "1", "a0")).id;
    ASSERT_TRUE(eventually([&] { return pool.running() == 1; }));
    const std::string waiting = pool.submit(request("b", "2", "b0")).id;
    // Returns while a0 is still held at the gate, so stopping does not wait for running checks;
    // the waiting one has its 503 by the very next poll.
    pool.stop();
    EXPECT_EQ(pool.poll(waiting, "b").answer.status, 503);
    EXPECT_EQ(pool.submit(request("c", "3", "c0")).refusal, CheckPool::Refusal::Stopping);
    EXPECT_FALSE(pool.waitIdle(20ms)) << "the running check goes on";
    gate.open = true;
    EXPECT_TRUE(pool.waitIdle(5s));
    // Answers can still be polled after the stop, and a check that was already running keeps its
    // real verdict.
    EXPECT_EQ(pool.poll(running, "a").answer.body, "reproduced");
}

TEST(CheckPool, ACheckerThatThrowsAnswersDamaged) {
    CheckPool pool([](std::string_view) -> CheckVerdict { throw std::runtime_error("cannot read frame 3"); }, 1);
    std::string detail;
    // The exception's text arrives as the verdict's detail, and the answer function copies it out.
    // The test reads it only after settled has returned, when the answer has been made.
    const auto id = pool.submit({"a", "1", "r",
                                 [&](const CheckVerdict& v, std::string_view) {
                                     detail = v.detail;
                                     return CheckAnswer{422, outcomeName(v.outcome)};
                                 }})
                        .id;
    EXPECT_EQ(settled(pool, id, "a").answer.body, "damaged");
    EXPECT_EQ(detail, "cannot read frame 3");
}

}  // namespace
}  // namespace salvo::server
