// The Redis client on a real three-node cluster while a leaderboard's slot moves to another
// node: ASK during the move, MOVED after it, and no score lost on the way.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <sstream>

#include "real_parts.h"
#include "redis_client.h"
#include "redis_storage.h"

namespace salvo::testing {
namespace {

using server::AccountRecord;
using server::Span;

std::string cli(RedisServer& n, std::vector<std::string> args, const TempDir& dir) {
    args.insert(args.begin(), {"-p", std::to_string(n.port())});
    return runCommand("redis-cli", args, dir / "cli.log");
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

TEST(RedisCluster, KeysOfOneBoardShareASlot) {
    const unsigned slot = server::redisSlot("{lb:best}");
    for (const char* key : {"{lb:best}:z:Daily:1767225600000", "{lb:best}:i:AllTime:0", "{lb:best}:names"})
        EXPECT_EQ(server::redisSlot(key), slot) << key;
    EXPECT_EQ(server::redisSlot("123456789"), 12739u);  // the cluster's own CRC16 check value
    EXPECT_EQ(server::redisSlot("{}x"), server::redisSlot("{}x"));
    EXPECT_NE(server::redisSlot("{}x"), server::redisSlot("x"));  // an empty tag is no tag
}

TEST(RedisCluster, FollowsAskWhileASlotMovesAndMovedAfterwards) {
    TempDir dir("salvo-cluster-move");
    RedisCluster cluster(dir / "nodes");
    const std::string board = "moving";
    const std::string tag = "{lb:" + board + "}";
    const unsigned slot = server::redisSlot(tag);

    auto storage = server::openRedisStorage(cluster.node(0).address());
    server::RedisClient client(cluster.node(0).address());
    ASSERT_TRUE(client.cluster());
    const AccountRecord a{std::string(32, 'a'), "A", "salt", "hash", 0},
        b{std::string(32, 'b'), "B", "salt", "hash", 0};
    constexpr server::Millis kNow = 1767225600000 + 3600000;
    storage->submit(board, a, 30, "", kNow);

    int from = -1;
    for (int i = 0; i < 3; ++i)
        if (cli(cluster.node(i), {"get", tag + ":probe"}, dir).find("MOVED") == std::string::npos) from = i;
    ASSERT_GE(from, 0);
    const int to = (from + 1) % 3;
    RedisServer &src = cluster.node(from), &dst = cluster.node(to);
    const std::string srcId = trim(cli(src, {"cluster", "myid"}, dir)),
                      dstId = trim(cli(dst, {"cluster", "myid"}, dir));
    const std::string s = std::to_string(slot);
    cli(dst, {"cluster", "setslot", s, "importing", srcId}, dir);
    cli(src, {"cluster", "setslot", s, "migrating", dstId}, dir);

    // A key the source no longer has is asked of the importing node.
    const long askedBefore = client.asked();
    server::RedisReply r = client.command(tag + ":fresh", {"SET", tag + ":fresh", "1"});
    ASSERT_TRUE(r);
    EXPECT_EQ(std::string(r->str, r->len), "OK");
    EXPECT_EQ(client.asked(), askedBefore + 1);
    // Old keys are still served by the source meanwhile.
    EXPECT_EQ(storage->top(board, Span::AllTime, kNow, 0, 10).entries.size(), 1u);

    // Move the keys, then hand the slot over: the old map now answers MOVED.
    std::istringstream keys(cli(src, {"cluster", "getkeysinslot", s, "100"}, dir));
    std::vector<std::string> migrate{"migrate", "127.0.0.1", std::to_string(dst.port()), "", "0", "5000", "KEYS"};
    std::size_t moving = 0;
    for (std::string k; std::getline(keys, k);)
        if (!trim(k).empty()) {
            migrate.push_back(trim(k));
            ++moving;
        }
    ASSERT_GT(moving, 0u);
    cli(src, migrate, dir);
    for (int i = 0; i < 3; ++i) cli(cluster.node(i), {"cluster", "setslot", s, "node", dstId}, dir);

    const long movedBefore = client.moved();
    r = client.command(tag + ":fresh", {"GET", tag + ":fresh"});
    EXPECT_EQ(std::string(r->str, r->len), "1");
    EXPECT_EQ(client.moved(), movedBefore + 1);
    EXPECT_EQ(client.command(tag + ":fresh", {"GET", tag + ":fresh"}).get()->type, REDIS_REPLY_STRING);
    EXPECT_EQ(client.moved(), movedBefore + 1) << "the new map is kept";

    // The storage, still holding the old map, finds the board on its new node with its score.
    storage->submit(board, b, 40, "", kNow);
    const server::Page page = storage->top(board, Span::AllTime, kNow, 0, 10);
    ASSERT_EQ(page.entries.size(), 2u);
    EXPECT_EQ(page.entries[0].playerId, b.id);
    EXPECT_EQ(page.entries[1].score, 30);
}

// A stopped master (a pause, a partition) costs only the requests on its slots, and briefly: they
// fail well within the game's 5 s timeout, the other boards answer as before, and the health check
// says so within a second.
TEST(RedisCluster, AStalledMasterCostsOnlyItsOwnSlotsAndBriefly) {
    TempDir dir("salvo-cluster-stall");
    RedisCluster cluster(dir / "nodes");
    auto owner = [&](const std::string& board) {
        for (int i = 0; i < 3; ++i)
            if (cli(cluster.node(i), {"get", "{lb:" + board + "}:probe"}, dir).find("MOVED") == std::string::npos)
                return i;
        return -1;
    };
    std::string stalled = "s0", healthy = "h0";
    for (int i = 1; owner(healthy) == owner(stalled) && i < 100; ++i) healthy = "h" + std::to_string(i);
    ASSERT_NE(owner(healthy), owner(stalled));
    auto storage = server::openRedisStorage(cluster.node(0).address());
    const AccountRecord a{std::string(32, 'a'), "A", "salt", "hash", 0};
    constexpr server::Millis kNow = 1767225600000 + 3600000;
    storage->submit(stalled, a, 30, "", kNow);
    storage->submit(healthy, a, 40, "", kNow);
    ASSERT_TRUE(storage->healthy());
    // Made again after a lost answer, the same account is found made; another with its id is refused.
    ASSERT_TRUE(storage->createAccount(a));
    EXPECT_TRUE(storage->createAccount(a));
    EXPECT_FALSE(storage->createAccount({a.id, "A", "salt", "other hash", 0}));

    RedisServer& node = cluster.node(owner(stalled));
    node.signal(SIGSTOP);
    struct Resume {
        RedisServer& n;
        ~Resume() { n.signal(SIGCONT); }
    } resume{node};
    using Clock = std::chrono::steady_clock;
    auto timed = [](const std::function<void()>& f) {
        const auto t = Clock::now();
        f();
        return Clock::now() - t;
    };
    for (int round = 0; round < 2; ++round) {  // the second finds its connections already broken
        const auto failed = timed(
            [&] { EXPECT_THROW(storage->count(stalled, Span::AllTime, kNow), server::StorageError); });
        EXPECT_LT(failed, std::chrono::milliseconds(3500)) << "a request on the stalled slots fails fast";
    }
    EXPECT_LT(timed([&] { EXPECT_EQ(storage->count(healthy, Span::AllTime, kNow), 1); }),
              std::chrono::milliseconds(500))
        << "another board answers as before";
    bool up = true;
    EXPECT_LT(timed([&] { up = storage->healthy(); }), std::chrono::seconds(1));
    EXPECT_FALSE(up);

    node.signal(SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return storage->healthy(); }, std::chrono::seconds(5)));
    EXPECT_EQ(storage->count(stalled, Span::AllTime, kNow), 1) << "and the node serves again once it wakes";
}

// With replicas, a score is answered (and an account given) only once a replica holds it: a
// replica that lags refuses the write for the moment, and after its master is lost and it is
// promoted, every acknowledged score is there.
TEST(RedisCluster, AnAcknowledgedScoreSurvivesALaggingReplicaAndAFailover) {
    TempDir dir("salvo-cluster-failover");
    RedisCluster cluster(dir / "nodes", /*replicas=*/1);
    const std::string board = "kept", tag = "{lb:kept}";
    int master = -1;
    for (int i = 0; i < cluster.size() && master < 0; ++i)
        if (cli(cluster.node(i), {"get", tag + ":probe"}, dir).find("MOVED") == std::string::npos) master = i;
    ASSERT_GE(master, 0);
    const std::string masterId = trim(cli(cluster.node(master), {"cluster", "myid"}, dir));
    int replica = -1;
    for (int i = 0; i < cluster.size(); ++i)
        if (i != master && trim(cli(cluster.node(i), {"cluster", "myid"}, dir)) != masterId &&
            cli(cluster.node(i), {"info", "replication"}, dir)
                    .find("master_port:" + std::to_string(cluster.node(master).port())) != std::string::npos)
            replica = i;
    ASSERT_GE(replica, 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            return cli(cluster.node(replica), {"info", "replication"}, dir).find("master_link_status:up") !=
                   std::string::npos;
        },
        std::chrono::seconds(10)));

    // The replica is in the slot map once the master's view of the cluster has it.
    ASSERT_TRUE(waitUntil(
        [&] {
            return cli(cluster.node(master), {"cluster", "slots"}, dir)
                       .find(std::to_string(cluster.node(replica).port())) != std::string::npos;
        },
        std::chrono::seconds(10)));
    auto storage = server::openRedisStorage(cluster.node(master).address());
    constexpr server::Millis kNow = 1767225600000 + 3600000;
    const AccountRecord a{std::string(32, 'a'), "A", "salt", "hash", 0},
        b{std::string(32, 'b'), "B", "salt", "hash", 0};
    storage->submit(board, a, 10, "", kNow);

    cluster.node(replica).signal(SIGSTOP);
    EXPECT_THROW(storage->submit(board, b, 20, "", kNow), server::StorageError) << "no replica holds it yet";
    cluster.node(replica).signal(SIGCONT);
    ASSERT_TRUE(waitUntil(
        [&] {
            try {
                storage->submit(board, b, 20, "", kNow);  // the game sends it again
                return true;
            } catch (const server::StorageError&) {
                return false;
            }
        },
        std::chrono::seconds(10)));

    cluster.node(master).kill(SIGKILL);
    std::optional<server::Entry> mine;
    EXPECT_TRUE(waitUntil(
        [&] {
            try {
                return (mine = storage->entryOf(board, Span::AllTime, kNow, b.id)).has_value();
            } catch (const server::StorageError&) {
                return false;
            }
        },
        std::chrono::seconds(20)))
        << "the replica is promoted and the client follows it";
    EXPECT_EQ(mine ? mine->score : 0, 20);
    EXPECT_EQ(storage->count(board, Span::AllTime, kNow), 2);
}

}  // namespace
}  // namespace salvo::testing
