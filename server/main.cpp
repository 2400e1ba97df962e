// salvo-server: the shared leaderboards and accounts. Parse, open the storage, serve until SIGTERM.
#include <arpa/inet.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "check_queue_redis.h"
#include "game_checker.h"
#include "redis_storage.h"
#include "score_server.h"
#include "sqlite_storage.h"

using namespace salvo::server;

namespace {

// Deliveries 1 to 3 are played; a job that arrives for the fourth time is answered with an error
// instead.
constexpr long kMostDeliveries = 3;

// A checker process: each worker takes the queued checks on a connection of its own and settles
// them into the shared storage; SIGTERM lets the checks being played end, then stops.
int runChecker(ScoreServer& server, const std::string& redis, int workers, RedisCheckQueueLimits limits,
               const sigset_t& stopSignals) {
    // Workers read this between jobs only, so a check under way finishes and stores its outcome,
    // and an idle worker notices once its take() of up to 500 ms returns.
    std::atomic<bool> stopping{false};
    // Zero-filled and passed one byte short, so the name stays terminated even if it is cut.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string me = std::string(host) + "-" + std::to_string(getpid());
    std::vector<std::thread> threads;
    for (int w = 0; w < std::max(1, workers); ++w)
        threads.emplace_back([&, w] {
            // Host, process and worker number together keep consumer names distinct, as take()
            // needs; `w` is captured by value because the loop goes on changing it.
            const std::string consumer = me + "-" + std::to_string(w);
            const ReplayChecker play = gameReplayChecker();
            // The queue holds a reference to the client, so the client is declared first and
            // destroyed last. Both start empty and are built inside the try, which makes the first
            // connection and a reconnection the same path.
            std::unique_ptr<RedisClient> client;
            std::unique_ptr<RedisCheckQueue> queue;
            while (!stopping) {
                try {
                    if (!queue) {
                        client = std::make_unique<RedisClient>(redis);
                        queue = std::make_unique<RedisCheckQueue>(*client, limits);
                    }
                    auto job = queue->take(consumer, std::chrono::milliseconds(500));
                    // An outcome may already be kept when a checker died between storing it and
                    // acknowledging the job; playing the replay again could not change the answer.
                    if (!job || queue->done(*job)) continue;
                    if (job->deliveries > kMostDeliveries) {
                        // Its checkers died each time: a replay that kills its checker is not tried again.
                        const nlohmann::json body = {{"error", "check_failed"},
                                                     {"message", "the replay could not be checked; it was not kept"}};
                        // The same shape as a normal outcome below: `body` is JSON text held as a
                        // string inside the outer object, not a nested object.
                        const nlohmann::json out = {{"account", job->account}, {"status", 500}, {"body", body.dump()}};
                        queue->finish(*job, out.dump());
                        continue;
                    }
                    // A long check is held on to, so only a checker that died loses its job.
                    std::mutex m;
                    std::condition_variable checked;
                    bool over = false;
                    // Renews the claim while this worker is busy in checkJob(). A third of
                    // claimAfter (3333 ms of the default 10000) leaves room for a late or failed
                    // renewal before the job can be claimed. The thread uses this worker's own
                    // queue, which the worker leaves alone until it has joined the holder.
                    std::thread holder([&] {
                        std::unique_lock lock(m);
                        while (!checked.wait_for(lock, limits.claimAfter / 3, [&] { return over; })) {
                            try {
                                queue->hold(*job, consumer);
                            } catch (const StorageError&) {
                                // At worst another checker takes it after claimAfter, and answers from
                                // what this one kept.
                            }
                        }
                    });
                    CheckAnswer a;
                    // No exception may pass this point: unwinding past the holder while it is
                    // still joinable would terminate the process. Whatever is thrown becomes a 500
                    // answer, which is stored like any other.
                    try {
                        a = server.checkJob(job->payload, play);
                    } catch (...) {
                        a = {500, R"({"error":"check_failed","message":"the replay could not be checked"})"};
                    }
                    {
                        // Set under the mutex, so the change cannot slip between the holder's test
                        // of `over` and its wait, which would cost a further third of claimAfter
                        // before it woke.
                        std::lock_guard lock(m);
                        over = true;
                    }
                    checked.notify_one();
                    // Joined before finish(), so that two threads never use the queue's connection
                    // at once and no renewal follows the acknowledgement.
                    holder.join();
                    nlohmann::json out = {{"account", job->account}, {"status", a.status}, {"body", a.body}};
                    queue->finish(*job, out.dump());
                } catch (const StorageError& e) {
                    // The job stays pending and is taken again; this worker reconnects after a pause.
                    std::fprintf(stderr, "salvo-server: checker %s: %s\n", consumer.c_str(), e.what());
                    // The queue goes before the client it refers to; with the queue empty, the
                    // next round builds both again.
                    queue.reset();
                    client.reset();
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
            }
        });
    std::fprintf(stderr, "salvo-server: checking queued replays on %s with %zu workers\n", redis.c_str(),
                 threads.size());
    int sig = 0;
    // Returns the signal as a value because main() blocked it before any thread started; the
    // calling thread just waits here while the workers run.
    sigwait(&stopSignals, &sig);
    std::fprintf(stderr, "salvo-server: signal %d: finishing the checks being played, then stopping\n", sig);
    stopping = true;
    // The workers use this function's locals by reference, so it must not return before they have
    // all ended.
    for (auto& t : threads) t.join();
    std::fprintf(stderr, "salvo-server: stopped\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"salvo-server: Salvo's shared leaderboards (HTTP/1.1 + JSON, see docs/server.md)"};
    ServerConfig config;
    std::string db, redis, clockFile, portFile, ticketKeyFile;
    std::vector<std::string> boards, testBoards;
    // hardware_concurrency() may return 0 when the count is unknown; the lower bound still gives
    // one worker. Eight hardware threads give four.
    int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
    std::size_t queue = 64;
    app.add_option("--host", config.host, "address to listen on")->capture_default_str();
    app.add_option("--port", config.port, "port to listen on (0: any free port)")->capture_default_str();
    auto* dbOpt = app.add_option("--db", db, "SQLite database file (the default storage)");
    app.add_option("--redis", redis, "Redis (or one Redis Cluster node) as HOST:PORT")->excludes(dbOpt);
    app.add_option("--board", boards, "a leaderboard as ID=NAME (repeatable)")->required();
    app.add_option("--test-board", testBoards,
                   "a leaderboard of test scores as ID=NAME: a checked replay that reaches the score ranks, "
                   "wherever its game started (repeatable)");
    bool checker = false, remoteChecks = false;
    auto* checkerOpt = app.add_flag("--checker", checker,
                                    "check the replays that front servers queued on --redis, serving no requests");
    // Supplies the default shown for --claim-after; the parsed values are written back into it
    // further down, once the storage is open.
    RedisCheckQueueLimits remoteLimits;
    long long claimAfter = remoteLimits.claimAfter.count();
    app.add_option("--claim-after", claimAfter,
                   "milliseconds after which a check another checker took and never finished is taken from it")
        ->check(CLI::Range(100LL, 3600000LL))
        ->capture_default_str();
    app.add_flag("--remote-checks", remoteChecks, "queue replays on --redis for --checker processes to check")
        ->excludes(checkerOpt);
    app.add_option("--workers", workers, "replay-checking threads")->capture_default_str();
    app.add_option("--queue", queue, "replays that may wait for a worker")->capture_default_str();
    app.add_option("--http-threads", config.httpThreads, "request threads")->capture_default_str();
    app.add_option("--max-body", config.maxBodyBytes, "largest request body in bytes")->capture_default_str();
    app.add_option("--limit-address", config.addressRate, "requests a second from one address (0: none)")
        ->capture_default_str();
    app.add_option("--limit-player", config.playerRate, "writes a second by one player (0: none)")
        ->capture_default_str();
    app.add_option("--limit-accounts", config.accountRate, "new accounts a second from one address (0: none)")
        ->capture_default_str();
    app.add_option("--trust-proxy", config.trustedProxies,
                   "a reverse proxy's address (repeatable): its X-Real-IP names the client")
        ->check(CLI::Validator(
            [](std::string& a) -> std::string {
                // Sized for an IPv6 address, 16 bytes, which also holds the 4 of IPv4. The parsed
                // bytes are dropped: the validator only reports, with an empty string for a valid
                // address and the message otherwise.
                unsigned char ip[sizeof(in6_addr)];
                if (inet_pton(AF_INET, a.c_str(), ip) == 1 || inet_pton(AF_INET6, a.c_str(), ip) == 1) return {};
                return "not an IP address: " + a;
            },
            "IP"));
    app.add_option("--known-build", config.knownBuilds,
                   "a build of the game whose replays are kept aside, unranked (repeatable; others are refused)");
    app.add_option("--aside-per-player", config.asidePerPlayerBytes, "bytes of kept-aside replays per player")
        ->capture_default_str();
    app.add_option("--aside-total", config.asideTotalBytes, "bytes of kept-aside replays in all (on Redis: per board)")
        ->capture_default_str();
    app.add_option("--clock-file", clockFile, "read the time (ms since 1970) from this file, for tests");
    app.add_option("--port-file", portFile, "write the bound port to this file");
    app.add_option("--ticket-key", ticketKeyFile,
                   "file of the key that signs game tickets, made owner-only at first start (default: DB.ticket-key; "
                   "on Redis, a key of this process only)");
    // On a parse error or --help this macro returns from main() with CLI11's exit code, so what
    // follows sees accepted options only.
    CLI11_PARSE(app, argc, argv);
    // Bad usage exits with 2 here and for board ids below; failures to open a key, the storage or
    // the port exit with 1.
    if ((checker || remoteChecks) && redis.empty()) {
        std::fprintf(stderr, "salvo-server: --checker and --remote-checks need --redis\n");
        return 2;
    }
    // The default database name is filled in before the key file's name is derived from it: with
    // no options the key goes to salvo-server.sqlite.ticket-key. With --redis both stay empty
    // unless --ticket-key is given.
    if (db.empty() && redis.empty()) db = "salvo-server.sqlite";
    if (ticketKeyFile.empty() && redis.empty()) ticketKeyFile = db + ".ticket-key";
    if (!ticketKeyFile.empty()) {
        try {
            config.ticketKey = loadOrMakeTicketKey(ticketKeyFile);
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "salvo-server: %s\n", e.what());
            return 1;
        }
    } else {
        std::fprintf(stderr, "salvo-server: no --ticket-key: game tickets end with this process\n");
    }

    // One loop parses both lists; comparing the list's address with &boards gives the last field,
    // true for --board and false for --test-board.
    for (const auto* list : {&boards, &testBoards})
        for (const std::string& b : *list) {
            const auto eq = b.find('=');
            // Splits at the first '=': "a=b=c" has the id "a" and the name "b=c". Without '=' the
            // whole text serves as both, as substr(0, npos) takes all of it.
            BoardConfig board{b.substr(0, eq), eq == std::string::npos ? b : b.substr(eq + 1), list == &boards};
            if (!isBoardId(board.id)) {
                std::fprintf(stderr, "salvo-server: --board %s: an id is 1 to 64 of A-Z a-z 0-9 _ - .\n", b.c_str());
                return 2;
            }
            config.boards.push_back(board);
        }
    if (!clockFile.empty()) {
        // The file is opened anew at each call, so a test can move the time while the server runs.
        // A missing file or one that does not start with a number falls back to the system clock.
        config.clock = [clockFile]() -> Millis {
            std::ifstream in(clockFile);
            long long ms = 0;
            if (in >> ms) return ms;
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        };
    }

    // Signals wait for the watcher thread; every other thread has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Must come before the first thread is created: a new thread inherits this mask, and one
    // started earlier could take SIGTERM by its default action and end the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then fails with an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<Storage> storage;
    try {
        storage = redis.empty() ? openSqliteStorage(db) : openRedisStorage(redis);
    } catch (const StorageError& e) {
        std::fprintf(stderr, "salvo-server: %s\n", e.what());
        return 1;
    }
    CheckLimits limits;
    limits.capacity = queue;
    // No local workers in either remote mode: a front server hands its replays to the Redis queue,
    // and a checker process plays them on runChecker()'s own threads.
    CheckPool checks(gameReplayChecker(), checker || remoteChecks ? 0 : workers, limits);
    // Built in checker mode too, where it is never bound to a port and only serves checkJob().
    ScoreServer server(config, *storage, checks);
    std::unique_ptr<RedisClient> queueClient;
    std::unique_ptr<RedisCheckQueue> remote;
    try {
        remoteLimits.claimAfter = std::chrono::milliseconds(claimAfter);
        // --queue thus replaces the struct's default of 1024 jobs, and its own default of 64
        // applies on Redis as well.
        remoteLimits.capacity = queue;
        if (checker) return runChecker(server, redis, workers, remoteLimits, stopSignals);
        if (remoteChecks) {
            queueClient = std::make_unique<RedisClient>(redis);
            remote = std::make_unique<RedisCheckQueue>(*queueClient, remoteLimits);
            server.checkElsewhere(*remote);
        }
    } catch (const StorageError& e) {
        std::fprintf(stderr, "salvo-server: %s\n", e.what());
        return 1;
    }
    // Bound before run() so that the real port is known for the port file and the log; with --port
    // 0 it differs from config.port.
    const int port = server.bind();
    if (port < 0) {
        std::fprintf(stderr, "salvo-server: cannot listen on %s:%d\n", config.host.c_str(), config.port);
        return 1;
    }
    if (!portFile.empty()) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the rename, and a reader waiting for the port file never finds it half written.
        std::ofstream(portFile + ".tmp") << port << "\n";
        std::rename((portFile + ".tmp").c_str(), portFile.c_str());
    }
    std::fprintf(stderr, "salvo-server: listening on %s:%d, storage %s, %d check workers, queue %zu\n",
                 config.host.c_str(), port, storage->kind(), checks.workers(), queue);

    std::atomic<bool> stopping{false};
    // The one thread that waits for the stop signals in server mode. It cancels the waiting checks
    // first and stops the server last, because pollers need a running server to learn of the
    // cancellation.
    std::thread watcher([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        // exchange() tells the two ways of waking apart: after a real signal the flag was still
        // false, while main() sets it before waking this thread, so no signal is reported then.
        if (!stopping.exchange(true))
            std::fprintf(stderr, "salvo-server: signal %d: cancelling the checks that wait, then stopping\n", sig);
        // Pollers of a cancelled check learn it within their next poll; then the server stops.
        const bool anyWaiting = checks.waiting() > 0;
        // `anyWaiting` is read before this call, since stopping cancels the waiting checks and the
        // count would no longer show whether someone is polling for them.
        checks.stop();
        if (anyWaiting || checks.running() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        server.stop();
    });
    // Blocks until the watcher calls server.stop() or the socket fails. The stop() on the next
    // line is for the second case, where the watcher has not yet stopped the pool.
    server.run();
    checks.stop();
    // A check being played cannot be interrupted; its caller is gone and resends the score, so the
    // server does not wait minutes for it (the storage is left whole whatever moment it stops).
    if (!checks.waitIdle(std::chrono::seconds(2))) {
        std::fprintf(stderr, "salvo-server: stopped with %zu checks unfinished\n", checks.running());
        // _Exit() runs no destructors, which would have to deal with threads still playing a
        // replay, and it need not flush streams, hence the explicit flush.
        std::fflush(stderr);
        std::_Exit(0);
    }
    // run() also returns when the socket fails; then the watcher still waits and is woken here.
    if (!stopping.exchange(true)) pthread_kill(watcher.native_handle(), SIGTERM);
    // The signal sent above is blocked in the watcher, so sigwait() picks it up instead of it
    // ending the process. The join is required on both paths, as destroying a joinable std::thread
    // terminates the program.
    watcher.join();
    std::fprintf(stderr, "salvo-server: stopped\n");
    return 0;
}
