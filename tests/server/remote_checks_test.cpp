// Checks done by other processes: two front servers (the binary) queue real games' replays on one
// three-node Redis Cluster, three `--checker` processes play them, one is killed while checks are
// being played, and every accepted score is still checked and ranked, answered alike by both fronts.
#include <gtest/gtest.h>

#include "app/replay.h"
#include "app/replay_file.h"
#include "real_parts.h"
#include "server_fixture.h"

namespace salvo::testing {
namespace {

using namespace std::chrono_literals;

class RemoteChecks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("redis-server")) GTEST_SKIP() << "redis-server is not installed";
        cluster_ = std::make_unique<RedisCluster>(dir_ / "cluster");
    }
    std::vector<std::string> common(int node) {
        return {"--redis",          cluster_->node(node).address(),
                "--test-board",     "t=Test",
                "--board",          "best=Best",
                "--limit-accounts", "0",
                "--limit-address",  "0",
                "--limit-player",   "0",
                "--claim-after",    "500"};
    }
    int front(int node) {
        const fs::path portFile = dir_ / ("port" + std::to_string(node));
        auto args = common(node);
        args.insert(args.end(), {"--port", "0", "--port-file", portFile.string(), "--remote-checks"});
        processes_.emplace_back(SALVO_SERVER_BINARY, args, dir_ / ("front" + std::to_string(node) + ".log"));
        EXPECT_TRUE(waitUntil([&] { return fs::exists(portFile); }, 10s));
        return std::stoi(readFile(portFile));
    }
    Process checker(int node) {
        auto args = common(node);
        args.insert(args.end(), {"--checker", "--workers", "1"});
        return Process(SALVO_SERVER_BINARY, args, dir_ / ("checker" + std::to_string(node) + ".log"));
    }

    TempDir dir_{"salvo-remote-checks"};
    std::unique_ptr<RedisCluster> cluster_;
    std::vector<Process> processes_;
};

TEST_F(RemoteChecks, AKilledCheckerLosesNoAcceptedScore) {
    // One real game, recorded offline.
    const fs::path replayFile = dir_ / "game.replay";
    Process game(
        SALVO_BINARY,
        {"--headless", "--autoplay", "--seed", "7", "--frames", "12000", "--store", (dir_ / "store.sqlite").string(),
         "--record", replayFile.string(), "--log", (dir_ / "game.log").string()},
        dir_ / "game.stderr");
    ASSERT_EQ(game.kill(0, 60s), 0) << readFile(dir_ / "game.stderr");
    const std::string replay = readFile(replayFile);
    ASSERT_FALSE(replay.empty());

    const int portA = front(0), portB = front(1);
    std::vector<Process> checkers;
    for (int i = 0; i < 3; ++i) checkers.push_back(checker(i));

    Api a(portA), b(portB);
    constexpr int kScores = 12;
    std::vector<std::pair<Creds, Answer>> tickets;
    for (int i = 0; i < kScores; ++i) {
        Api& api = i % 2 ? b : a;
        const Creds who = api.newAccount();
        Answer t = api.send(who, "t", 0, madeOverFor(replay, who.id));
        ASSERT_EQ(t.status, 202) << t.body.dump();
        tickets.emplace_back(who, t);
    }
    // The first checker dies in the middle of a check: while it holds one it has not acknowledged.
    const std::string dying = "-" + std::to_string(checkers[0].pid()) + "-0";
    const bool holding = waitUntil(
        [&] {
            return runCommand("redis-cli",
                              {"-c", "-p", std::to_string(cluster_->node(0).port()), "XPENDING", "{salvo-checks}:jobs",
                               "checkers", "-", "+", "100"},
                              dir_ / "pending.log")
                       .find(dying) != std::string::npos;
        },
        10s);
    checkers[0].kill(SIGKILL);
    ASSERT_TRUE(holding) << "the checker never took a check";

    for (auto& [who, ticket] : tickets) {
        // Each front answers any check, whichever front took it.
        const Answer done = b.outcome(who, ticket);
        EXPECT_EQ(done.status, 200) << done.body.dump();
        EXPECT_EQ(a.outcome(who, ticket).body, done.body);
    }
    const Answer page = a.top("t", "AllTime", 0, 100);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body["entries"].size(), static_cast<std::size_t>(kScores)) << page.body.dump();
    // Refused at the front: a ticket of another account, and an id nobody queued.
    EXPECT_EQ(
        a.call("GET", "/v1/checks/" + tickets[0].second.body.value("check", ""), nullptr, &tickets[1].first).status,
        404);
    EXPECT_EQ(a.call("GET", "/v1/checks/" + std::string(32, '0'), nullptr, &tickets[0].first).status, 404);

    for (std::size_t i = 1; i < checkers.size(); ++i) EXPECT_EQ(checkers[i].kill(SIGTERM), 0);
    for (auto& p : processes_) EXPECT_EQ(p.kill(SIGTERM), 0);
}

TEST(RemoteChecksCommandLine, CheckingElsewhereNeedsRedis) {
    TempDir dir("salvo-remote-checks");
    for (const char* flag : {"--checker", "--remote-checks"}) {
        Process p(SALVO_SERVER_BINARY, {"--board", "b=B", flag}, dir / "bad.log", dir.path());
        EXPECT_EQ(p.kill(0), 2);
        EXPECT_NE(readFile(dir / "bad.log").find("need --redis"), std::string::npos) << readFile(dir / "bad.log");
    }
}

}  // namespace
}  // namespace salvo::testing
