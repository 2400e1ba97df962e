// The bounded pool of replay checkers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "check_pool.h"

namespace salvo::server {
namespace {

using namespace std::chrono_literals;

TEST(CheckPool, RefusesBeyondItsQueueAndFinishesEverythingItTook) {
    std::atomic<bool> release{false};
    std::atomic<int> running{0}, peak{0}, done{0};
    CheckPool pool(
        [&](std::string_view replay) {
            const int now = ++running;
            peak = std::max(peak.load(), now);
            while (!release) std::this_thread::sleep_for(1ms);
            --running;
            ++done;
            CheckVerdict v;
            v.outcome = CheckVerdict::Outcome::Reproduced;
            v.finalLevel = static_cast<std::int64_t>(replay.size());
            return v;
        },
        /*workers=*/2, /*capacity=*/3);
    std::vector<std::future<CheckVerdict>> accepted;
    int refused = 0;
    for (int i = 0; i < 8; ++i) {
        auto f = pool.submit(std::string(static_cast<std::size_t>(i + 1), 'x'));
        if (f)
            accepted.push_back(std::move(*f));
        else
            ++refused;
        std::this_thread::sleep_for(5ms);  // lets the workers take the first two
    }
    EXPECT_EQ(accepted.size(), 5u) << "two running and three waiting";
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(pool.waiting(), 3u);
    release = true;
    for (std::size_t i = 0; i < accepted.size(); ++i) EXPECT_EQ(accepted[i].get().finalLevel, static_cast<long>(i + 1));
    EXPECT_LE(peak.load(), 2);
    pool.drain();
    EXPECT_EQ(done.load(), 5);
    EXPECT_FALSE(pool.submit("late")) << "a draining pool takes no more";
}

TEST(CheckPool, ACheckerThatThrowsAnswersDamaged) {
    CheckPool pool([](std::string_view) -> CheckVerdict { throw std::runtime_error("cannot read frame 3"); }, 1, 1);
    auto f = pool.submit("r");
    ASSERT_TRUE(f);
    const CheckVerdict v = f->get();
    EXPECT_EQ(v.outcome, CheckVerdict::Outcome::Damaged);
    EXPECT_EQ(v.detail, "cannot read frame 3");
}

}  // namespace
}  // namespace salvo::server
