// The salvo-server binary as an operator runs it: SIGTERM stops it cleanly, SIGKILL at any moment
// loses no acknowledged write on SQLite, and it starts again on the same file.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "real_parts.h"
#include "server_fixture.h"

namespace salvo::testing {
namespace {

using namespace std::chrono_literals;

// Each test gets its own directory, and start() may be called again in it: the database path and
// the port carry over from one run of the binary to the next. server_ is declared after dir_, so
// it is destroyed before the directory that holds its files.
class ServerProcess : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& extra = {}) {
        // A port file left by the previous run would satisfy the wait below at once, before the
        // new process has written its own.
        fs::remove(dir_ / "port");
        // port_ is 0 on the first start and the port read back from the file on later ones, so a
        // restart asks for the same port again.
        std::vector<std::string> args{"--port",
                                      std::to_string(port_),
                                      "--port-file",
                                      (dir_ / "port").string(),
                                      "--db",
                                      (dir_ / "scores.sqlite").string(),
                                      "--board",
                                      "best=Best level",
                                      "--limit-accounts",
                                      "0",
                                      "--limit-address",
                                      "0",
                                      "--workers",
                                      "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        // Each run has its own log, server1.log then server2.log, and log() reads that of the
        // latest run.
        server_ = Process(SALVO_SERVER_BINARY, args, dir_ / ("server" + std::to_string(++runs_) + ".log"));
        ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_ / "port"); }, 10s)) << log();
        port_ = std::stoi(readFile(dir_ / "port"));
    }
    std::string log() { return readFile(dir_ / ("server" + std::to_string(runs_) + ".log")); }

    TempDir dir_{"salvo-server-process"};
    Process server_;
    int port_ = 0;
    int runs_ = 0;
};

TEST_F(ServerProcess, SigtermStopsItCleanly) {
    start();
    Api api(port_);
    EXPECT_EQ(api.call("GET", "/healthz").status, 200);
    EXPECT_EQ(server_.kill(SIGTERM), 0);
    const std::string text = log();
    EXPECT_NE(text.find("cancelling the checks that wait"), std::string::npos) << text;
    EXPECT_NE(text.find("salvo-server: stopped"), std::string::npos) << text;
    EXPECT_EQ(Api(port_).call("GET", "/healthz").status, 0) << "nothing listens any more";
}

TEST_F(ServerProcess, BadCommandLinesAreRefusedWithAReason) {
    // Only the first list spells its type: the loop's initializer_list is deduced from it, and a
    // bare nested brace list gives nothing to deduce from.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--board", "b c=Name"},
                                                 {"--board", "b=B", "--db", "x", "--redis", "y:1"},
                                                 {"--board", "b=B", "--redis", "127.0.0.1:1"}}) {
        Process p(SALVO_SERVER_BINARY, args, dir_ / "bad.log", dir_.path());
        EXPECT_NE(p.kill(0), 0);
        EXPECT_FALSE(readFile(dir_ / "bad.log").empty());
    }
}

TEST_F(ServerProcess, AKillLosesNoAcknowledgedAccount) {
    start();
    std::mt19937 random(std::random_device{}());
    std::vector<Creds> acknowledged;
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> stop{false};
        std::mutex m;
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&] {
                Api api(port_);
                // At most 2000 accounts a writer, so 8000 a round.
                for (int i = 0; i < 2000 && !stop; ++i) {
                    Answer a = api.call("POST", "/v1/accounts", json::object());
                    // A call cut off by the kill is not recorded, even if its account reached the
                    // file: only a 201 counts as acknowledged.
                    if (a.status != 201) break;
                    std::lock_guard lock(m);
                    acknowledged.push_back({a.body["player_id"], a.body["secret"]});
                }
            });
        // The kill falls 100 to 499 ms into the writing, a different moment each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 400));
        server_.kill(SIGKILL);
        stop = true;
        // The writers hold references to this round's stop and m and read port_, which start()
        // writes, so they must end before the restart.
        for (auto& w : writers) w.join();
        start();
    }
    // Without this, a run in which no account was ever created would pass with nothing missing.
    ASSERT_GT(acknowledged.size(), 10u);
    Api api(port_);
    std::size_t missing = 0;
    for (const Creds& c : acknowledged) missing += api.call("GET", "/v1/me", nullptr, &c).status != 200;
    EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged accounts";
}

}  // namespace
}  // namespace salvo::testing
