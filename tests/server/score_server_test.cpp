// The score server's interface over each storage: SQLite on a file, a real redis-server, and a
// real three-node Redis Cluster, with a stand-in for the game's replay player.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include <hiredis/hiredis.h>
#include <sqlite3.h>

#include "real_parts.h"
#include "redis_client.h"
#include "redis_storage.h"
#include "server_fixture.h"
#include "sqlite_storage.h"

namespace salvo::testing {
namespace {

// Runs a server inside the test process and talks to it over HTTP, while two tests call the
// storage directly. One fixture repeats its tests on three storages, and a second one uses SQLite
// alone for refusals, limits and operators' pages. A test calls start, which builds the server
// over the storage and then a client for its port. The server takes its time from gNow, so a test
// sets the clock before the request it should affect. Replays are short texts such as "level=12
// build=b1", where level is the score they reach.
constexpr Millis kDay = 24LL * 60 * 60 * 1000;
// Sunday falls three days later, so a test reaches the turn of the week by adding 3 * kDay.
constexpr Millis kThu20260101 = 1767225600000;  // a Thursday, 00:00 UTC

// Atomic because the server reads it through its configured clock while the test's own thread sets
// it.
std::atomic<Millis> gNow{kThu20260101};
// Counts up over the whole run, so no two tests get the same board name. The Redis servers outlive
// a single test and still hold the boards of earlier ones.
std::atomic<int> gBoards{0};

// Builds the settings the tests start from: any free port, the given boards and the rate limits
// off. A test of a limit sets that one rate again. Build b1 is what replayOf writes by default and
// is checked here. The builds in knownBuilds are those whose replays are kept unchecked, and a
// build in neither group, such as b9, is refused.
server::ServerConfig configWith(std::vector<std::string> boards) {
    server::ServerConfig c;
    c.port = 0;
    for (auto& b : boards) c.boards.push_back({b, "Board " + b});
    // Reads gNow anew at each call, so setting it moves the time of a server that is already
    // running.
    c.clock = [] { return gNow.load(); };
    c.accountRate = 0;  // the tests make many players from one address
    c.addressRate = 0;
    c.playerRate = 0;
    c.knownBuilds = {"b2", "other"};
    return c;
}

// Holds one storage, one server and one client per test, and shares the Redis processes between
// tests. The member order matters: members are destroyed from last to first, so the client goes
// before the server, the server before the storage it refers to, and the storage before the
// directory with its SQLite file.
class ServerOn : public ::testing::TestWithParam<std::string> {
public:
    // Makes the directory alone. The Redis servers start in SetUp at the first test that needs
    // them, so a run filtered to sqlite starts none.
    static void SetUpTestSuite() { dir_ = std::make_unique<TempDir>("salvo-server-test"); }
    // Releases the Redis holders before the directory they were given, since they work in paths
    // below it.
    static void TearDownTestSuite() {
        cluster_.reset();
        redis_.reset();
        dir_.reset();
    }

protected:
    void SetUp() override {
        // Sets the clock back to Thursday 10:00 UTC, because the test before may have moved it.
        // Ten hours from midnight leave room to step some seconds back or forward within the same
        // day.
        gNow = kThu20260101 + 10 * 3600 * 1000;
        board_ = "board" + std::to_string(++gBoards);
        if (GetParam() == "sqlite") {
            // SQLite gets a new directory for each test and so starts empty, unlike the two Redis
            // storages, which keep what earlier tests wrote.
            db_ = std::make_unique<TempDir>("salvo-sqlite");
            storage_ = server::openSqliteStorage((*db_ / "scores.sqlite").string());
        } else if (GetParam() == "redis") {
            if (!redis_) redis_ = std::make_unique<RedisServer>(*dir_ / "redis");
            storage_ = server::openRedisStorage(redis_->address());
        } else {
            if (!cluster_) cluster_ = std::make_unique<RedisCluster>(*dir_ / "cluster");
            // Gives the storage the address of one node out of three. The board's hash slot may
            // belong to another node, so these tests also cover reaching a key that lives
            // elsewhere in the cluster.
            storage_ = server::openRedisStorage(cluster_->node(1).address());
        }
    }
    // The server comes first, because its port is known only once it runs: the config asks for
    // port 0.
    void start(server::ServerConfig c) {
        live_ = std::make_unique<LiveServer>(*storage_, std::move(c));
        api_ = std::make_unique<Api>(live_->port());
    }
    // The second board lets a test show that a score or a replay does not carry over from one
    // board to another.
    void start() { start(configWith({board_, "other"})); }

    static std::unique_ptr<TempDir> dir_;
    static std::unique_ptr<RedisServer> redis_;
    static std::unique_ptr<RedisCluster> cluster_;
    std::unique_ptr<TempDir> db_;
    std::unique_ptr<server::Storage> storage_;
    std::unique_ptr<LiveServer> live_;
    std::unique_ptr<Api> api_;
    std::string board_;
};
std::unique_ptr<TempDir> ServerOn::dir_;
std::unique_ptr<RedisServer> ServerOn::redis_;
std::unique_ptr<RedisCluster> ServerOn::cluster_;

// Each a new game of its own: the server takes no replay twice.
std::string replayOf(std::int64_t level, const std::string& build = "b1") {
    // The counter makes two replays of the same level differ as text, for example "level=10
    // build=b1 n=4" and "level=10 build=b1 n=5". It is atomic because the full queue test calls
    // this function from several threads.
    static std::atomic<int> made{0};
    return "level=" + std::to_string(level) + " build=" + build + " n=" + std::to_string(++made);
}

TEST_P(ServerOn, AnAccountSignsInWithItsSecretOnlyAndKeepsItsName) {
    start();
    Creds me = api_->newAccount("Ada");
    ASSERT_FALSE(me.id.empty());
    EXPECT_EQ(me.secret.size(), 64u);

    Answer a = api_->call("GET", "/v1/me", nullptr, &me);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body["display_name"], "Ada");

    // Has the same length as a real secret, so the refusal is about its value and not its form.
    Creds wrong{me.id, std::string(64, '0')};
    EXPECT_EQ(api_->call("GET", "/v1/me", nullptr, &wrong).body["error"], "invalid_account");
    // The reverse case: a real secret under an id that belongs to no account.
    Creds nobody{std::string(32, 'a'), me.secret};
    EXPECT_EQ(api_->call("GET", "/v1/me", nullptr, &nobody).status, 401);
    // Sending no credentials has an error of its own, so a client can tell "sign in" from "these
    // credentials are wrong".
    EXPECT_EQ(api_->call("GET", "/v1/me").body["error"], "sign_in_required");

    // Ranks a score before the name changes, so the page read afterwards shows that an entry
    // already ranked takes on the new name.
    ASSERT_EQ(api_->submit(me, board_, 7, replayOf(7)).status, 200);
    EXPECT_EQ(api_->call("PUT", "/v1/me", {{"display_name", "Ada L."}}, &me).status, 200);
    EXPECT_EQ(api_->call("GET", "/v1/me", nullptr, &me).body["display_name"], "Ada L.");
    EXPECT_EQ(api_->top(board_).body["entries"][0]["display_name"], "Ada L.");
    // A new account without a name gets one.
    Creds anon = api_->newAccount();
    EXPECT_FALSE(api_->call("GET", "/v1/me", nullptr, &anon).body["display_name"].get<std::string>().empty());
    // The secret never reaches the log.
    EXPECT_EQ(live_->log().find(me.secret), std::string::npos);
}

TEST_P(ServerOn, ASecretIsRenewedAndSigningOutRevokesIt) {
    start();
    Creds me = api_->newAccount("Ada");
    ASSERT_EQ(api_->submit(me, board_, 7, replayOf(7)).status, 200);
    // Renewal is signed with the old secret and answers with the new one. The id stays, and with
    // it the account's name and scores.
    Answer renewed = api_->call("POST", "/v1/me/secret", json::object(), &me);
    ASSERT_EQ(renewed.status, 200) << renewed.body.dump();
    Creds now{me.id, renewed.body["secret"]};
    EXPECT_NE(now.secret, me.secret);
    EXPECT_EQ(api_->call("GET", "/v1/me", nullptr, &me).status, 401) << "the old secret is revoked";
    EXPECT_EQ(api_->call("GET", "/v1/me", nullptr, &now).body["display_name"], "Ada");

    // Signing out revokes the secret in use but removes no score: the board, read here without
    // credentials, still lists the player.
    EXPECT_EQ(api_->call("POST", "/v1/me/sign-out", json::object(), &now).status, 200);
    EXPECT_EQ(api_->call("GET", "/v1/me", nullptr, &now).status, 401);
    EXPECT_EQ(api_->call("POST", "/v1/me/secret", json::object(), &now).status, 401)
        << "a revoked secret cannot renew itself either";
    EXPECT_EQ(api_->top(board_).body["entries"][0]["player_id"], me.id) << "the account's scores stay";
    EXPECT_EQ(live_->log().find(now.secret), std::string::npos);
}

TEST_P(ServerOn, NamesAreTrimmedAndEqualOnesToldApart) {
    start();
    // The name stands between a no-break space (U+00A0) and an em space (U+2003), so trimming has
    // to know blanks beyond ASCII. The literal is split after \xa0 because A, d and a are hex
    // digits and would otherwise be read as part of the escape.
    Creds ada = api_->newAccount(
        "\xc2\xa0"
        "Ada\xe2\x80\x83");
    Creds copy = api_->newAccount("Ada");
    EXPECT_EQ(api_->call("GET", "/v1/me", nullptr, &ada).body["display_name"], "Ada");
    // Puts a zero width space (U+200B) inside the name, where trimming at the ends does not reach
    // it. It would look just like "Ada" on a page, so it is refused. The split before the last
    // letter again keeps it out of the escape.
    EXPECT_EQ(api_->call("PUT", "/v1/me",
                         {{"display_name",
                           "Ad\xe2\x80\x8b"
                           "a"}},
                         &copy)
                  .body["error"],
              "bad_name");
    ASSERT_EQ(api_->submit(ada, board_, 9, replayOf(9)).status, 200);
    ASSERT_EQ(api_->submit(copy, board_, 8, replayOf(8)).status, 200);
    const json entries = api_->top(board_).body["entries"];
    ASSERT_EQ(entries.size(), 2u);
    // Both holders of an equal name get the first six characters of their id, not just the later
    // one. The suffix belongs to the page and not to the account, so it disappears below once the
    // other player is renamed.
    EXPECT_EQ(entries[0]["display_name"], "Ada #" + ada.id.substr(0, 6));
    EXPECT_EQ(entries[1]["display_name"], "Ada #" + copy.id.substr(0, 6));
    EXPECT_EQ(entries[1]["short_id"], copy.id.substr(0, 6));
    ASSERT_EQ(api_->call("PUT", "/v1/me", {{"display_name", "Bea"}}, &copy).status, 200);
    EXPECT_EQ(api_->top(board_).body["entries"][0]["display_name"], "Ada")
        << "a name alone on its page is shown as it is";
}

TEST_P(ServerOn, PagesRankBestFirstWithTheirTotalAndAroundThePlayer) {
    start();
    std::vector<Creds> players;
    // Player Pi scores 10 * i and stands at index i - 1, so its rank is 31 - i: P1 is 30th, P15 is
    // 16th and P30 is first. The ranks expected below follow from this.
    for (int i = 1; i <= 30; ++i) {
        players.push_back(api_->newAccount("P" + std::to_string(i)));
        // Sent as an online game because the Weekly count is checked below, and a game without a
        // ticket ranks on AllTime alone.
        ASSERT_EQ(api_->submitOnline(players.back(), board_, i * 10, replayOf(i * 10)).status, 200);
    }
    Answer first = api_->top(board_, "AllTime", 0, 10);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body["total"], 30);
    ASSERT_EQ(first.body["entries"].size(), 10u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(first.body["entries"][k]["rank"], k + 1);
        EXPECT_EQ(first.body["entries"][k]["score"], (30 - k) * 10);
    }
    // Offset 25 leaves five of the thirty, ranks 26 to 30, so the page is shorter than its limit.
    // An offset past the end, such as 40 below, gives an empty page and not an error.
    Answer last = api_->top(board_, "AllTime", 25, 10);
    ASSERT_EQ(last.body["entries"].size(), 5u);
    EXPECT_EQ(last.body["entries"][4]["display_name"], "P1");
    EXPECT_EQ(last.body["entries"][4]["rank"], 30);
    EXPECT_EQ(api_->top(board_, "AllTime", 40, 10).body["entries"].size(), 0u);

    // P15 is ranked 16th: a page of 5 around it runs from 14 to 18; at the ends it stays full.
    Answer mid = api_->call("GET", "/v1/leaderboards/" + board_ + "/around?limit=5", nullptr, &players[14]);
    ASSERT_EQ(mid.status, 200);
    ASSERT_EQ(mid.body["entries"].size(), 5u);
    EXPECT_EQ(mid.body["entries"][0]["rank"], 14);
    EXPECT_EQ(mid.body["entries"][2]["player_id"], players[14].id);
    // P1 is 30th and last. Centred on it, five places would run from 28 to 32, so the page moves
    // back to 26 to 30 and stays full. The player is named in the query here, so no sign-in is
    // needed.
    Answer bottom = api_->call("GET", "/v1/leaderboards/" + board_ + "/around?limit=5&player=" + players[0].id);
    EXPECT_EQ(bottom.body["entries"][0]["rank"], 26);
    EXPECT_EQ(bottom.body["entries"][4]["player_id"], players[0].id);

    Answer mine = api_->call("GET", "/v1/leaderboards/" + board_ + "/players/" + players[14].id);
    EXPECT_EQ(mine.body["rank"], 16);
    EXPECT_EQ(mine.body["total"], 30);
    Answer info = api_->call("GET", "/v1/leaderboards/" + board_, nullptr, &players[29]);
    EXPECT_EQ(info.body["spans"]["Weekly"]["count"], 30);
    EXPECT_EQ(info.body["spans"]["AllTime"]["player"]["rank"], 1);
    // Holds on the shared Redis servers only while no test ranks a score on "other". A test that
    // needs a second ranked board should add one of its own name.
    EXPECT_EQ(api_->top("other").body["total"], 0);
    // A player with no score has no page around it.
    Creds fresh = api_->newAccount();
    // The two reads differ for a player without a score: the page around it is empty, while its
    // own entry is a 404.
    EXPECT_EQ(api_->call("GET", "/v1/leaderboards/" + board_ + "/around", nullptr, &fresh).body["entries"].size(), 0u);
    EXPECT_EQ(api_->call("GET", "/v1/leaderboards/" + board_ + "/players/" + fresh.id).status, 404);
}

TEST_P(ServerOn, OnlyAPlayersBestCountsInEachSpan) {
    start();
    Creds a = api_->newAccount();
    EXPECT_EQ(api_->submitOnline(a, board_, 10, replayOf(10)).body["spans"]["AllTime"]["new_best"], true);
    // A lower score is accepted, but the answer reports the best that stands, 10, and not the 5
    // just sent.
    Answer lower = api_->submitOnline(a, board_, 5, replayOf(5));
    EXPECT_EQ(lower.body["spans"]["Daily"]["new_best"], false);
    EXPECT_EQ(lower.body["spans"]["Daily"]["score"], 10);
    EXPECT_EQ(api_->submitOnline(a, board_, 12, replayOf(12)).body["spans"]["Weekly"]["new_best"], true);
    Answer page = api_->top(board_);
    EXPECT_EQ(page.body["total"], 1);
    EXPECT_EQ(page.body["entries"][0]["score"], 12);
}

TEST_P(ServerOn, DaysAndWeeksTurnAtUtcMidnightAndOnSunday) {
    start();
    Creds a = api_->newAccount(), b = api_->newAccount();
    gNow = kThu20260101 + 2 * kDay + 23 * 3600 * 1000;  // Saturday 23:00
    ASSERT_EQ(api_->submitOnline(a, board_, 20, replayOf(20)).status, 200);
    gNow = kThu20260101 + 3 * kDay + 3600 * 1000;  // Sunday 01:00: a new day and a new week
    // Nothing was submitted since Saturday, so the clock alone empties the day and the week, while
    // AllTime keeps its entry.
    EXPECT_EQ(api_->top(board_, "Daily").body["total"], 0);
    EXPECT_EQ(api_->top(board_, "Weekly").body["total"], 0);
    EXPECT_EQ(api_->top(board_, "AllTime").body["total"], 1);
    // A score of 5 is far below the player's 20, yet it is the best of the new day and the new
    // week, because a best is kept separately for each period.
    Answer again = api_->submitOnline(a, board_, 5, replayOf(5));
    EXPECT_EQ(again.body["spans"]["Daily"]["new_best"], true);
    EXPECT_EQ(again.body["spans"]["Weekly"]["new_best"], true);
    EXPECT_EQ(again.body["spans"]["AllTime"]["new_best"], false);
    EXPECT_EQ(again.body["spans"]["AllTime"]["score"], 20);
    gNow = kThu20260101 + 4 * kDay + 3600 * 1000;  // Monday: the same week
    ASSERT_EQ(api_->submitOnline(b, board_, 8, replayOf(8)).status, 200);
    // The week now holds Sunday's 5 by the first player and Monday's 8 by the second, so the
    // second leads. Saturday's 20 would have led if it still counted. Monday's Daily board has the
    // 8 alone.
    Answer week = api_->top(board_, "Weekly");
    EXPECT_EQ(week.body["total"], 2);
    EXPECT_EQ(week.body["entries"][0]["player_id"], b.id);
    EXPECT_EQ(api_->top(board_, "Daily").body["total"], 1);
    EXPECT_EQ(api_->top(board_, "AllTime").body["entries"][0]["score"], 20);
}

// A claimed score beside the replay sent to prove it, and the answer expected for the pair.
struct ReplayCase {
    const char* name;
    std::int64_t score;
    std::string replay;
    int status;
    const char* result;  // "status" of a 2xx answer, "error" otherwise
};

TEST_P(ServerOn, ScoresRankOnlyWhenTheirReplayReachesThem) {
    start();
    // A claim passes when the replay reaches at least that much: 11 against a replay of 15 ranks,
    // while 13 against one of 12 does not. The replay of a known other build is accepted with 202
    // but left unranked, and one of an unknown build is refused.
    const ReplayCase cases[] = {
        {"reached", 12, replayOf(12), 200, "ranked"},
        {"beyond the score", 11, replayOf(15), 200, "ranked"},
        {"edited after the game", 13, replayOf(12), 422, "score_not_reached"},
        {"plays differently", 12, replayOf(12) + " diverged", 422, "replay_diverged"},
        {"unreadable", 12, "garbage", 422, "replay_damaged"},
        {"another build", 40, replayOf(40, "b2"), 202, "unchecked"},
        {"a build nobody knows", 40, replayOf(40, "b9"), 422, "unknown_build"},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Creds who = api_->newAccount(c.name);
        Answer a = api_->submit(who, board_, c.score, c.replay);
        EXPECT_EQ(a.status, c.status) << a.body.dump();
        EXPECT_EQ(a.body[a.status < 300 ? "status" : "error"], c.result);
    }
    Answer page = api_->top(board_);
    EXPECT_EQ(page.body["total"], 2) << "only the two checked scores rank";
    // Shows which number ranks: the 12 that was claimed and reached stands above the claim of 11
    // whose replay went on to 15. The claim counts, not the replay's own total.
    EXPECT_EQ(page.body["entries"][0]["display_name"], "reached");
}

TEST_P(ServerOn, EqualScoresRankByWhoReachedThemFirst) {
    start();
    Creds late = api_->newAccount("Late"), early = api_->newAccount("Early"), twin = api_->newAccount("Twin");
    const Millis t0 = gNow;
    // The clock goes forward for the first submission and back for the next two, so the order of
    // arrival is the opposite of the order in time. "Late" must end up last although it was sent
    // first.
    gNow = t0 + 5000;
    ASSERT_EQ(api_->submitOnline(late, board_, 10, replayOf(10)).status, 200);
    gNow = t0;
    ASSERT_EQ(api_->submitOnline(early, board_, 10, replayOf(10)).status, 200);
    ASSERT_EQ(api_->submitOnline(twin, board_, 10, replayOf(10)).status, 200);
    // Reached at the same instant: the greater id first, on both storages.
    const bool earlyFirst = early.id > twin.id;
    const std::vector<std::string> expected = {earlyFirst ? early.id : twin.id, earlyFirst ? twin.id : early.id,
                                               late.id};
    for (const char* span : {"Daily", "AllTime"}) {
        SCOPED_TRACE(span);
        const Answer page = api_->top(board_, span);
        ASSERT_EQ(page.body["entries"].size(), 3u) << page.body.dump();
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(page.body["entries"][k]["player_id"], expected[k]);
            const Answer own = api_->call("GET",
                                          "/v1/leaderboards/" + board_ + "/players/" + expected[k] + "?span=" + span);
            EXPECT_EQ(own.body["rank"], k + 1) << "a player's own rank agrees with the page";
        }
    }
    // A better score is a new reach: it ranks by its own time.
    gNow = t0 + 9000;
    // Both now have 11, reached at t0 + 9000 and t0 + 9500, so "Late" leads although "Early" was
    // first to 10. The time of the replaced best no longer counts. Twin keeps 10 and is third.
    ASSERT_EQ(api_->submitOnline(late, board_, 11, replayOf(11)).status, 200);
    gNow = t0 + 9500;
    ASSERT_EQ(api_->submitOnline(early, board_, 11, replayOf(11)).status, 200);
    const Answer page = api_->top(board_);
    EXPECT_EQ(page.body["entries"][0]["player_id"], late.id);
    EXPECT_EQ(page.body["entries"][2]["player_id"], twin.id);
    EXPECT_EQ(page.body["total"], 3);
}

// The storage's own answers, checked against one sort of the board: every page at every offset
// (through runs of equal scores and equal times, and past the end), every player's rank and the
// page around it, and a player with no score.
TEST_P(ServerOn, EveryPageAndRankAgreesWithTheBoardInOrder) {
    // Calls the storage without starting a server, so the times are passed in by hand and gNow
    // plays no part.
    const Millis now = kThu20260101 + 10 * 3600 * 1000;
    struct Row {
        std::string id;
        std::int64_t score;
        Millis at;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 23; ++i) {
        // 7 and 23 share no factor, so the ids q100 to q122 come up once each but out of order:
        // q100, q107, q114, q121, q105. An answer in order of insertion would not pass for one in
        // order of id.
        const std::string id = "q" + std::to_string(100 + (i * 7) % 23);
        ASSERT_TRUE(storage_->createAccount({id, "N" + id, "salt", "hash", now}));
        // Four scores and three times make twelve combinations for 23 rows, so eleven pairs are
        // equal in both and are decided by id. The times lie within two seconds of 10:00, so Daily
        // and Weekly hold the same rows as AllTime.
        rows.push_back({id, 10 * (1 + i % 4), now - 1000 * (i % 3)});
        storage_->submit(board_, {id, "N" + id, "", "", now}, rows.back().score, "t" + id, rows.back().at);
    }
    // States the order a storage must keep: the higher score, then the earlier time, then the
    // greater id. Changing the order in one storage means changing it here and in the others.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.score != b.score ? a.score > b.score : a.at != b.at ? a.at < b.at : a.id > b.id;
    });
    const long total = static_cast<long>(rows.size());
    auto expectSlice = [&](const server::Page& p, long from, std::size_t size) {
        EXPECT_EQ(p.total, total);
        // An assertion that fails in a lambda leaves the lambda alone. That is enough here: the
        // loop below does not index past a page that came back too short.
        ASSERT_EQ(p.entries.size(), size);
        for (std::size_t k = 0; k < size; ++k) {
            const Row& r = rows[static_cast<std::size_t>(from) + k];
            const server::Entry& e = p.entries[k];
            EXPECT_EQ(e.rank, from + 1 + static_cast<long>(k));
            EXPECT_EQ(e.playerId, r.id);
            EXPECT_EQ(e.displayName, "N" + r.id);
            EXPECT_EQ(e.score, r.score);
            EXPECT_EQ(e.tag, "t" + r.id);
            EXPECT_EQ(e.atMs, r.at);
        }
    };
    // The sorted scores form runs that start at 0, 5, 11 and 17. The offsets thus fall at the
    // start of a run, inside one and on its last row, then on the last row of the board, 22, and
    // past the end from 23 on.
    for (int limit : {1, 4, 7})
        for (long offset : {0L, 1L, 3L, 5L, 6L, 11L, 16L, 19L, 20L, 22L, 23L, 24L, 1000L}) {
            SCOPED_TRACE("offset " + std::to_string(offset) + " limit " + std::to_string(limit));
            // The size expected is what is left after the offset, held between 0 and the limit:
            // offset 20 with limit 7 gives 3, and offset 24 gives 0 and not -1. The total stays 23
            // in each case.
            expectSlice(storage_->top(board_, server::Span::AllTime, now, offset, limit), offset,
                        static_cast<std::size_t>(std::clamp<long>(total - offset, 0, limit)));
        }
    for (long k = 0; k < total; ++k) {
        const Row& r = rows[static_cast<std::size_t>(k)];
        SCOPED_TRACE(r.id);
        const auto own = storage_->entryOf(board_, server::Span::Daily, now, r.id);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->rank, k + 1);
        // Five places centred on index k start at k - 2, held between 0 and 18: k = 0 starts at 0,
        // k = 10 at 8 and k = 22 at 18. The page therefore stays full at both ends.
        expectSlice(storage_->around(board_, server::Span::Weekly, now, r.id, 5), std::clamp<long>(k - 2, 0, total - 5),
                    5);
    }
    EXPECT_EQ(storage_->count(board_, server::Span::Daily, now), total);
    // This account exists but has no score. It has no entry and an empty page around it, though
    // that page still tells the board's total.
    ASSERT_TRUE(storage_->createAccount({"q0", "None", "salt", "hash", now}));
    EXPECT_FALSE(storage_->entryOf(board_, server::Span::AllTime, now, "q0"));
    const server::Page none = storage_->around(board_, server::Span::AllTime, now, "q0", 5);
    EXPECT_EQ(none.total, total);
    EXPECT_TRUE(none.entries.empty());
}

// A period's count and ranks hold from its first millisecond to its last, and a lower score counts
// no player twice.
TEST_P(ServerOn, CountsTurnWithTheDayAndTheWeekToTheMillisecond) {
    // The two instants are one millisecond apart: Saturday 23:59:59.999 and Sunday 00:00 UTC,
    // where both the day and the week turn.
    const Millis lastOfSaturday = kThu20260101 + 3 * kDay - 1, sunday = kThu20260101 + 3 * kDay;
    for (const char* id : {"a", "b"}) ASSERT_TRUE(storage_->createAccount({id, id, "salt", "hash", 0}));
    const server::AccountRecord a{"a", "a", "", "", 0}, b{"b", "b", "", "", 0};
    storage_->submit(board_, a, 20, "", lastOfSaturday);
    for (server::Span span : server::kSpans) EXPECT_EQ(storage_->count(board_, span, lastOfSaturday), 1);
    // Asks the four ways of reading a board, which must agree that the new period is empty: a
    // count that lagged behind its entries would show here.
    for (server::Span span : {server::Span::Daily, server::Span::Weekly}) {
        EXPECT_EQ(storage_->count(board_, span, sunday), 0);
        EXPECT_TRUE(storage_->top(board_, span, sunday, 0, 10).entries.empty());
        EXPECT_FALSE(storage_->entryOf(board_, span, sunday, "a"));
        EXPECT_TRUE(storage_->around(board_, span, sunday, "a", 5).entries.empty());
    }
    // On Sunday, b gets 5 while a gets 3, improves to 4 and then sends 2, which changes nothing.
    // The day must read b with 5, then a with 4, and a total of 2, not one for each of the four
    // submissions.
    storage_->submit(board_, b, 5, "", sunday);
    storage_->submit(board_, a, 3, "", sunday);
    storage_->submit(board_, a, 4, "", sunday + 1);
    storage_->submit(board_, a, 2, "", sunday + 2);
    const server::Page day = storage_->top(board_, server::Span::Daily, sunday + 2, 0, 10);
    EXPECT_EQ(day.total, 2);
    ASSERT_EQ(day.entries.size(), 2u);
    EXPECT_EQ(day.entries[0].playerId, "b");
    EXPECT_EQ(day.entries[1].score, 4);
    EXPECT_EQ(storage_->entryOf(board_, server::Span::Weekly, sunday + 2, "a")->rank, 2);
    const server::Page all = storage_->top(board_, server::Span::AllTime, sunday + 2, 0, 10);
    EXPECT_EQ(all.total, 2);
    ASSERT_EQ(all.entries.size(), 2u);
    EXPECT_EQ(all.entries[0].score, 20);
    // The Saturday time stays with the 20: the lower scores sent on Sunday must not refresh the
    // time of a best they did not beat, or ties would be ranked wrongly.
    EXPECT_EQ(all.entries[0].atMs, lastOfSaturday);
}

// A best Redis kept before members held the time (member: the player id; info: "tag\nat_ms") still
// reads as it was, and moves to the new member on its next improvement.
TEST_P(ServerOn, ABestKeptBeforeTiesRankedByTimeStillCounts) {
    if (GetParam() != "redis") GTEST_SKIP() << "only Redis kept bests so";
    start();
    Creds old = api_->newAccount("Old"), fresh = api_->newAccount("Fresh");
    // Ranks a score written in the present form, also a 7, so that both forms stand on one board
    // when it is read.
    ASSERT_EQ(api_->submit(fresh, board_, 7, replayOf(7)).status, 200);
    const std::string port = redis_->address().substr(redis_->address().find(':') + 1);
    // The part in braces is a Redis Cluster hash tag: keys that share it lie in one slot, so one
    // board's keys stay on one node.
    const std::string tag = "{lb:" + board_ + "}";
    // Writes the older form by hand: the bare player id as a member with score 7, its tag and time
    // in the info hash, and its name. The account itself was made through the server, so it can
    // sign in and submit later.
    for (const std::vector<std::string>& cmd :
         {std::vector<std::string>{"ZADD", tag + ":z:AllTime:0", "7", old.id},
          std::vector<std::string>{"HSET", tag + ":i:AllTime:0", old.id, "kept\n1000"},
          std::vector<std::string>{"HSET", tag + ":names", old.id, "Old"}}) {
        std::vector<std::string> args{"-p", port};
        args.insert(args.end(), cmd.begin(), cmd.end());
        runCommand("redis-cli", args, *dir_ / "cli.log");
    }
    Answer own = api_->call("GET", "/v1/leaderboards/" + board_ + "/players/" + old.id);
    EXPECT_EQ(own.body["score"], 7);
    EXPECT_EQ(own.body["tag"], "kept");
    EXPECT_EQ(own.body["at_ms"], 1000);
    EXPECT_EQ(api_->top(board_).body["total"], 2);
    // 5 is no new best because the 7 in the older form is found and compared. If it were
    // overlooked, this would count as the player's first score.
    EXPECT_EQ(api_->submit(old, board_, 5, replayOf(5)).body["spans"]["AllTime"]["new_best"], false);
    ASSERT_EQ(api_->submit(old, board_, 9, replayOf(9)).status, 200);
    const Answer page = api_->top(board_);
    // The improvement has to remove the older member as it adds the new one. Were both left, the
    // player would stand twice and the total would be 3.
    EXPECT_EQ(page.body["total"], 2) << "the old member went";
    EXPECT_EQ(page.body["entries"][0]["player_id"], old.id);
    EXPECT_EQ(page.body["entries"][0]["score"], 9);
}

// Each submission in order, with the answer it gets: a resumed run ranks only from where the same
// account's latest checked run of that game on that board ended, and a replay ranks once, for one
// account, on one board.
TEST_P(ServerOn, AResumedRunRanksOnlyWhereTheAccountsLastCheckedRunEnded) {
    server::ServerConfig config = configWith({board_, "other"});
    // With chained off, this board accepts a run that resumes from an unknown point, as the case
    // with resume=99 shows. It still refuses a replay recorded under another account.
    config.boards.push_back({"tests", "Test scores", /*chained=*/false});
    start(config);
    Creds ada = api_->newAccount("Ada"), bob = api_->newAccount("Bob");
    // Kept in one variable because the cases below depend on sending exactly the same text again,
    // to the same and to other accounts and boards.
    const std::string later = "level=7 resume=a4 end=a5 steps=50 build=b1";
    // The steps depend on their order. Ada's chain goes from a1 to a2, then to a4, when a longer
    // run from a1 (300 steps against 200) replaces a2 as the head. A shorter copy ranks without
    // moving the head, so the run from a4 links and moves it to a5. A new game then starts over at
    // c1: resuming from a5 fails and from c1 works. Inserting or moving a step changes what the
    // later ones should answer.
    struct Step {
        const char* name;
        Creds* who;
        std::string board, replay;
        int status;
        std::string result;
    } steps[] = {
        {"a new game needs no proof", &ada, board_, "level=3 end=a1 steps=100 build=b1", 200, "ranked"},
        {"its next run links", &ada, board_, "level=5 resume=a1 end=a2 steps=200 build=b1", 200, "ranked"},
        {"a forged board", &ada, board_, "level=9 resume=ff end=a3 build=b1", 409, "chain_broken"},
        {"another account's board", &bob, board_, "level=9 resume=a2 end=b1 build=b1", 409, "chain_unknown"},
        {"the latest run again, longer", &ada, board_, "level=6 resume=a1 end=a4 steps=300 build=b1", 200, "ranked"},
        {"an earlier copy of it ranks, the head stays", &ada, board_, "level=6 resume=a1 end=a2 steps=200 n=2 build=b1",
         200, "ranked"},
        {"the run after the longest links", &ada, board_, later, 200, "ranked"},
        {"sent again: the same answer", &ada, board_, later, 200, "ranked"},
        {"sent by another account", &bob, board_, later, 403, "replay_of_another_account"},
        {"sent to another board", &ada, "other", later, 409, "replay_on_another_board"},
        {"recorded under another account", &ada, board_, "level=8 account=" + bob.id + " build=b1", 403,
         "replay_of_another_account"},
        {"recorded under its own account", &ada, board_, "level=8 end=c0 account=" + ada.id + " build=b1", 200,
         "ranked"},
        {"no game of the board", &ada, board_, "level=8 scene=lab build=b1", 422, "not_a_board_game"},
        {"a new game starts a new chain", &ada, board_, "level=2 end=c1 build=b1", 200, "ranked"},
        {"the old game no longer links", &ada, board_, "level=8 resume=a5 build=b1", 409, "chain_broken"},
        {"the new one does", &ada, board_, "level=3 resume=c1 end=c2 build=b1", 200, "ranked"},
        {"a test board takes any checked run", &bob, "tests", "level=4 resume=99 scene=lab build=b1", 200, "ranked"},
        {"but only its own account's", &bob, "tests", "level=4 account=" + ada.id + " build=b1", 403,
         "replay_of_another_account"},
    };
    for (const Step& c : steps) {
        SCOPED_TRACE(c.name);
        // The claim is 1 throughout, which every replay here reaches, so the answer depends on the
        // account, the board and the chain and not on the score.
        Answer a = api_->submit(*c.who, c.board, 1, c.replay);
        EXPECT_EQ(a.status, c.status) << a.body.dump();
        EXPECT_EQ(a.body[a.status < 300 ? "status" : "error"], c.result);
        if (a.status >= 400) EXPECT_FALSE(a.body["message"].get<std::string>().empty());
    }
    // A resend may claim what the replay reached, once: nothing counts twice, nothing more counts.
    EXPECT_EQ(api_->submit(ada, board_, 7, later).body["spans"]["AllTime"]["new_best"], true);
    EXPECT_EQ(api_->submit(ada, board_, 7, later).body["spans"]["AllTime"]["new_best"], false);
    EXPECT_EQ(api_->submit(ada, board_, 8, later).body["error"], "score_not_reached");
    Answer page = api_->top(board_);
    EXPECT_EQ(page.body["total"], 1) << "Bob ranks nothing";
}

// A game ranks on Daily and Weekly only from the ticket the server dealt its new game, played in
// that day or week and no faster than the clock; each refusal beside the honest game.
TEST_P(ServerOn, DailyAndWeeklyRankGamesPlayedInThemFromTheirTicket) {
    start();
    const Millis t0 = gNow;
    Creds other = api_->newAccount();
    struct Case {
        const char* name;
        Millis ticketAgo;  // how long before the submission the ticket was dealt
        // Play runs at 60 steps a second: 900 steps are 15 s and fit into the 20 s since the
        // ticket, while 60 * 60 steps are a minute and do not.
        long steps;
        enum { Own, None, WrongSeed, Forged, Others } ticket;
        int status;
        std::string result;
        bool daily, weekly;
    } cases[] = {
        {"played just now from its ticket", 20'000, 900, Case::Own, 200, "ranked", true, true},
        {"played offline", 20'000, 900, Case::None, 200, "ranked", false, false},
        {"its ticket dealt yesterday", kDay, 900, Case::Own, 200, "ranked", false, true},
        {"a seed not its ticket's", 20'000, 900, Case::WrongSeed, 409, "ticket_not_this_game", false, false},
        {"a ticket made up", 20'000, 900, Case::Forged, 400, "bad_ticket", false, false},
        {"another account's ticket", 20'000, 900, Case::Others, 403, "ticket_of_another_account", false, false},
        {"more play than time since its ticket", 20'000, 60 * 60, Case::Own, 422, "faster_than_clock", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Creds who = api_->newAccount();
        // Turns the clock back while the ticket is dealt and forward again before the submission.
        // A ticket from a day earlier dates from Wednesday, which is another day but the same
        // week, so that game ranks on Weekly and not on Daily.
        gNow = t0 - c.ticketAgo;
        auto [token, seed] = api_->gameTicket(c.ticket == Case::Others ? other : who);
        gNow = t0;
        std::string replay = replayOf(5) + " end=e1 steps=" + std::to_string(c.steps);
        if (c.ticket != Case::None) replay += " seed=" + std::to_string(c.ticket == Case::WrongSeed ? seed + 1 : seed);
        // Changes the first character after the dot to one that is sure to differ: a 1 becomes 2,
        // anything else becomes 1. Writing a fixed character could leave the token as it was.
        if (c.ticket == Case::Forged)
            token.replace(token.find('.') + 1, 1, token[token.find('.') + 1] == '1' ? "2" : "1");
        Answer a = api_->outcome(who, api_->send(who, board_, 5, replay, c.ticket == Case::None ? "" : token));
        EXPECT_EQ(a.status, c.status) << a.body.dump();
        EXPECT_EQ(a.body[a.status < 300 ? "status" : "error"], c.result);
        if (a.status >= 400) EXPECT_FALSE(a.body["message"].get<std::string>().empty());
        // A refusal carries no spans, so there is nothing more to compare.
        if (a.status != 200) continue;
        EXPECT_EQ(a.body["spans"]["Daily"]["new_best"], c.daily);
        EXPECT_EQ(a.body["spans"]["Weekly"]["new_best"], c.weekly);
        EXPECT_EQ(a.body["spans"]["AllTime"]["new_best"], true);
    }
    // Three of the seven cases rank. The game from just now counts in all three spans, yesterday's
    // in Weekly and AllTime, and the offline one in AllTime, which makes 1, 2 and 3.
    EXPECT_EQ(api_->top(board_, "Daily").body["total"], 1);
    EXPECT_EQ(api_->top(board_, "Weekly").body["total"], 2);
    EXPECT_EQ(api_->top(board_, "AllTime").body["total"], 3);
}

// The runs after a ticketed new game keep its ticket: its periods, and its clock over all its runs.
// The game's re-send of a best already ranked restores AllTime only.
TEST_P(ServerOn, ALaterRunKeepsItsGamesTicketAndAResendRestoresAllTimeOnly) {
    start();
    Creds ada = api_->newAccount("Ada"), bob = api_->newAccount("Bob");
    const Millis t0 = gNow;
    auto [token, seed] = api_->gameTicket(ada);
    const std::string first = "level=3 end=a1 steps=1200 build=b1 seed=" + std::to_string(seed);
    // 1200 steps are exactly 20 s of play, so a game that takes up all the time since its ticket
    // still passes.
    gNow = t0 + 20'000;
    ASSERT_EQ(api_->outcome(ada, api_->send(ada, board_, 3, first, token)).status, 200);
    const std::string second = "level=6 resume=a1 end=a2 steps=1200 build=b1";
    gNow = t0 + 30'000;  // 40 s of play in 30 s
    EXPECT_EQ(api_->submit(ada, board_, 6, second).body["error"], "faster_than_clock");
    // Now 40 s have gone by for the 40 s played in both runs, so the same replay is accepted. The
    // refusal before did not use it up.
    gNow = t0 + 40'000;
    Answer later = api_->submit(ada, board_, 6, second);
    EXPECT_EQ(later.body["spans"]["Daily"]["new_best"], true) << later.body.dump();
    // A game begun offline gains no periods by a ticket sent with its later run.
    ASSERT_EQ(api_->submit(bob, board_, 2, "level=2 end=b1 steps=60 build=b1").status, 200);
    // Bob's ticket is dealt after his game began and arrives with its second run. That run still
    // ranks, but on AllTime alone, because periods come from the ticket of the new game.
    auto [bobToken, bobSeed] = api_->gameTicket(bob);
    Answer resumed = api_->outcome(
        bob, api_->send(bob, board_, 7, "level=7 resume=b1 end=b2 steps=60 build=b1 seed=" + std::to_string(bobSeed),
                        bobToken));
    EXPECT_EQ(resumed.body["spans"]["Daily"]["new_best"], false) << resumed.body.dump();
    EXPECT_EQ(resumed.body["spans"]["AllTime"]["new_best"], true);

    gNow = t0 + kDay;  // the next day, the game signs in again and re-sends its best
    Answer healed = api_->submit(ada, board_, 6, second);
    ASSERT_EQ(healed.status, 200) << healed.body.dump();
    EXPECT_EQ(healed.body["spans"]["AllTime"]["score"], 6);
    // The replay was played yesterday, so sending it again must not put it on today's board.
    EXPECT_EQ(api_->top(board_, "Daily").body["total"], 0);
    EXPECT_EQ(api_->top(board_, "AllTime").body["entries"][0]["player_id"], bob.id);
}

TEST_P(ServerOn, ReplaysOfOtherBuildsAreKeptOnlyForKnownBuildsAndWithinTheirBytes) {
    auto c = configWith({board_});
    c.knownBuilds = {"b2"};
    // Small bounds, so that a few replays of about 170 bytes reach them: two fit one player's 400
    // bytes and five fit the 1000 for everyone.
    c.asidePerPlayerBytes = 400;
    c.asideTotalBytes = 1000;
    start(c);
    // The bytes kept aside for one player (or everyone, for an empty id), read from the storage itself.
    auto keptBytes = [&](const std::string& player) -> long {
        if (GetParam() == "sqlite") {
            sqlite3* db = nullptr;
            sqlite3_open_v2((*db_ / "scores.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            // TOTAL gives 0.0 when no row matches, where SUM would give NULL, and so the column is
            // read as a double. An empty ?1 makes the condition true for every row and adds up all
            // players.
            sqlite3_prepare_v2(db, "SELECT TOTAL(length(replay)) FROM unchecked WHERE ?1 = '' OR player = ?1", -1, &st,
                               nullptr);
            sqlite3_bind_text(st, 1, player.c_str(), -1, SQLITE_TRANSIENT);
            const long n = sqlite3_step(st) == SQLITE_ROW ? static_cast<long>(sqlite3_column_double(st, 0)) : -1;
            sqlite3_finalize(st);
            sqlite3_close(db);
            return n;
        }
        server::RedisClient redis(GetParam() == "redis" ? redis_->address() : cluster_->node(1).address());
        const std::string key = "{lb:" + board_ + "}:aside:bytes";
        // Redis keeps the sums ready in a hash, one field for each player, and the field with the
        // empty name holds the sum for everyone. A field that is absent gives no string reply and
        // is read as 0.
        server::RedisReply r = redis.command(key, {"HGET", key, player});
        return r && r->type == REDIS_REPLY_STRING ? std::stol(std::string(r->str, r->len)) : 0;
    };
    const std::string padded = replayOf(40, "b2") + " " + std::string(150, 'x');  // about 170 bytes
    Creds flood = api_->newAccount();
    EXPECT_EQ(api_->submit(flood, board_, 40, replayOf(40, "b9")).body["error"], "unknown_build")
        << "a build name anyone can make up";
    // Each send is answered "unchecked", whatever is dropped to make room. Three such replays
    // would come to about 519 bytes, over the 400 allowed to one player.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(api_->submit(flood, board_, 40, padded).body["status"], "unchecked");
    EXPECT_LE(keptBytes(flood.id), 400);
    EXPECT_GE(keptBytes(flood.id), 170) << "the newest stays";
    // About 570 bytes do not fit the player's 400 even with everything else dropped, so this one
    // is refused outright.
    EXPECT_EQ(api_->submit(flood, board_, 40, padded + std::string(400, 'y')).body["error"], "too_large");
    // Uses new accounts so that the bound for everyone is the one reached, not the bound for one
    // player. Five replays come to about 865 bytes and a sixth would pass 1000, hence the lower
    // limit of 800 below.
    for (int p = 0; p < 5; ++p) {
        Creds other = api_->newAccount();
        for (int i = 0; i < 2; ++i) EXPECT_EQ(api_->submit(other, board_, 40, padded).status, 202);
    }
    EXPECT_LE(keptBytes(""), 1000);
    EXPECT_GE(keptBytes(""), 800);
    EXPECT_EQ(api_->top(board_).body["total"], 0) << "none of them ranks";
}

// SetUp compares these names and treats one it does not know as the cluster, so a new storage
// needs its own branch there. The name also ends the test's name, where GoogleTest accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Storage, ServerOn, ::testing::Values("sqlite", "redis", "cluster"),
                         [](const auto& info) { return info.param; });

// Refusals that do not depend on the storage.
class ServerRefuses : public ::testing::Test {
protected:
    void SetUp() override { storage_ = server::openSqliteStorage((dir_ / "s.sqlite").string()); }
    // Some tests call this again for a second server on the same storage. The new one is built
    // before the old one goes, which port 0 allows, and the client is then replaced to match. The
    // default queue of 16 is also the capacity that the metrics test expects.
    void start(server::ServerConfig c, int workers = 2, std::size_t queue = 16) {
        live_ = std::make_unique<LiveServer>(*storage_, std::move(c), fakeCheck, workers, queue);
        api_ = std::make_unique<Api>(live_->port());
    }
    TempDir dir_{"salvo-refuses"};
    std::unique_ptr<server::Storage> storage_;
    std::unique_ptr<LiveServer> live_;
    std::unique_ptr<Api> api_;
};

TEST_F(ServerRefuses, BadRequestsWithAClearJsonError) {
    auto c = configWith({"b"});
    // Small enough that the case with a body of 5000 blanks is over it, while the other bodies
    // stay well below.
    c.maxBodyBytes = 4096;
    start(c);
    Creds me = api_->newAccount();
    // The names below hold a control character, a right-to-left override (U+202E), a cut-off UTF-8
    // sequence and blanks beyond ASCII. The cut-off one is answered bad_json and not bad_name,
    // since a JSON text must be valid UTF-8 before a name can be read from it.
    struct Case {
        const char* name;
        std::string method, path, body;
        bool signedIn;
        int status;
        const char* error;
    } cases[] = {
        {"not json", "POST", "/v1/leaderboards/b/scores", "{score:", true, 400, "bad_json"},
        {"negative score", "POST", "/v1/leaderboards/b/scores", R"({"score":-1,"replay":"eA=="})", true, 400,
         "bad_score"},
        {"fractional score", "POST", "/v1/leaderboards/b/scores", R"({"score":1.5,"replay":"eA=="})", true, 400,
         "bad_score"},
        {"no replay", "POST", "/v1/leaderboards/b/scores", R"({"score":1})", true, 400, "replay_required"},
        {"replay not base64", "POST", "/v1/leaderboards/b/scores", R"({"score":1,"replay":"%%%"})", true, 400,
         "bad_replay"},
        {"long tag", "POST", "/v1/leaderboards/b/scores",
         R"({"score":1,"replay":"eA==","tag":")" + std::string(65, 't') + "\"}", true, 400, "bad_tag"},
        {"not signed in", "POST", "/v1/leaderboards/b/scores", R"({"score":1,"replay":"eA=="})", false, 401,
         "sign_in_required"},
        {"unknown board", "POST", "/v1/leaderboards/zz/scores", R"({"score":1,"replay":"eA=="})", true, 404,
         "unknown_leaderboard"},
        {"unknown board read", "GET", "/v1/leaderboards/zz/top", "", false, 404, "unknown_leaderboard"},
        {"unknown span", "GET", "/v1/leaderboards/b/top?span=Hourly", "", false, 400, "bad_span"},
        {"page too long", "GET", "/v1/leaderboards/b/top?limit=1000", "", false, 400, "bad_page"},
        {"offset not a number", "GET", "/v1/leaderboards/b/top?offset=1e3", "", false, 400, "bad_page"},
        {"around a bad id", "GET", "/v1/leaderboards/b/around?player=x'--", "", false, 400, "bad_player"},
        {"no such path", "GET", "/v2/anything", "", false, 404, "not_found"},
        {"body too large", "POST", "/v1/leaderboards/b/scores", std::string(5000, ' '), true, 413, "too_large"},
        {"name with a control", "PUT", "/v1/me", R"({"display_name":"a\u0007b"})", true, 400, "bad_name"},
        {"name with an override", "PUT", "/v1/me",
         "{\"display_name\":\"ab\xe2\x80\xae"
         "cd\"}",
         true, 400, "bad_name"},
        {"name too long", "PUT", "/v1/me", R"({"display_name":")" + std::string(25, 'n') + "\"}", true, 400,
         "bad_name"},
        {"empty name", "PUT", "/v1/me", R"({"display_name":""})", true, 400, "bad_name"},
        {"name not utf-8", "PUT", "/v1/me", "{\"display_name\":\"a\xc3\"}", true, 400, "bad_json"},
        {"blanks only", "PUT", "/v1/me", R"({"display_name":" \u00a0\u3000"})", true, 400, "bad_name"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The body goes out as raw text, because some cases are not valid JSON and could not be
        // built as a json value.
        Answer a = api_->call(k.method, k.path, nullptr, k.signedIn ? &me : nullptr, k.body.empty() ? " " : k.body);
        EXPECT_EQ(a.status, k.status);
        EXPECT_EQ(a.body["error"], k.error) << a.body.dump();
        EXPECT_TRUE(a.body["message"].is_string());
    }
    // A name of 24 characters beyond ASCII is fine.
    EXPECT_EQ(api_->call("PUT", "/v1/me", {{"display_name", "Zoë Ünal 名前 " + std::string(11, 'x')}}, &me).status,
              200);
}

// Sends `head` and then up to `chunks` chunks of `chunk` bytes on a raw connection, stopping when
// the server stops reading (a 2 s send timeout) or answers; returns the answer's first bytes and
// how many body bytes went out.
std::pair<std::string, std::size_t> chunkedPost(int port, const std::string& head, std::size_t chunk, int chunks) {
    // A raw socket gives control over the chunks and shows how far the server reads, which a
    // finished HTTP client would hide.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::size_t sent = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
        char size[32];
        // A chunk is its size in hex, a line end, the data and another line end: 16 KiB goes out
        // as "4000", the bytes and the closing line end.
        std::snprintf(size, sizeof size, "%zx\r\n", chunk);
        const std::string piece = size + std::string(chunk, 'x') + "\r\n";
        for (int i = 0; i < chunks; ++i) {
            char peek;
            // Peeking leaves the answer in the socket for the recv at the end, and MSG_DONTWAIT
            // keeps the loop from blocking when there is none yet.
            if (::recv(fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) > 0) break;  // answered already
            // A short or timed-out send means the server no longer reads. MSG_NOSIGNAL makes a
            // closed connection an error here; without it SIGPIPE would end the whole test
            // program.
            if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) break;
            sent += chunk;
        }
        // The closing chunk goes out only if the others did. With chunks at 0 the sums would be
        // equal too (0 and 0), so that case is excluded: there the caller has already put the
        // whole body into head.
        if (chunks > 0 && sent == chunk * static_cast<std::size_t>(chunks)) ::send(fd, "0\r\n\r\n", 5, MSG_NOSIGNAL);
    }
    std::string answer(512, '\0');
    const ssize_t n = ::recv(fd, answer.data(), answer.size(), 0);
    ::close(fd);
    // Cuts the buffer to what arrived. A timeout or a closed connection gives an empty answer, in
    // which the callers find no status and so fail.
    answer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return {answer, sent};
}

TEST_F(ServerRefuses, AChunkedBodyIsBoundedLikeAnyOther) {
    auto c = configWith({"b"});
    c.maxBodyBytes = 64 << 10;
    start(c);
    Creds me = api_->newAccount();
    const std::string auth = "Authorization: Bearer " + me.id + ":" + me.secret + "\r\n";
    auto head = [&](const std::string& request) {
        return request + " HTTP/1.1\r\nHost: x\r\n" + auth + "Transfer-Encoding: chunked\r\n\r\n";
    };
    // Four of these chunks fill the 64 KiB bound and the fifth goes over it, out of 4096 offered.
    const std::size_t chunk = 16 << 10;
    for (const char* request : {"POST /v1/leaderboards/b/scores", "POST /v1/accounts", "POST /v1/nowhere"}) {
        const auto [answer, sent] = chunkedPost(live_->port(), head(request), chunk, 4096);  // 64 MiB offered
        // A path that does not exist is answered 404 even with an endless body, and the sending
        // must stop early there as well.
        EXPECT_NE(answer.find(std::string(request) == "POST /v1/nowhere" ? " 404 " : " 413 "), std::string::npos)
            << request << ": " << answer;
        // The limit is far above 64 KiB because the sockets' buffers on both sides take in bytes
        // that the server itself has not read.
        EXPECT_LT(sent, std::size_t{32} << 20) << request << ": the server stopped reading long before the end";
    }
    // A chunked body within the bound is read as any other.
    const std::string rename = head("PUT /v1/me");
    const std::string body = R"({"display_name": "Chunky"})";
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    // Sends the head, one chunk and the closing chunk in one piece, so no further chunks are asked
    // for. The 26 bytes of the body are announced as "1a".
    const auto [answer, sent] = chunkedPost(live_->port(), rename + size + body + "\r\n0\r\n\r\n", 0, 0);
    EXPECT_NE(answer.find(" 200 "), std::string::npos) << answer;
    EXPECT_EQ(api_->call("GET", "/v1/me", nullptr, &me).body["display_name"], "Chunky");
}

TEST_F(ServerRefuses, OnlyANamedProxySaysWhoItsClientIs) {
    for (const bool trusted : {false, true}) {
        auto c = configWith({"b"});
        // So slow that nothing comes back during the test, which leaves exactly the burst of 2
        // accounts for each address.
        c.accountRate = 0.001;
        c.accountBurst = 2;
        if (trusted)
            c.trustedProxies = {"127.0.0.1"};
        else
            c.trustedProxies = {"127.0.0.2"};
        start(c);
        httplib::Client client("127.0.0.1", live_->port());
        int made = 0;
        for (int i = 0; i < 5; ++i) {
            auto r = client.Post("/v1/accounts", {{"X-Real-IP", "10.0.0." + std::to_string(i)}}, "{}",
                                 "application/json");
            made += r && r->status == 201;
        }
        EXPECT_EQ(made, trusted ? 5 : 2) << (trusted ? "each client its own limit" : "the header is ignored");
        // A trusted proxy's header that is no address counts as the proxy's own requests.
        int junk = 0;
        for (int i = 0; i < 3; ++i) {
            auto r = client.Post("/v1/accounts", {{"X-Real-IP", "not an address"}}, "{}", "application/json");
            junk += r && r->status == 201;
        }
        EXPECT_EQ(junk, trusted ? 2 : 0);
    }
}

TEST_F(ServerRefuses, AFullCheckQueueSaysRetryLater) {
    start(configWith({"b"}), /*workers=*/1, /*queue=*/1);
    std::vector<Creds> players;
    // Makes the accounts beforehand, so that the four submissions start as close together as
    // possible.
    for (int i = 0; i < 4; ++i) players.push_back(api_->newAccount());
    std::vector<std::future<Answer>> answers;
    for (const Creds& p : players)
        answers.push_back(std::async(std::launch::async, [&, p] {
            // Each thread has a client of its own, so the requests go out side by side and do not
            // wait for one another on a shared connection.
            Api own(live_->port());
            return own.submit(p, "b", 3, replayOf(3) + " slow");
        }));
    int ranked = 0, busy = 0;
    for (auto& f : answers) {
        Answer a = f.get();
        if (a.status == 200) ++ranked;
        if (a.status == 503) {
            ++busy;
            EXPECT_EQ(a.body["error"], "busy");
            EXPECT_FALSE(a.retryAfter.empty());
        }
    }
    // How many get through depends on timing, so just one of each kind is required. The sum of 4
    // shows that no submission ended in a third way.
    EXPECT_GE(ranked, 1);
    EXPECT_GE(busy, 1) << "one worker and one queue place cannot take four slow checks at once";
    EXPECT_EQ(ranked + busy, 4);
}

// A submission is answered at once, whatever its check costs; only its sender can poll the check,
// and a refused replay costs the sender part of its write limit.
TEST_F(ServerRefuses, ASubmissionIsAnsweredAtOnceAndOnlyItsSenderPollsIt) {
    auto c = configWith({"b"});
    c.playerRate = 0.001;
    // Exactly enough for this test: the first submission takes 1, the second takes 1 and its
    // refusal 10 more, which leaves nothing for the third.
    c.playerBurst = 12;
    start(c, /*workers=*/1);
    Creds a = api_->newAccount(), b = api_->newAccount();
    const auto sent = std::chrono::steady_clock::now();
    Answer ticket = api_->send(a, "b", 3, replayOf(3) + " slow");
    // The answer comes before the check could have ended, so it cannot have waited for it.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(250)) << "the check takes 300 ms";
    ASSERT_EQ(ticket.status, 202);
    EXPECT_EQ(ticket.body["status"], "checking");
    const std::string check = "/v1/checks/" + ticket.body["check"].get<std::string>();
    // The same error as for an id that does not exist, so the answer does not tell another player
    // that there is such a check.
    EXPECT_EQ(api_->call("GET", check, nullptr, &b).body["error"], "unknown_check") << "another player's check";
    EXPECT_EQ(api_->call("GET", check).status, 401);
    EXPECT_EQ(api_->outcome(a, ticket).body["status"], "ranked");
    EXPECT_EQ(api_->call("GET", check, nullptr, &a).status, 200) << "the outcome stays to be asked again";

    EXPECT_EQ(api_->submit(a, "b", 9, replayOf(9) + " diverged").body["error"], "replay_diverged");
    Answer after = api_->send(a, "b", 4, replayOf(4));
    EXPECT_EQ(after.status, 429) << "the refused check took ten of the player's tokens: " << after.body.dump();
    EXPECT_EQ(api_->submit(b, "b", 4, replayOf(4)).status, 200) << "another player pays nothing for it";
}

TEST_F(ServerRefuses, LimitsPerAddressPlayerAndNewAccount) {
    auto c = configWith({"b"});
    c.accountRate = 0.001;
    // The two accounts the test needs use up this burst, and the third is the one refused.
    c.accountBurst = 2;
    c.playerRate = 0.001;
    c.playerBurst = 2;
    start(c);
    Creds a = api_->newAccount(), b = api_->newAccount();
    EXPECT_EQ(api_->call("POST", "/v1/accounts", json::object()).body["error"], "too_many_accounts");
    EXPECT_EQ(api_->submit(a, "b", 1, replayOf(1)).status, 200);
    EXPECT_EQ(api_->submit(a, "b", 2, replayOf(2)).status, 200);
    EXPECT_EQ(api_->submit(a, "b", 3, replayOf(3)).status, 429);
    EXPECT_EQ(api_->submit(b, "b", 3, replayOf(3)).status, 200) << "another player has its own limit";

    // Starts again from the common settings, so the limits on accounts and players are off and the
    // 429s below can come only from the address.
    auto d = configWith({"b"});
    d.addressRate = 0.001;
    d.addressBurst = 5;
    start(d);
    int limited = 0;
    for (int i = 0; i < 8; ++i) limited += api_->top("b").status == 429;
    // Eight requests less the burst of five.
    EXPECT_EQ(limited, 3);
}

// Each connection holds a request thread: a client that leaves as many connections idle as there
// are threads keeps other players waiting only until those idle ones are closed.
TEST_F(ServerRefuses, IdleConnectionsHoldOtherPlayersBackOnlyBriefly) {
    auto c = configWith({"b"});
    c.httpThreads = 2;
    start(c);
    // Keeps the clients alive until the end of the test, because destroying one would close its
    // connection and free the thread too early.
    std::vector<std::unique_ptr<httplib::Client>> idle;
    for (int i = 0; i < c.httpThreads; ++i) {
        auto& client = idle.emplace_back(std::make_unique<httplib::Client>("127.0.0.1", live_->port()));
        client->set_keep_alive(true);
        // A connection opens with its first request, so one has to be made before it can sit idle
        // and hold a thread.
        ASSERT_TRUE(client->Get("/healthz"));  // and its connection stays open
    }
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(api_->top("b").status, 200);
    const auto waited = std::chrono::steady_clock::now() - asked;
    // The request may have to wait until the server closes an idle connection, so that time is
    // allowed, with five seconds to spare for a slow machine.
    EXPECT_LT(waited, std::chrono::seconds(server::kIdleConnectionSeconds + 5))
        << std::chrono::duration_cast<std::chrono::seconds>(waited).count() << " s";
}

TEST_F(ServerRefuses, HealthAndMetricsForOperators) {
    start(configWith({"b"}));
    Creds a = api_->newAccount();
    // The counts below are exact and start from zero with this server, so another request here to
    // the same route would change them.
    api_->submit(a, "b", 4, replayOf(4));
    api_->top("b");
    api_->top("nope");
    EXPECT_EQ(api_->call("GET", "/healthz").body["status"], "ok");
    httplib::Client c("127.0.0.1", live_->port());
    auto r = c.Get("/metrics");
    ASSERT_TRUE(r);
    // The +Inf bucket of a Prometheus histogram counts every observation, whatever it took, so
    // this line does not depend on the speed of the machine. The "top" route is counted apart by
    // status: 200 for the known board and 404 for the unknown one.
    for (const char* line :
         {"salvo_requests_total{route=\"top\",code=\"200\"} 1", "salvo_requests_total{route=\"top\",code=\"404\"} 1",
          "salvo_request_seconds_bucket{route=\"submit\",le=\"+Inf\"} 1",
          "salvo_checks_total{outcome=\"reproduced\"} 1", "salvo_check_queue_capacity 16",
          "salvo_check_queue_waiting 0"})
        EXPECT_NE(r->body.find(line), std::string::npos) << line << "\n" << r->body;
    // One line a request, each naming the path and status.
    const std::string log = live_->log();
    EXPECT_NE(log.find("GET /v1/leaderboards/nope/top 404"), std::string::npos) << log;
    EXPECT_EQ(log.find(a.secret), std::string::npos);
}

}  // namespace
}  // namespace salvo::testing
