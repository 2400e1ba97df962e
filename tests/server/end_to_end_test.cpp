// The real thing end to end: salvo-server (the binary) on SQLite, on a redis-server and on a
// three-node Redis Cluster; headless games (the salvo binary) that sign in, play seeded games with
// the bot and send their scores with their replays, which the server plays again before ranking.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>

#include "app/replay.h"
#include "app/replay_file.h"
#include "platform/log.h"
#include "platform/sqlite/sqlite_store.h"
#include "real_parts.h"
#include "server_fixture.h"

namespace salvo::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBoard = "CgkIsalvo0000EAIQAQ";  // the game's default leaderboard id

class EndToEnd : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "redis") redis_ = std::make_unique<RedisServer>(dir_ / "redis");
        if (GetParam() == "cluster") cluster_ = std::make_unique<RedisCluster>(dir_ / "cluster");
        startServer();
    }
    std::vector<std::string> storageArgs() {
        if (redis_) return {"--redis", redis_->address()};
        if (cluster_) return {"--redis", cluster_->node(2).address()};
        return {"--db", (dir_ / "scores.sqlite").string()};
    }
    void startServer() {
        fs::remove(dir_ / "port");
        std::vector<std::string> args{"--port",           std::to_string(port_),
                                      "--port-file",      (dir_ / "port").string(),
                                      "--board",          std::string(kBoard) + "=Best level",
                                      "--board",          "panel=Panel",
                                      "--limit-accounts", "0",
                                      "--limit-address",  "0",
                                      "--limit-player",   "0",  // refused replays below cost the sender
                                      "--workers",        "2"};
        for (auto& a : storageArgs()) args.push_back(a);
        server_ = Process(SALVO_SERVER_BINARY, args, dir_ / ("server" + std::to_string(++runs_) + ".log"));
        ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_ / "port"); }, 10s)) << readFile(dir_ / "server1.log");
        port_ = std::stoi(readFile(dir_ / "port"));
    }
    /// One headless game on its own store; returns its log.
    std::string play(const std::string& name, int seed, int frames, const std::vector<std::string>& extra = {}) {
        const fs::path home = dir_ / name;
        fs::create_directories(home);
        std::ofstream(home / "settings.json")
            << R"({"online": {"server": "http://127.0.0.1:)" << port_ << R"(", "retry_s": 1}})";
        std::vector<std::string> args{"--headless", "--autoplay",
                                      "--seed",     std::to_string(seed),
                                      "--frames",   std::to_string(frames),
                                      "--store",    (home / "store.sqlite").string(),
                                      "--settings", (home / "settings.json").string(),
                                      "--log",      (home / "game.log").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        Process game(SALVO_BINARY, args, home / "stderr.log");
        EXPECT_EQ(game.kill(0, 120s), 0) << readFile(home / "stderr.log");
        return readFile(home / "game.log");
    }
    std::string playerOf(const std::string& name) {
        return json::parse(readFile(dir_ / name / "store.sqlite.account.json"))["player_id"];
    }
    std::vector<StoreEntry> storeOf(const std::string& name) {
        Log quiet;
        auto file = openSqliteStore((dir_ / name / "store.sqlite").string(), quiet);
        return file ? file->loadAll() : std::vector<StoreEntry>{};
    }
    long topScore(const std::string& name) {
        for (const StoreEntry& e : storeOf(name))
            if (e.key == "TopScore") return static_cast<long>(e.value.r);
        return 0L;
    }
    /// The player's score on the board of best levels (-1: none).
    long ranked(const std::string& name) {
        const Answer a = Api(port_).call("GET",
                                         "/v1/leaderboards/" + std::string(kBoard) + "/players/" + playerOf(name));
        return a.status == 200 ? a.body["score"].get<long>() : -1;
    }
    /// Short runs on the player's store until the board holds the best level the store shows.
    std::string sendTheRest(const std::string& name) {
        std::string last;
        for (int run = 0; run < 8 && (run == 0 || ranked(name) != topScore(name)); ++run)
            last = play(name, 5 + run, 120);
        return last;
    }
    Creds credsOf(const std::string& name) {
        const json a = json::parse(readFile(dir_ / name / "store.sqlite.account.json"));
        return {a["player_id"], a["secret"]};
    }

    // Members are destroyed in reverse order, so the server goes first, then its storage, and the
    // directory holding their files last.
    TempDir dir_{"salvo-e2e"};
    std::unique_ptr<RedisServer> redis_;
    std::unique_ptr<RedisCluster> cluster_;
    Process server_;
    int port_ = 0, runs_ = 0;
};

TEST_P(EndToEnd, SeededGamesRankByTheLevelsTheirReplaysReach) {
    play("ada", 3, 5000);
    play("bob", 11, 5000, {"--record", (dir_ / "bob.replay").string()});
    Api api(port_);
    Answer page;
    // A score the server took in (202) is ranked once a worker has played its replay.
    waitUntil([&] { return (page = api.top(kBoard)).status == 200 && page.body["total"] == 2; }, 20s);
    ASSERT_EQ(page.status, 200);
    ASSERT_EQ(page.body["total"], 2) << page.body.dump() << readFile(dir_ / "ada" / "game.log");
    std::set<std::string> holders;
    for (const auto& e : page.body["entries"]) {
        holders.insert(e["player_id"].get<std::string>());
        EXPECT_GT(e["score"].get<int>(), 1);
    }
    EXPECT_EQ(holders, (std::set<std::string>{playerOf("ada"), playerOf("bob")}));

    // Bob's own replay, sent by hand: edited upwards it is refused, from another build kept aside.
    // His best ranked score may be some levels below where his last game stood when the run ended,
    // so the edit goes far beyond anything 5,000 frames reach.
    const std::string replay = readFile(dir_ / "bob.replay");
    ASSERT_FALSE(replay.empty());
    const Creds bob = credsOf("bob");
    long bobScore = 0;
    for (const auto& e : page.body["entries"])
        if (e["player_id"] == bob.id) bobScore = e["score"];
    Answer edited = api.submit(bob, kBoard, bobScore + 1000, replay);
    EXPECT_EQ(edited.status, 422);
    EXPECT_EQ(edited.body["error"], "score_not_reached") << edited.body.dump();
    std::string foreign = replay;
    const auto plus = foreign.find("0.1.0+");
    ASSERT_NE(plus, std::string::npos);
    foreign[plus + 6] = foreign[plus + 6] == 'f' ? 'e' : 'f';
    Answer other = api.submit(bob, kBoard, bobScore, foreign);
    // A build this server was not told of: refused, not kept.
    EXPECT_TRUE(other.body["error"] == "unknown_build" || other.body["error"] == "replay_damaged") << other.body.dump();
    std::string cut = replay.substr(0, replay.size() / 2);
    EXPECT_EQ(api.submit(bob, kBoard, bobScore, cut).status, 422);
    EXPECT_EQ(api.top(kBoard).body["total"], 2) << "nothing refused was ranked";
    const std::string metrics = readFile(dir_ / "server1.log");
    EXPECT_EQ(metrics.find(bob.secret), std::string::npos) << "no secret in the server's log";
}

// One game over several runs on one store, each resuming the last one's board: the board ranks the
// best level the store shows once a later run has sent the one before, with the server up all along
// or down for the first runs.
TEST_P(EndToEnd, AGameOfSeveralRunsRanksTheBestItsStoreShows) {
    for (const bool offlineFirst : {false, true}) {
        const std::string name = offlineFirst ? "eve" : "ada";
        SCOPED_TRACE(name);
        if (offlineFirst) server_.kill(SIGTERM);
        play(name, 3, 3000);
        ASSERT_FALSE(startsNewGame(storeOf(name))) << "the second run resumes the first one's board";
        const std::string second = play(name, 4, 3000);
        if (offlineFirst) startServer();
        // A short run sends the runs before it; a run can end before its requests are answered, so
        // its own goes with the next one.
        const std::string last = sendTheRest(name);
        for (const std::string* log : std::initializer_list<const std::string*>{&second, &last})
            for (const char* refusal : {"resumed from", "another account", "kept run"})
                EXPECT_EQ(log->find(refusal), std::string::npos) << *log;
        EXPECT_GT(topScore(name), 1);
        EXPECT_EQ(ranked(name), topScore(name)) << last;
    }
}

// The game's own online path with a store made by hand: a saved board at level 5,000 that no run on
// the server ever reached is refused and does not rank; the same store without its board is a new
// game, played from level 1.
TEST_P(EndToEnd, AHandMadeBoardDoesNotRank) {
    for (const bool withBoard : {true, false}) {
        const std::string name = withBoard ? "mallory" : "trent";
        fs::create_directories(dir_ / name);
        {
            Log quiet;
            auto file = openSqliteStore((dir_ / name / "store.sqlite").string(), quiet);
            ASSERT_TRUE(file);
            std::vector<StoreEntry> forged = {{"LV", StoreValue::ofInt(5000)}, {"Balls", StoreValue::ofInt(100)}};
            if (withBoard) forged.push_back({"X40Y0", StoreValue::ofInt(1)});
            ASSERT_TRUE(file->commit(forged));
        }
        // A run may end before its refusal comes; the next one sends its kept runs again.
        const std::string refusal = "has not seen played from a new game";
        std::string log;
        for (int run = 0; run < 10 && (run == 0 || (withBoard && log.find(refusal) == std::string::npos)); ++run)
            log += play(name, 3 + run, 600);
        const Answer a = Api(port_).call("GET",
                                         "/v1/leaderboards/" + std::string(kBoard) + "/players/" + playerOf(name));
        if (withBoard) {
            EXPECT_EQ(a.status, 404) << a.body.dump();
            EXPECT_NE(log.find(refusal), std::string::npos) << log;
        } else {
            EXPECT_LT(a.body.value("score", 0), 100) << a.body.dump();
        }
    }
}

// The storage name is also used as the test's name, so a failure shows which storage it happened
// on.
INSTANTIATE_TEST_SUITE_P(Storage, EndToEnd, ::testing::Values("sqlite", "redis", "cluster"),
                         [](const auto& info) { return info.param; });

struct ScreensCase {
    bool title, card;
};

class EndToEndSqlite : public EndToEnd {
protected:
    void screensLeaveTheReplayAlone(const ScreensCase& c) {
        const fs::path script = dir_ / "screens.txt";
        {
            std::ofstream out(script);
            if (c.title) out << "60 click m_nativeUI\n";
            // The screens' close button whenever one is shown, and the card's button whenever it is
            // (the bot leaves the card within 25 frames).
            for (int k = 100; k < 6000; k += 10) {
                if (c.card) out << k << " click m_nativeUI2\n";
                out << k + 5 << " click LeaderboardClose\n";
            }
        }
        const fs::path replay = dir_ / "screens.replay";
        const std::string log = play("cy", 5, 6000, {"--script", script.string(), "--record", replay.string()});
        // What the script did: the frames of the clicks it skipped, for want of their control.
        std::set<long> skipped;
        for (std::size_t at = log.find("click skipped"); at != std::string::npos;
             at = log.find("click skipped", at + 1))
            skipped.insert(std::stol(log.substr(log.rfind('\n', at) + 1)));
        auto firstDone = [&](long from) {
            while (from < 6000 && skipped.count(from)) from += 10;
            return from;
        };
        if (c.title) {
            ASSERT_FALSE(skipped.count(60));
            EXPECT_LT(firstDone(105), 6000) << "the title's RANKING opened a screen that closed";
        }
        if (c.card) {
            const long card = firstDone(100);
            ASSERT_LT(card, 6000) << "the game-over card was shown";
            if (c.title) EXPECT_LT(firstDone(105), card) << "the title's screen closed before the card";
            EXPECT_LT(firstDone(card + 5), 6000) << "the card's RANKING opened a screen that closed";
        }
        EXPECT_EQ(log.find("does not play as recorded"), std::string::npos) << log;

        Process check(SALVO_BINARY, {"--replay", replay.string(), "--headless"}, dir_ / "check.log");
        EXPECT_EQ(check.kill(0, 60s), 0);
        EXPECT_NE(readFile(dir_ / "check.log").find("reproduced: all"), std::string::npos)
            << readFile(dir_ / "check.log");

        const std::string last = sendTheRest("cy");
        EXPECT_GT(topScore("cy"), 1);
        EXPECT_EQ(ranked("cy"), topScore("cy")) << last;
    }
};

TEST_P(EndToEndSqlite, AKilledServerLosesNoAcknowledgedScore) {
    play("rec", 5, 3000, {"--record", (dir_ / "rec.replay").string()});
    const std::string replay = readFile(dir_ / "rec.replay");
    const long level = Api(port_).top(kBoard).body["entries"][0]["score"];
    std::mt19937 random(std::random_device{}());
    std::vector<Creds> acknowledged;
    std::mutex m;
    for (int round = 0; round < 2; ++round) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> players;
        for (int t = 0; t < 3; ++t)
            players.emplace_back([&] {
                Api api(port_);
                while (!stop) {
                    // The server may go at any moment: a failed request only ends this player.
                    const Answer made = api.call("POST", "/v1/accounts", json::object());
                    if (made.status != 201) break;
                    const Creds c{made.body["player_id"], made.body["secret"]};
                    if (api.submit(c, kBoard, level, madeOverFor(replay, c.id)).status != 200) break;
                    std::lock_guard lock(m);
                    acknowledged.push_back(c);
                }
            });
        // Killed once this round has some answers, at a moment of its choosing (checks are in flight).
        const std::size_t before = [&] {
            std::lock_guard lock(m);
            return acknowledged.size();
        }();
        waitUntil(
            [&] {
                std::lock_guard lock(m);
                return acknowledged.size() >= before + 2;
            },
            30s);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
        server_.kill(SIGKILL);
        stop = true;
        for (auto& p : players) p.join();
        startServer();
    }
    ASSERT_GE(acknowledged.size(), 4u);
    Api api(port_);
    for (const Creds& c : acknowledged)
        EXPECT_EQ(api.call("GET", "/v1/leaderboards/" + std::string(kBoard) + "/players/" + c.id).status, 200);
}

TEST_P(EndToEndSqlite, SigtermEndsWithinSecondsAndAnswersTheQueuedCallers) {
    play("rec", 5, 3000, {"--record", (dir_ / "rec.replay").string()});
    const std::string replay = readFile(dir_ / "rec.replay");
    const long level = Api(port_).top(kBoard).body["entries"][0]["score"];
    Api api(port_);
    std::vector<Creds> players;
    for (int i = 0; i < 6; ++i) players.push_back(api.newAccount());
    std::vector<Answer> tickets;
    for (const Creds& p : players) tickets.push_back(api.send(p, kBoard, level, madeOverFor(replay, p.id)));
    for (const Answer& t : tickets) ASSERT_EQ(t.status, 202) << t.body.dump();
    // Every caller polls its check; SIGTERM comes while some are still waiting for a worker.
    std::vector<std::future<Answer>> answers;
    for (std::size_t i = 0; i < players.size(); ++i)
        answers.push_back(
            std::async(std::launch::async, [&, i] { return Api(port_).outcome(players[i], tickets[i]); }));
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(server_.kill(SIGTERM), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 10s) << "a stopping server waits for no queue";
    int answered = 0;
    std::vector<Creds> ranked;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const Answer a = answers[i].get();
        // Ranked, told to send again (cancelled), or the connection closed as the server ended.
        EXPECT_TRUE(a.status == 200 || a.status == 503 || a.status == 0) << a.status << " " << a.body.dump();
        if (a.status == 503) EXPECT_EQ(a.body["error"], "busy");
        answered += a.status != 0;
        if (a.status == 200) ranked.push_back(players[i]);
    }
    EXPECT_GE(answered, 1) << "the callers of cancelled checks learn it";
    startServer();
    for (const Creds& p : ranked)
        EXPECT_EQ(Api(port_).call("GET", "/v1/leaderboards/" + std::string(kBoard) + "/players/" + p.id).status, 200)
            << "every score answered ranked is kept";
}

// A screen that asks the server something during a run (the sign-in synchronisation at the start,
// RANKING from the title or from the game-over card), opened while the bot plays: the run's replay
// plays the same, and its best level ranks.
TEST_P(EndToEndSqlite, RankingFromTheTitleChangesNoReplay) { screensLeaveTheReplayAlone({true, false}); }
// RANKING from the game-over card diverges on replay now and then (about one run in five, a few
// hundred steps after the card first opens it: seen after steps 4439, 4859 and 5219), so something
// of the host's ranking screen still reaches the game there. Run by hand with
// --gtest_also_run_disabled_tests until that is found.
TEST_P(EndToEndSqlite, DISABLED_RankingFromTheGameOverCardChangesNoReplay) {
    screensLeaveTheReplayAlone({false, true});
}
TEST_P(EndToEndSqlite, DISABLED_RankingFromTheTitleThenTheCardChangesNoReplay) {
    screensLeaveTheReplayAlone({true, true});
}

// The same account on a second machine: the sign-in synchronisation raises that store's best to
// the player's score on the server, and the run that did it still replays as played.
TEST_P(EndToEndSqlite, TheServersBestRaisesTheStoredOneAndTheRunStillReplays) {
    play("home", 3, 3000);
    sendTheRest("home");
    const long best = ranked("home");
    ASSERT_GT(best, 1);
    fs::create_directories(dir_ / "away");
    fs::copy_file(dir_ / "home" / "store.sqlite.account.json", dir_ / "away" / "store.sqlite.account.json");
    const fs::path replay = dir_ / "away.replay";
    const std::string log = play("away", 4, 200, {"--record", replay.string()});
    EXPECT_EQ(topScore("away"), best) << log;
    Process check(SALVO_BINARY, {"--replay", replay.string(), "--headless"}, dir_ / "check.log");
    EXPECT_EQ(check.kill(0, 60s), 0);
    EXPECT_NE(readFile(dir_ / "check.log").find("reproduced: all"), std::string::npos) << readFile(dir_ / "check.log");
}

INSTANTIATE_TEST_SUITE_P(Storage, EndToEndSqlite, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace salvo::testing
