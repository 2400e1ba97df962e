// The files an online game keeps beside its store (its account, the scores waiting for the server)
// as the game itself uses them against salvo-server: whatever stands in their place is left alone and
// said once, a damaged account is kept aside, a secret is replaced only once a new one is written,
// and a kill at any moment leaves the files whole.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <thread>

#include "real_parts.h"
#include "server_fixture.h"
#include "support/test_seed.h"

namespace salvo::testing {
namespace {

using namespace std::chrono_literals;

// Both names are the store's own file name with a suffix. They match the "store.sqlite" that
// play() passes as --store, so a change there must be made here too.
constexpr const char* kAccount = "store.sqlite.account.json";
constexpr const char* kKeptScores = "store.sqlite.kept-scores.json";

/// salvo-server on SQLite in a folder of its own.
struct ScoreServer {
    explicit ScoreServer(const std::string& label) : dir(label) {
        // Port 0 lets the system choose a free port, which the server reports through the port
        // file, so several of these servers can run at once.
        process = Process(
            SALVO_SERVER_BINARY,
            {"--port", "0", "--port-file", (dir / "port").string(), "--db", (dir / "scores.sqlite").string(), "--board",
             "CgkIsalvo0000EAIQAQ=Best level", "--limit-accounts", "0", "--limit-address", "0", "--workers", "2"},
            dir / "server.log");
        // The file can exist for a moment before its content does, so an empty one still counts as
        // not ready; std::stoi below would throw on it.
        if (!waitUntil([&] { return fs::exists(dir / "port") && !readFile(dir / "port").empty(); }, 10s))
            throw std::runtime_error("salvo-server did not start: " + readFile(dir / "server.log"));
        port = std::stoi(readFile(dir / "port"));
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    // Asks the running server whether it accepts these credentials, so it tells a registered
    // account from one that merely looks right. Null, as parsed() gives for an absent file, is
    // answered false without a request.
    bool knows(const json& account) {
        if (!account.is_object() || !account["player_id"].is_string() || !account["secret"].is_string()) return false;
        const Creds who{account["player_id"], account["secret"]};
        return Api(port).call("GET", "/v1/me", nullptr, &who).status == 200;
    }

    // Declared before the process, so it is destroyed after it: the server is dead before its
    // folder is removed.
    TempDir dir;
    Process process;
    int port = 0;
};

// A planted pipe is never opened: nobody writes it.
json parsed(const fs::path& p) {
    // symlink_status does not follow links, so a link gives null even when it points to a regular
    // file. Broken JSON does not throw here; it gives a discarded value, which is not an object
    // and so fails the callers' checks.
    return fs::is_regular_file(fs::symlink_status(p)) ? json::parse(readFile(p), nullptr, false) : json();
}

// Checks the shape only: 32 lower-case hex digits for the id and 64 for the secret. regex_match
// has to cover the whole string, so 64 good digits followed by a line break do not pass. Each key
// is looked for before it is read, since [] on a const object needs the key to be there.
bool wellFormedEntry(const json& a) {
    static const std::regex id("[0-9a-f]{32}"), secret("[0-9a-f]{64}");
    return a.is_object() && a.contains("player_id") && a["player_id"].is_string() && a.contains("secret") &&
           a["secret"].is_string() && std::regex_match(a["player_id"].get<std::string>(), id) &&
           std::regex_match(a["secret"].get<std::string>(), secret);
}

// Counts lines, not occurrences: a line that holds the text twice adds one. The tests use it to
// show that something was said exactly once, or not at all.
int linesWith(const std::string& log, const std::string& text) {
    int n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
}

// One server is shared by the tests of a suite, while each test gets a fresh dir_. Accounts from
// earlier tests therefore stay on the server, and a test must look only at the account in its own
// home.
class KeptFiles : public ::testing::Test {
protected:
    // PlantedKeptFile inherits this and runs as a suite of its own, so the server is started once
    // for it and once for the plain KeptFiles tests.
    static void SetUpTestSuite() { server_ = new ScoreServer("salvo-kept-server"); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    /// One headless game with the bot on the store in `home`, online at `url`; its log.
    std::string play(const fs::path& home, const std::string& url, int frames = 1500) {
        fs::create_directories(home);
        // The stream is a temporary that closes at the end of the statement, so the settings are
        // fully on disk before the game starts.
        std::ofstream(home / "settings.json") << json{{"online", {{"server", url}, {"timeout_ms", 2000}}}}.dump();
        Process game(SALVO_BINARY,
                     {"--headless", "--autoplay", "--seed", "3", "--frames", std::to_string(frames), "--store",
                      (home / "store.sqlite").string(), "--settings", (home / "settings.json").string(), "--log",
                      (home / "game.log").string()},
                     home / "stderr.log", home);
        // Signal 0 ends nothing: this waits up to 60 s for the game to finish its frames by
        // itself, and a run that crashes or hangs fails the test here.
        EXPECT_EQ(game.kill(0, 60s), 0) << readFile(home / "stderr.log");
        return readFile(home / "game.log");
    }

    static ScoreServer* server_;
    TempDir dir_{"salvo-kept"};
};

ScoreServer* KeptFiles::server_ = nullptr;

// --- What is planted in a kept file's place -----------------------------------------------------

struct Plant {
    const char* name;
    // Returns false when the system does not allow the plant, as with a device node made without
    // the privilege; the test is then skipped, not failed.
    std::function<bool(const fs::path& at, const fs::path& victim, const std::string& url)> make;
    // Chooses which set of expectations the test applies after the game has run.
    enum { InTheWay, TemporaryInTheWay, Damaged } what;  // damaged: the file is the game's, its content unusable
};

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Both have the shape wellFormedEntry() accepts, so an account built from them can be turned down
// only because the server does not know it.
const std::string kHex32(32, 'a'), kHex64(64, 'b');

// Each entry makes one kind of obstacle at the path it is given. "Huge" is 2 << 20 = 2,097,152
// spaces followed by "{}", which is still valid JSON, so its size is what makes it unusable. The
// comma in the put() entries discards the void result and returns true.
const Plant kPlants[] = {
    {"Link", [](auto& at, auto& v, auto&) { return symlink(v.c_str(), at.c_str()) == 0; }, Plant::InTheWay},
    {"Folder", [](auto& at, auto&, auto&) { return fs::create_directory(at); }, Plant::InTheWay},
    {"Pipe", [](auto& at, auto&, auto&) { return mkfifo(at.c_str(), 0600) == 0; }, Plant::InTheWay},
    {"Device", [](auto& at, auto&, auto&) { return mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
     Plant::InTheWay},
    {"FolderAtItsTemporary", [](auto& at, auto&, auto&) { return fs::create_directory(at.string() + ".tmp"); },
     Plant::TemporaryInTheWay},
    {"Empty", [](auto& at, auto&, auto&) { return put(at, ""), true; }, Plant::Damaged},
    {"NotJson", [](auto& at, auto&, auto&) { return put(at, "{\"server\": \"http://"), true; }, Plant::Damaged},
    {"Huge", [](auto& at, auto&, auto&) { return put(at, std::string(2 << 20, ' ') + "{}"), true; }, Plant::Damaged},
    // An account of its server's spelling whose secret would carry a header of its own.
    {"HeaderInTheSecret",
     [](auto& at, auto&, auto& url) {
         // The server and the id are right, so the line break after the 64 hex digits is the only
         // reason to reject this account.
         put(at, json{{"server", url}, {"player_id", kHex32}, {"secret", kHex64 + "\r\nX-Injected: 1"}}.dump());
         return true;
     },
     Plant::Damaged},
};

struct PlantCase {
    const char* file;
    Plant plant;
};

// Crosses the two kept files with the nine plants, which gives 18 cases; a new entry in kPlants is
// tried on both files without further work.
std::vector<PlantCase> plantCases() {
    std::vector<PlantCase> out;
    for (const char* file : {kAccount, kKeptScores})
        for (const Plant& p : kPlants) out.push_back({file, p});
    return out;
}

class PlantedKeptFile : public KeptFiles, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedKeptFile, IsLeftAloneOrKeptAsideAndTheGamePlaysOn) {
    const auto& [file, plant] = GetParam();
    // The victim lies outside the game's home, so nothing but the planted link leads to it.
    const fs::path home = dir_ / "home", at = home / file, victim = dir_ / "victim";
    fs::create_directories(home);
    put(victim, "someone else's");
    if (!plant.make(at, victim, server_->url())) GTEST_SKIP() << "cannot plant " << plant.name << " here";
    // Read only for damaged files, which are regular ones; opening a planted pipe for reading
    // would block until somebody wrote to it.
    const std::string planted = plant.what == Plant::Damaged ? readFile(at) : "";
    // Taken without following links, so that a link replaced by a regular file shows up as a
    // change of type.
    const auto type = fs::symlink_status(at).type();
    const fs::path temporary = at.string() + ".tmp";

    const std::string log = play(home, server_->url());
    EXPECT_EQ(readFile(victim), "someone else's") << "written through the link";
    const json account = parsed(home / kAccount);
    if (plant.what == Plant::InTheWay) {
        EXPECT_EQ(fs::symlink_status(at).type(), type) << "what stood there was replaced";
        // A folder could keep its type and still have been written into, so its emptiness is
        // checked as well.
        if (fs::is_directory(fs::symlink_status(at))) EXPECT_TRUE(fs::is_empty(at));
        EXPECT_EQ(linesWith(log, std::string(file) + " cannot be used"), 1) << log;
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << "a temporary is left behind";
    } else if (plant.what == Plant::TemporaryInTheWay) {
        EXPECT_TRUE(fs::is_directory(temporary) && fs::is_empty(temporary));
        // With the temporary's place taken, the file itself must not be written directly instead.
        EXPECT_FALSE(fs::exists(fs::symlink_status(at))) << "written anyway";
        // Said once, and for the kept scores with the score it could not keep.
        const std::string says = std::string(file) == kAccount ? "the account cannot be kept"
                                                               : "lost if the game ends before the server has them";
        EXPECT_EQ(linesWith(log, says), 1) << log;
    } else if (std::string(file) == kAccount) {
        EXPECT_EQ(linesWith(log, "is damaged"), 1) << log;
        EXPECT_EQ(readFile(at.string() + ".damaged"), planted) << "the damaged file is kept aside as it was";
        // The same run that set the damaged file aside must also have registered a new account and
        // saved it.
        EXPECT_TRUE(wellFormedEntry(account) && server_->knows(account)) << account.dump();
    } else {
        EXPECT_EQ(linesWith(log, "is not a file of kept scores"), 1) << log;
        // contains() is false for null and for anything that is not an object, so a missing or
        // still damaged file fails here without throwing.
        EXPECT_TRUE(parsed(at).contains("boards")) << "the next kept score replaces it";
    }
    // The account works whatever happened to the kept scores, and no score was refused.
    if (std::string(file) != kAccount) EXPECT_TRUE(server_->knows(account)) << account.dump();
    EXPECT_EQ(linesWith(log, "refused"), 0) << log;
}

// Builds names such as AccountLink or KeptScoresPipe. Comparing the pointers is enough, because
// plantCases() stores kAccount itself. GoogleTest needs these names to be unique and free of
// punctuation, so a new plant's name must be too.
INSTANTIATE_TEST_SUITE_P(Plants, PlantedKeptFile, ::testing::ValuesIn(plantCases()), [](const auto& info) {
    return std::string(info.param.file == kAccount ? "Account" : "KeptScores") + info.param.plant.name;
});

// --- Accounts per server ------------------------------------------------------------------------

TEST_F(KeptFiles, OneServerUnderTwoSpellingsIsOneAccountAndAMoveKeepsBoth) {
    const fs::path home = dir_ / "home";
    play(home, server_->url());
    const json first = parsed(home / kAccount);
    ASSERT_TRUE(wellFormedEntry(first)) << first.dump();
    // Differs from url() in the case of the scheme, the host name and the trailing slash; the port
    // is the same.
    play(home, "HTTP://LocalHost:" + std::to_string(server_->port) + "/");
    EXPECT_EQ(parsed(home / kAccount)["player_id"], first["player_id"]) << "another spelling made a new account";

    // Has its own folder and database, so it knows none of the accounts made on the first server.
    ScoreServer other("salvo-kept-other");
    play(home, other.url());
    const json moved = parsed(home / kAccount);
    EXPECT_NE(moved["player_id"], first["player_id"]);
    EXPECT_TRUE(other.knows(moved));
    play(home, server_->url());
    const json back = parsed(home / kAccount);
    EXPECT_EQ(back["player_id"], first["player_id"]) << "the move lost the first server's account";
    EXPECT_EQ(back["secret"], first["secret"]);
    // The account in use stands at the top level and those of other servers in "others". After the
    // way back exactly one is left there, the second server's, so the first account was moved up
    // and not copied.
    ASSERT_TRUE(back["others"].is_array() && back["others"].size() == 1) << back.dump();
    EXPECT_EQ(back["others"][0]["player_id"], moved["player_id"]);
    EXPECT_TRUE(server_->knows(back));
}

TEST_F(KeptFiles, AnAccountTheServerDoesNotKnowGoesOnlyOnceANewOneIsWritten) {
    // A stand-in that refuses every account and makes none: the only copy of the secret stays.
    httplib::Server refusing;
    // Runs before any route is looked up, and returning Handled ends the request there, so
    // registration gets the same 401 as sign-in.
    refusing.set_pre_routing_handler([](const httplib::Request&, httplib::Response& r) {
        r.status = 401;
        r.set_content(R"({"error": "invalid_account", "message": "no such account"})", "application/json");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Bound before the thread starts, because the port is needed for the account file and the
    // game's settings.
    const int port = refusing.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { refusing.listen_after_bind(); });
    const fs::path home = dir_ / "home";
    fs::create_directories(home);
    const std::string standIn = "http://127.0.0.1:" + std::to_string(port);
    put(home / kAccount, json{{"server", standIn}, {"player_id", kHex32}, {"secret", kHex64}}.dump());
    const std::string only = readFile(home / kAccount);
    const std::string log = play(home, standIn, 300);
    // stop() makes listen_after_bind() return. Without it the join below would wait for ever, and
    // the thread must end before the server object it uses goes away.
    refusing.stop();
    serving.join();
    // Compared as raw text, so even a rewrite with the same content in another layout would be
    // noticed.
    EXPECT_EQ(readFile(home / kAccount), only) << log;

    // The real server knows the account no more (its data was reset): a new one takes its place.
    put(home / kAccount, json{{"server", server_->url()}, {"player_id", kHex32}, {"secret", kHex64}}.dump());
    const std::string old = readFile(home / kAccount);
    play(home, server_->url());
    const json now = parsed(home / kAccount);
    // A changed id alone could be a local invention, so the next check asks the server about it
    // too.
    EXPECT_NE(now["player_id"], kHex32);
    EXPECT_TRUE(server_->knows(now)) << now.dump();
    EXPECT_EQ(readFile(home.string() + "/" + kAccount + ".replaced"), old) << "the old account is kept aside";
}

// --- Kills --------------------------------------------------------------------------------------

// Games killed at random moments, from before the sign-in to the scores being kept and sent: the
// account once written is never lost or changed, and the kept scores are always whole.
TEST_F(KeptFiles, KillsAtRandomMomentsLeaveTheAccountAndKeptScoresWhole) {
    // All runs share this home, so each game starts from whatever the kill before it left behind.
    const fs::path home = dir_ / "home";
    fs::create_directories(home);
    std::ofstream(home / "settings.json") << json{{"online", {{"server", server_->url()}}}}.dump();
    std::mt19937 random(salvo::test::testSeed());
    std::string id;
    for (int run = 0; run < 12; ++run) {
        Process game(SALVO_BINARY,
                     {"--headless", "--autoplay", "--seed", std::to_string(run), "--frames", "4000", "--store",
                      (home / "store.sqlite").string(), "--settings", (home / "settings.json").string()},
                     home / "stderr.log", home);
        // Waits from 0 to 399 ms, so the kill can land before the account exists as well as after
        // it.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        // SIGKILL cannot be caught, so the game gets no chance to finish a write or tidy up.
        game.kill(SIGKILL, 20s);
        // No file yet is a valid outcome of an early kill; a file that exists must already be
        // whole.
        if (fs::exists(home / kAccount)) {
            const json a = parsed(home / kAccount);
            ASSERT_TRUE(wellFormedEntry(a)) << "after kill " << run << ": " << readFile(home / kAccount);
            // The first id seen becomes the one that every later run is compared with.
            if (id.empty()) id = a["player_id"];
            EXPECT_EQ(a["player_id"], id) << "after kill " << run << " the account changed";
        }
        if (fs::exists(home / kKeptScores))
            ASSERT_TRUE(parsed(home / kKeptScores).contains("boards")) << readFile(home / kKeptScores);
    }
    // One run is left to finish, to show that the game itself accepts the files the kills left.
    const std::string log = play(home, server_->url());
    EXPECT_EQ(linesWith(log, "damaged"), 0) << log;
    // The id is still empty if every kill came before the account was written; there is then
    // nothing to compare.
    if (!id.empty()) EXPECT_EQ(parsed(home / kAccount)["player_id"], id);
    EXPECT_TRUE(server_->knows(parsed(home / kAccount)));
}

}  // namespace
}  // namespace salvo::testing
