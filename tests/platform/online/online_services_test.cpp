// The game's online sign-in and leaderboards against a real score server on loopback (SQLite, a
// stand-in replay player), and against servers that are down, slow or answer garbage.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "app/services_setup.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "redis_storage.h"
#include "server/real_parts.h"
#include "server/server_fixture.h"
#include "sqlite_storage.h"

namespace salvo::testing {
namespace {

using namespace std::chrono_literals;

/// A scene whose sign-in and leaderboards talk to `server`; its store files live in `dir`.
class OnlineScene {
public:
    // `extra` is spliced in after the last setting, so text passed here has to begin with a comma.
    // Requests time out after 400 ms and retries are a second apart, which keeps the outage tests
    // short.
    OnlineScene(const std::string& server, const fs::path& dir, const std::string& extra = "") {
        std::string error;
        const std::string settings = R"({"online": {"server": ")" + server + R"(", "timeout_ms": 400, "retry_s": 1)" +
                                     extra + "}}";
        EXPECT_TRUE(scene.settings().merge(settings, error)) << error;
        // The offline services come first because installOnlineServices takes them as an argument
        // and builds on them.
        services = installOfflineServices(scene, ":memory:", true);
        // The callback reads `replay` each time it is called, so a test can change the field
        // between two submissions. It captures `this`, so an OnlineScene must stay at its address.
        installOnlineServices(scene, *services, (dir / "store.sqlite").string(),
                              [this](std::int64_t) { return replay; });
        // `online` is null when no online service was set up.
        if (services->online) services->online->waitSettled();
    }
    // `replay` is declared after `services` and would be destroyed before it. Resetting the
    // services here keeps the string alive for a callback that still runs while they shut down.
    ~OnlineScene() { services.reset(); }

    void frame() {
        const auto start = std::chrono::steady_clock::now();
        services->update(1.0f / 60);
        scene.frame(1.0f / 60);
        // Measured before the sleep below, so only the work of the frame counts.
        longestFrame = std::max(longestFrame, std::chrono::steady_clock::now() - start);
        // Gives the network threads time to run. A frame adds 1/60 s of game time but may take
        // little more than these 2 ms, so game time can run about eight times as fast as real
        // time.
        std::this_thread::sleep_for(2ms);
        elapsed += 1.0 / 60;
    }
    /// Frames until `done`, at most `limit` of real time.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the first frame, so one that already holds costs none.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame();
        }
        return true;
    }
    // Turns the callback interface into a plain call: it starts the sign-in and runs frames until
    // the answer is there. After a timeout the default result is returned, so callers fail on a
    // check and not on an empty optional.
    SignInResult signIn(bool silent = false) {
        std::optional<SignInResult> r;
        auto done = [&](SignInResult x) { r = x; };
        if (silent)
            scene.services().signIn->signInSilently({}, done);
        else
            scene.services().signIn->signIn({}, done);
        EXPECT_TRUE(until([&] { return r.has_value(); }));
        return r.value_or(SignInResult{});
    }
    SubmissionResult submit(const std::string& board, std::int64_t score) {
        std::optional<SubmissionResult> r;
        scene.services().leaderboards->submitScore(board, score, "", [&](SubmissionResult x) { r = x; });
        EXPECT_TRUE(until([&] { return r.has_value(); }));
        return r.value_or(SubmissionResult{});
    }
    ScorePage top(const std::string& board, const std::string& collection = "Public") {
        std::optional<ScorePage> r;
        scene.services().leaderboards->loadTopScores(board, "AllTime", collection, 20, false,
                                                     [&](ScorePage x) { r = x; });
        EXPECT_TRUE(until([&] { return r.has_value(); }));
        return r.value_or(ScorePage{});
    }
    OnlineLeaderboards& online() { return *services->online->leaderboards; }
    // Counts matching lines, which lets the tests tell a message logged once from one repeated
    // with every retry.
    int linesWith(const std::string& text) {
        int n = 0;
        for (const auto& l : scene.log().lines(LogChannel::General)) n += l.find(text) != std::string::npos;
        return n;
    }
    std::vector<std::string> screenTexts() {
        std::vector<std::string> out;
        // Objects on their way out are skipped, because a closed screen's texts may still be in
        // the scene's list.
        for (Object* o : scene.objects())
            if ((o->name() == "LeaderboardRow" || o->name() == "LeaderboardName") && o->text() && !o->removing())
                out.push_back(o->text()->text);
        return out;
    }

    Scene scene{makeBox2dWorld()};
    std::unique_ptr<OfflineServices> services;
    std::string replay = "level=100 build=b1";
    std::chrono::steady_clock::duration longestFrame{};
    // Game time in seconds, not real time.
    double elapsed = 0;
};

class OnlineGame : public ::testing::Test {
protected:
    void SetUp() override {
        // The storage is opened once and outlives any single server, so scores and accounts are
        // still there after live_.reset() and startServer().
        storage_ = server::openSqliteStorage((dir_ / "server.sqlite").string());
        startServer();
    }
    void startServer() {
        server::ServerConfig c;
        c.boards = {{"best", "Best level"}, {"panel", "Test leaderboard"}};
        // Port 0 the first time lets the system choose a free one. The chosen port is kept below,
        // so a restarted server answers at the address the scenes already have.
        c.port = port_;
        // With these rates at 0 ten players can sign in and submit in quick succession from one
        // loopback address.
        c.accountRate = c.addressRate = c.playerRate = 0;
        // Replays naming this build are kept but not ranked, unlike those of b1.
        c.knownBuilds = {"other"};
        live_ = std::make_unique<LiveServer>(*storage_, c);
        port_ = live_->port();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Members are destroyed from the last to the first: the server goes before the storage it
    // refers to, and the storage before the directory with its file.
    TempDir dir_{"salvo-online"};
    std::unique_ptr<server::Storage> storage_;
    std::unique_ptr<LiveServer> live_;
    int port_ = 0;
};

TEST_F(OnlineGame, AFirstSignInMakesAnAccountOnlyItsOwnerCanRead) {
    TempDir home("salvo-home");
    std::string id;
    {
        // The block ends the first run, so the scene made after it can know the account only from
        // the files in `home`.
        OnlineScene s(url(), home.path());
        EXPECT_FALSE(s.scene.services().signIn->lastSignedInAccount());
        const SignInResult silent = s.signIn(true);
        EXPECT_EQ(silent.status, status::SignInRequired) << "a silent sign-in makes no account";
        const SignInResult r = s.signIn();
        ASSERT_TRUE(r.succeeded) << r.error.message;
        EXPECT_EQ(statusName(r.status), "SUCCESS");
        id = r.account->id;
        EXPECT_EQ(s.scene.services().signIn->lastSignedInAccount()->id, id);
    }
    const fs::path file = home / "store.sqlite.account.json";
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask keeps the permission bits: read and write for the owner, nothing for the group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    const std::string secret = json::parse(readFile(file))["secret"];
    Creds creds{id, secret};
    // Asks the server directly, which shows that the stored id and secret are themselves enough to
    // sign in.
    EXPECT_EQ(Api(port_).call("GET", "/v1/me", nullptr, &creds).status, 200);
    EXPECT_EQ(live_->log().find(secret), std::string::npos);

    // The next run remembers the account and proves it again; signing out forgets it here.
    OnlineScene again(url(), home.path());
    // Checked before any sign-in of this run, so the id comes from the file.
    EXPECT_EQ(again.scene.services().signIn->lastSignedInAccount()->id, id);
    EXPECT_TRUE(again.signIn(true).succeeded);
    for (const auto& line : again.scene.log().lines(LogChannel::General))
        EXPECT_EQ(line.find(secret), std::string::npos);
    bool out = false;
    again.scene.services().signIn->signOut([&] { out = true; });
    ASSERT_TRUE(again.until([&] { return out; }));
    EXPECT_FALSE(again.scene.services().signIn->lastSignedInAccount());
    EXPECT_FALSE(fs::exists(file));
    // The server revoked the secret too: a copy of the file kept elsewhere signs in no more.
    EXPECT_TRUE(again.until([&] { return Api(port_).call("GET", "/v1/me", nullptr, &creds).status == 401; }));
}

TEST_F(OnlineGame, PlayersShareOneBoardAndOnlyCheckedScoresRank) {
    // Separate directories give the two scenes separate accounts.
    TempDir a("salvo-a"), b("salvo-b");
    OnlineScene ada(url(), a.path()), bob(url(), b.path());
    ASSERT_TRUE(ada.signIn().succeeded);
    ASSERT_TRUE(bob.signIn().succeeded);
    ada.replay = "level=40 build=b1";
    bob.replay = "level=30 build=b1";
    const SubmissionResult first = ada.submit("best", 40);
    ASSERT_TRUE(first.succeeded) << first.error.message;
    EXPECT_TRUE(first.allTime.newBest);
    EXPECT_EQ(first.allTime.formattedScore, "40");
    ASSERT_TRUE(bob.submit("best", 30).succeeded);

    const SubmissionResult edited = bob.submit("best", 31);  // more than the replay reaches
    EXPECT_FALSE(edited.succeeded);
    EXPECT_EQ(edited.error.code, status::DeveloperError);
    EXPECT_NE(edited.error.message.find("reaches 30"), std::string::npos) << edited.error.message;
    bob.replay = "level=99 build=other";
    EXPECT_FALSE(bob.submit("best", 99).succeeded) << "another build's replay is kept, not ranked";

    const ScorePage page = bob.top("best");
    ASSERT_TRUE(page.succeeded) << page.error.message;
    EXPECT_EQ(page.leaderboardDisplayName, "Best level");
    // Only 40 and 30 are listed: neither the refused 31 nor the 99 from the other build left a
    // trace on the board.
    ASSERT_EQ(page.entries.size(), 2u);
    EXPECT_EQ(page.entries[0].rawScore, 40);
    EXPECT_EQ(page.entries[0].displayRank, "1");
    EXPECT_EQ(page.entries[1].scoreHolder, bob.scene.services().signIn->lastSignedInAccount()->id);
    const ScorePage social = bob.top("best", "Social");
    // The social collection holds just the player's own score here, though the public one has two.
    ASSERT_EQ(social.entries.size(), 1u);
    EXPECT_EQ(social.entries[0].rawScore, 30);

    std::optional<LeaderboardsResult> info;
    bob.scene.services().leaderboards->loadLeaderboard("best", true, [&](LeaderboardsResult r) { info = r; });
    ASSERT_TRUE(bob.until([&] { return info.has_value(); }));
    ASSERT_TRUE(info->succeeded);
    const auto& variants = info->leaderboards.at(0).variants;
    // Games sent without a game ticket rank on AllTime only: its public and social variants.
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].timeSpan, "AllTime");
    EXPECT_EQ(variants[0].numScores, 2);
    // Ranks count from 1, so second place behind the 40 is 2.
    EXPECT_EQ(variants[0].playerRank, 2);

    // The ranking screen: the shared board's top rows, the player's own highlighted.
    bob.scene.services().leaderboards->showAllLeaderboards(nullptr, nullptr);
    ASSERT_TRUE(bob.until([&] { return bob.online().screensOpen() == 1; }));
    const auto texts = bob.screenTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Best level"), texts.end());
    EXPECT_NE(
        std::find_if(texts.begin(), texts.end(),
                     [](const std::string& t) { return t.find("1.  ") == 0 && t.find("40") != std::string::npos; }),
        texts.end());
}

TEST_F(OnlineGame, TheScreenShowsTheTopEightAndThePlayersOwnRank) {
    // The directories are declared first and so removed last, after the scenes that use them. The
    // scenes are held by pointer because their callbacks capture `this`, which a growing vector
    // must not move.
    std::vector<std::unique_ptr<TempDir>> homes;
    std::vector<std::unique_ptr<OnlineScene>> players;
    for (int i = 0; i < 10; ++i) {
        homes.push_back(std::make_unique<TempDir>("salvo-p"));
        players.push_back(std::make_unique<OnlineScene>(url(), homes.back()->path()));
        ASSERT_TRUE(players.back()->signIn().succeeded);
        // The scores run from 100 down to 91, so the last player, whose scene opens the screen, is
        // tenth.
        players.back()->replay = "level=" + std::to_string(100 - i) + " build=b1";
        ASSERT_TRUE(players.back()->submit("best", 100 - i).succeeded);
    }
    OnlineScene& last = *players.back();
    last.scene.services().leaderboards->showAllLeaderboards(nullptr, nullptr);
    ASSERT_TRUE(last.until([&] { return last.online().screensOpen() == 1; }));
    std::vector<std::string> rows;
    // Rows start with a rank, a dot and two spaces; the filter drops the other texts on the
    // screen, such as the board's name.
    for (const auto& t : last.screenTexts())
        if (t.find(".  ") != std::string::npos) rows.push_back(t);
    ASSERT_EQ(rows.size(), 9u) << "eight of the top and the player's own tenth place";
    EXPECT_EQ(rows[0].substr(0, 4), "1.  ");
    EXPECT_EQ(rows[8].substr(0, 5), "10.  ");
    EXPECT_NE(rows[8].find("91"), std::string::npos);
}

// While the server is down the ranking screen shows the board it last fetched, said to be not
// current; with none fetched yet it says so, and never that the game has no leaderboards. The notice
// sits between the title and the columns, every text as wide as what it stands in.
TEST_F(OnlineGame, WhileTheServerIsDownTheScreenShowsTheLastBoardFetchedMarkedSo) {
    TempDir home("salvo-home");
    OnlineScene s(url(), home.path());
    ASSERT_TRUE(s.signIn().succeeded);
    auto open = [&] {
        s.scene.services().leaderboards->showAllLeaderboards(nullptr, nullptr);
        return s.until([&] { return s.online().screensOpen() == 1; });
    };
    // Waits until the screen is counted as closed, so the next open() cannot be satisfied by the
    // old one.
    auto close = [&] {
        s.scene.findByName("LeaderboardClose")->button()->onClick();
        return s.until([&] { return s.online().screensOpen() == 0; });
    };
    // Gives an empty string both when there is no notice and when it is already being removed.
    auto notice = [&]() -> std::string {
        const Object* n = s.scene.findByName("LeaderboardNotice").get();
        return n && !n->removing() ? n->text()->text : "";
    };
    // Destroys the server but not its storage. Nothing has been fetched by now, so there is no
    // earlier board to fall back on.
    live_.reset();
    ASSERT_TRUE(open());
    EXPECT_NE(notice().find("no board was fetched yet"), std::string::npos) << notice();
    EXPECT_FALSE(s.scene.findByName("LeaderboardEmpty"));
    ASSERT_TRUE(close());

    startServer();
    s.replay = "level=40 build=b1";
    ASSERT_TRUE(s.submit("best", 40).succeeded);
    ASSERT_TRUE(open());
    // The board came from a running server, so no notice may be shown.
    EXPECT_EQ(notice(), "");
    ASSERT_TRUE(close());

    live_.reset();
    ASSERT_TRUE(open());
    // Position 0 means that the notice begins with these words, not merely that it contains them.
    EXPECT_EQ(notice().find("Not current"), 0u) << notice();
    const auto texts = s.screenTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Best level"), texts.end());
    EXPECT_NE(
        std::find_if(texts.begin(), texts.end(),
                     [](const std::string& t) { return t.find("1.  ") == 0 && t.find("40") != std::string::npos; }),
        texts.end());

    // Gives the lower and upper corner of an object on the canvas from its centre and half its
    // size: a size of {200, 40} at {0, 100} spans y from 80 to 120. Since y grows upwards, "under"
    // means a smaller y.
    auto box = [&](const Object& o) {
        const Vec2 c = s.scene.canvasPosition(o), h = o.rect()->size * 0.5f;
        return std::pair{c - h, c + h};
    };
    const auto [nlo, nhi] = box(*s.scene.findByName("LeaderboardNotice"));
    const auto [tlo, thi] = box(*s.scene.findByName("LeaderboardTitle"));
    EXPECT_LE(nhi.y, tlo.y) << "the notice under the title";
    for (Object* o : s.scene.objects()) {
        if (o->name() != "LeaderboardColumn" || o->removing()) continue;
        const auto [clo, chi] = box(*o);
        EXPECT_GE(nlo.y, chi.y) << "the notice above the columns";
        // Goes through the texts whose direct parent is this column; each must lie strictly
        // between the column's left and right edges.
        for (Object* t : s.scene.objects())
            if (t->parent().get() == o) {
                const auto [lo, hi] = box(*t);
                EXPECT_TRUE(lo.x > clo.x && hi.x < chi.x) << t->text()->text << " runs past its column's edge";
            }
    }
}

TEST_F(OnlineGame, ABestMadeWhileTheServerIsDownIsSentWhenItAnswersAgain) {
    TempDir home("salvo-home");
    OnlineScene s(url(), home.path());
    ASSERT_TRUE(s.signIn().succeeded);
    live_.reset();  // the server goes away
    s.replay = "level=57 build=b1";
    // The best score is neither first nor last, so keeping just the first or the latest would fail
    // the check for 57.
    for (std::int64_t score : {55, 57, 56}) s.scene.services().leaderboards->submitScore("best", score, "");
    ASSERT_TRUE(s.until([&] { return s.elapsed > 2.5; }));  // more than one retry
    EXPECT_EQ(s.linesWith("it is kept and sent later"), 1) << "one line for the whole outage";
    EXPECT_EQ(s.online().kept().at("best").pending, 57);
    // A frame that waited for a request to time out would take about 400 ms.
    EXPECT_LT(s.longestFrame, 100ms) << "no frame waits for the network";
    EXPECT_TRUE(fs::exists(home / "store.sqlite.kept-scores.json"));

    startServer();
    // Nothing is submitted or signed in again here: the retry alone has to deliver the kept score.
    ASSERT_TRUE(s.until([&] { return !s.online().kept().at("best").pending; }, 5000ms))
        << ::testing::PrintToString(s.scene.log().lines(LogChannel::General));
    EXPECT_EQ(s.online().kept().at("best").acknowledged, 57);
    EXPECT_EQ(s.linesWith("the score server answers again"), 1);
    Answer page = Api(port_).top("best");
    // The player has a single entry, the 57; the lower scores do not appear beside it.
    ASSERT_EQ(page.body["entries"].size(), 1u);
    EXPECT_EQ(page.body["entries"][0]["score"], 57);
}

TEST_F(OnlineGame, AKeptBestSurvivesARestartAndEverySignInSendsItAgain) {
    TempDir home("salvo-home");
    {
        OnlineScene s(url(), home.path());
        ASSERT_TRUE(s.signIn().succeeded);
        s.replay = "level=12 build=b1";
        s.scene.services().leaderboards->submitScore("best", 12, "");
        // Waiting for the acknowledgement matters: the case here is a score the server confirmed
        // and then lost, not one that was still to be sent.
        ASSERT_TRUE(s.until([&] { return s.online().kept().at("best").acknowledged == 12; }));
    }
    // The server loses the write (as Redis may lose its last second): the next sign-in heals it.
    {
        sqlite3* db = nullptr;
        sqlite3_open((dir_ / "server.sqlite").c_str(), &db);
        // Deletes the scores through a second connection while the server runs. The accounts stay,
        // so the silent sign-in below can still succeed.
        sqlite3_exec(db, "DELETE FROM bests", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    EXPECT_EQ(Api(port_).top("best").body["total"], 0);
    OnlineScene s(url(), home.path());
    s.replay = "level=12 build=b1";
    ASSERT_TRUE(s.signIn(true).succeeded);
    // The score is sent after the sign-in has called back, so the board is polled until the entry
    // is there.
    ASSERT_TRUE(s.until([&] { return Api(port_).top("best").body["total"] == 1; }));
    EXPECT_EQ(Api(port_).top("best").body["entries"][0]["score"], 12);
}

// Servers that misbehave: the game gets the service's status, plays on and logs once.
struct FaultCase {
    // Becomes the last part of the test's name, for which GoogleTest accepts only letters, digits
    // and underscores.
    const char* name;
    std::function<void(httplib::Server&)> serve;  // empty: nothing listens
    // The status the game has to report for this fault.
    int status;
};

class OnlineFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(OnlineFaults, StatusesOfASignInThatCannotComplete) {
    const FaultCase& c = GetParam();
    httplib::Server fake;
    std::thread thread;
    // For the case without a server this port has no listener; the other cases replace it with the
    // one the fake server binds.
    int port = freePort();
    if (c.serve) {
        c.serve(fake);
        // Binding on this thread makes the port known before the scene is built. listen_after_bind
        // then blocks until stop(), so it needs a thread of its own.
        port = fake.bind_to_any_port("127.0.0.1");
        thread = std::thread([&] { fake.listen_after_bind(); });
    }
    TempDir home("salvo-fault");
    {
        OnlineScene s("http://127.0.0.1:" + std::to_string(port), home.path());
        const SignInResult r = s.signIn();
        EXPECT_FALSE(r.succeeded);
        // Comparing names instead of numbers makes a failure readable.
        EXPECT_EQ(statusName(r.status), statusName(c.status)) << r.error.message;
        EXPECT_FALSE(r.error.message.empty());
        EXPECT_LT(s.longestFrame, 100ms);
        // A second failure of the same kind must not add another log line.
        s.signIn();
        EXPECT_LE(s.linesWith("online: "), 1);
        EXPECT_FALSE(fs::exists(home / "store.sqlite.account.json"));
    }
    // stop() makes the listening call return, without which join() would wait forever. With no
    // server there is no thread to join, and destroying a thread that is still joinable would end
    // the program.
    fake.stop();
    if (thread.joinable()) thread.join();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, OnlineFaults,
    ::testing::Values(FaultCase{"Down", nullptr, status::NetworkError},
                      FaultCase{"Slow",
                                [](httplib::Server& s) {
                                    s.Post("/v1/accounts", [](const httplib::Request&, httplib::Response& r) {
                                        // Three times the scene's timeout of 400 ms, so the client
                                        // gives up well before the answer.
                                        std::this_thread::sleep_for(1200ms);
                                        r.set_content("{}", "application/json");
                                    });
                                },
                                status::Timeout},
                      FaultCase{"Garbage",
                                [](httplib::Server& s) {
                                    s.Post("/v1/accounts", [](const httplib::Request&, httplib::Response& r) {
                                        // A successful HTTP answer whose body is not JSON.
                                        r.set_content("<html>hello</html>", "text/html");
                                    });
                                },
                                status::InternalError},
                      FaultCase{"JsonWithoutAnAccount",
                                [](httplib::Server& s) {
                                    s.Post("/v1/accounts", [](const httplib::Request&, httplib::Response& r) {
                                        // Valid JSON, but the id is a number and there is no
                                        // secret, so parsing alone is not enough to accept an
                                        // account.
                                        r.set_content(R"({"player_id": 5})", "application/json");
                                    });
                                },
                                status::InternalError},
                      FaultCase{"Busy",
                                [](httplib::Server& s) {
                                    s.Post("/v1/accounts", [](const httplib::Request&, httplib::Response& r) {
                                        // A server that answers but is busy has to be told apart
                                        // from one that cannot be reached.
                                        r.status = 503;
                                        r.set_content(R"({"error":"busy","message":"later"})", "application/json");
                                    });
                                },
                                status::Interrupted}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnlineRedis, AKilledRedisKeepsWhatItAcknowledgedAndASignInHealsWhatACrashLoses) {
    TempDir dir("salvo-online-redis");
    // Declared before the storage and the server that depend on it, and so destroyed after them.
    RedisServer redis(dir / "redis");
    auto storage = server::openRedisStorage(redis.address());
    server::ServerConfig c;
    c.port = 0;
    c.boards = {{"best", "Best level"}};
    c.accountRate = c.addressRate = c.playerRate = 0;
    LiveServer live(*storage, c);
    const std::string url = "http://127.0.0.1:" + std::to_string(live.port());
    TempDir home("salvo-home");
    {
        OnlineScene s(url, home.path());
        ASSERT_TRUE(s.signIn().succeeded);
        s.replay = "level=30 build=b1";
        ASSERT_TRUE(s.submit("best", 30).succeeded);
    }
    // SIGKILL right after the answer: Redis wrote its append-only file before it answered.
    redis.kill(SIGKILL);
    // The game server keeps running on the same storage object, so it has to find its way back to
    // Redis by itself.
    redis.restart();
    Api api(live.port());
    // Requests may fail until the connection is back, hence the wait of up to 5 s.
    ASSERT_TRUE(waitUntil([&] { return api.top("best").status == 200; }, 5s));
    EXPECT_EQ(api.top("best").body["entries"][0]["score"], 30);

    // A machine crash can lose the last second that was not yet synced: here the scores go.
    runCommand("redis-cli",
               {"-p", std::to_string(redis.port()), "eval",
                "for _, k in ipairs(redis.call('KEYS', '{lb:best}*')) do redis.call('DEL', k) end", "0"},
               dir / "cli.log");
    // Confirms that the board is empty before the repair is tested. The script deletes only keys
    // of this board, so the account is still there for the silent sign-in.
    EXPECT_EQ(api.top("best").body["total"], 0);
    OnlineScene again(url, home.path());
    again.replay = "level=30 build=b1";
    ASSERT_TRUE(again.signIn(true).succeeded);
    // The new scene submits nothing itself: the score comes from what the first one stored in
    // `home`.
    ASSERT_TRUE(again.until([&] { return api.top("best").body["total"] == 1; }));
    EXPECT_EQ(api.top("best").body["entries"][0]["score"], 30);
}

TEST(OnlineSettings, NoServerKeepsTheOfflineServicesAndABadOneIsRefused) {
    // One case names no server, the other an address that is not HTTP.
    for (const char* settings : {R"({})", R"({"online": {"server": "file:///etc/passwd"}})"}) {
        Scene scene{makeBox2dWorld()};
        std::string error;
        // The merge accepts both texts, so the unusable address is turned down later, when the
        // services are installed.
        ASSERT_TRUE(scene.settings().merge(settings, error));
        auto services = installOfflineServices(scene, ":memory:", true);
        installOnlineServices(scene, *services, "");
        // Compares addresses: the scene must still point at the offline objects themselves.
        EXPECT_EQ(scene.services().signIn, &services->signIn) << settings;
        EXPECT_EQ(scene.services().leaderboards, &services->leaderboards);
    }
}

}  // namespace
}  // namespace salvo::testing
