// salvo-server under load on loopback: a bounded number of clients, each on its own keep-alive
// connection, for a bounded time; page reads and submissions per second with p50 and p99 latency,
// on SQLite and on a real redis-server, and redis-benchmark's ZADD and ZREVRANK on the same machine
// as the floor. Submissions here use an instant replay check, so they measure the server and its
// storage; the check itself is measured by the replay benchmarks in games per core-second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "check_pool.h"
#include "check_queue_redis.h"
#include "game_checker.h"
#include "redis_storage.h"
#include "score_server.h"
#include "sqlite_storage.h"

// POSIX has the program declare this itself; Redis hands it to posix_spawnp so the child gets the
// same environment, PATH included.
extern char** environ;

namespace salvo::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Used on both sides of a comparison: load() starts this many threads and redisBenchmarkBase()
// passes the same number as -c, so the rates are taken at equal concurrency.
constexpr int kClients = 16;
constexpr auto kRunFor = seconds(3);
// Has to stay above the deepest page read: offsets reach 999 with 20 rows a page, so 1019 entries
// must exist for every page to be full.
constexpr int kPlayers = 2000;

// Owns a temporary directory. Declare it before anything that keeps files in it: locals are
// destroyed in reverse order, so the storage is closed and redis-server has exited before the
// directory is removed.
struct Dir {
    fs::path path;
    Dir() {
        std::string t = (fs::temp_directory_path() / "salvo-load-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, hence the mutable string; path
        // stays empty when it fails.
        if (mkdtemp(t.data())) path = t;
    }
    ~Dir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Gets a port by binding to port 0, which makes the kernel pick an unused one, then reads the
// choice back with getsockname. The socket is closed before returning so that the caller's server
// can bind the number itself.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // In and out: getsockname reads the buffer size from it and writes back the size of the
    // address.
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A redis-server of our own on a free port, stopped at the end.
struct Redis {
    pid_t pid = -1;
    int port = 0;
    // Spawns the server and then waits until it answers a ping, since a client connecting before
    // it listens would be refused. There are at most 200 tries with 20 ms between them, so about 4
    // s of sleeping plus the pings themselves.
    explicit Redis(const fs::path& dir) {
        port = freePort();
        // The append-only file is on and synced about once a second, so the Redis figures include
        // the cost of persistence. Its data and log go to the caller's directory and disappear
        // with it.
        std::vector<std::string> args{"redis-server", "--port",    std::to_string(port),
                                      "--bind",       "127.0.0.1", "--dir",
                                      dir.string(),   "--save",    "",
                                      "--appendonly", "yes",       "--appendfsync",
                                      "everysec",     "--logfile", (dir / "redis.log").string()};
        std::vector<char*> argv;
        // These pointers lead into the strings of args, so args must not change or go away before
        // the spawn; the list has to end with a null pointer.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "redis-server", nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
        for (int i = 0; i < 200 && pid > 0; ++i) {
            if (std::system(("redis-cli -p " + std::to_string(port) + " ping >/dev/null 2>&1").c_str()) == 0) break;
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
    ~Redis() {
        // The guard matters: kill with a pid of -1 would signal every process this user may
        // signal. Waiting for the child afterwards reaps it and makes sure it no longer writes to
        // the directory when that is removed.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Takes the replay as decimal text and reports that very number as the level reached, so a
// submission agrees with its check when score and replay carry the same number. stoll stops at the
// first character that is not a digit, so the spaces base64Digits pads with do no harm; text that
// does not start with a number makes it throw.
CheckVerdict instantCheck(std::string_view replay) {
    CheckVerdict v;
    v.outcome = CheckVerdict::Outcome::Reproduced;
    v.finalLevel = std::stoll(std::string(replay));
    v.buildId = "bench";
    v.newGame = true;
    return v;
}

CheckLimits queueOf(std::size_t capacity) {
    CheckLimits l;
    l.capacity = capacity;
    return l;
}

// A server running on its own thread with its own check pool. Member order carries the lifetimes:
// the server refers to the pool, so the pool is declared first and destroyed last. The storage is
// only referred to, and must outlive this object.
struct Running {
    CheckPool pool{instantCheck, 4, queueOf(256)};
    std::unique_ptr<ScoreServer> server;
    std::thread thread;
    int port = 0;
    explicit Running(Storage& storage) {
        ServerConfig c;
        c.port = 0;
        c.boards = {{"best", "Best level"}};
        c.addressRate = c.playerRate = c.accountRate = 0;  // every client comes from 127.0.0.1
        c.log = [](const std::string&) {};
        // Four more than there are clients, 20 for 16, so that connections held open by every
        // client at once do not use up all the request threads.
        c.httpThreads = kClients + 4;
        server = std::make_unique<ScoreServer>(c, storage, pool);
        // Bind before the thread starts: port 0 leaves the choice to the system, and the real
        // number must be known when the constructor returns, as callers connect to it at once.
        port = server->bind();
        thread = std::thread([this] { server->run(); });
    }
    ~Running() {
        // Stop first, because run() has to return before join can; destroying the thread while
        // still joinable would end the program.
        server->stop();
        thread.join();
    }
};

struct Account {
    std::string id, secret;
};

// Sends a score and polls its check until it has its outcome: true when it was ranked.
bool ranked(httplib::Client& c, const Account& a, std::int64_t score, const std::string& replay) {
    // Credentials travel as "id:secret" in one bearer token, on the submission and on each poll.
    const httplib::Headers auth = {{"Authorization", "Bearer " + a.id + ":" + a.secret}};
    auto res = c.Post("/v1/leaderboards/best/scores", auth, nlohmann::json{{"score", score}, {"replay", replay}}.dump(),
                      "application/json");
    // Status 202 means the check is still under way. The first poll goes out at once and later
    // ones wait 1 ms, so timings of this function include the polling and are no finer than about
    // that step. After 10000 polls, at least 10 s, it gives up with the status still 202, which
    // counts as not ranked.
    for (int polls = 0; res && res->status == 202 && polls < 10000; ++polls) {
        // With exceptions off, a malformed body gives a discarded value, which is not an object
        // and so ends the loop.
        const auto j = nlohmann::json::parse(res->body, nullptr, false);
        if (!j.is_object() || j.value("status", "") != "checking") break;
        if (polls > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Replaces the response that the loop condition tests next; a failed connection leaves it
        // empty, which ends the loop and returns false.
        res = c.Get("/v1/checks/" + j.value("check", ""), auth);
    }
    return res && res->status == 200;
}

// Padding the input with spaces to a multiple of three means the output never needs "=" signs.
// "42" becomes "42 " and encodes as "NDIg"; an empty string stays empty.
std::string base64Digits(const std::string& s) {
    // Whole-number replays of the instant check are short text; three bytes at a time.
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out, in = s;
    while (in.size() % 3) in += ' ';
    for (std::size_t i = 0; i < in.size(); i += 3) {
        // Three bytes make one 24-bit number, "42 " giving 0x343220. The casts to unsigned char
        // keep bytes above 127 from being sign-extended over their neighbours.
        unsigned n = (unsigned(static_cast<unsigned char>(in[i])) << 16) |
                     (unsigned(static_cast<unsigned char>(in[i + 1])) << 8) | static_cast<unsigned char>(in[i + 2]);
        for (int k = 3; k >= 0; --k) out += a[(n >> (6 * k)) & 63];
    }
    return out;
}

// Players with scores, so pages and ranks have something to walk.
std::vector<Account> seed(int port, int players) {
    httplib::Client c("127.0.0.1", port);
    // One connection serves all the seeding, so thousands of requests do not each pay for a new
    // one; without Nagle's delay small requests leave immediately.
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    std::vector<Account> out;
    for (int i = 0; i < players; ++i) {
        auto r = c.Post("/v1/accounts", "{}", "application/json");
        // The first refusal ends the seeding, so the result can be shorter than asked for; a
        // caller that needs the full number has to compare sizes.
        if (!r || r->status != 201) break;
        const auto j = nlohmann::json::parse(r->body);
        out.push_back({j["player_id"], j["secret"]});
        // 7919 shares no factor with 5000, so up to 5000 players get different scores in a
        // scattered order: 0, 2919, 838, 3757 and so on. Boards are thus not filled in rank order.
        const std::string score = std::to_string((i * 7919) % 5000);
        ranked(c, out.back(), std::stoll(score), base64Digits(score));
    }
    return out;
}

// Stays all zero when nothing was measured. Failed requests are counted in failed and also
// contribute to the rate and the latencies, so read the rate together with failed.
struct LoadResult {
    double perSecond = 0, p50ms = 0, p99ms = 0;
    long failed = 0;
};

// kClients threads, each sending `one(client, i)` back to back for kRunFor.
LoadResult load(int port, const std::function<bool(httplib::Client&, long)>& one) {
    // One list per thread lets each client record its latencies without a lock; only the failure
    // count is shared, and that is atomic. The lists are merged after all threads have joined.
    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<long> failed{0};
    const auto end = steady_clock::now() + kRunFor;
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t)
        threads.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            // Starting at t and stepping by the number of clients gives each request a number of
            // its own: client 3 sends 3, 19, 35. The clock is read only between requests, so one
            // begun just before the end still runs to its finish and is counted.
            for (long i = t; steady_clock::now() < end; i += kClients) {
                const auto start = steady_clock::now();
                if (!one(c, i)) ++failed;
                latencies[static_cast<std::size_t>(t)].push_back(
                    duration<double, std::milli>(steady_clock::now() - start).count());
            }
        });
    for (auto& th : threads) th.join();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    LoadResult r;
    if (all.empty()) return r;
    // Divides by the planned 3 s, not by the time the threads really took.
    r.perSecond = static_cast<double>(all.size()) / duration<double>(kRunFor).count();
    // Indexes into the sorted list: of 1000 samples these are numbers 500 and 990. Both stay below
    // the size for any list that is not empty.
    r.p50ms = all[all.size() / 2];
    r.p99ms = all[all.size() * 99 / 100];
    r.failed = failed;
    return r;
}

void report(benchmark::State& state, const LoadResult& r) {
    state.counters["per_s"] = r.perSecond;
    state.counters["p50_ms"] = r.p50ms;
    state.counters["p99_ms"] = r.p99ms;
    state.counters["failed"] = static_cast<double>(r.failed);
}

// Kind 0 is SQLite, anything else Redis. The Redis process is handed back through the last
// parameter because the storage needs it running; callers declare that pointer before the storage,
// so the process is stopped after the storage is gone.
std::unique_ptr<Storage> storageFor(int kind, const Dir& dir, std::unique_ptr<Redis>& redis) {
    if (kind == 0) return openSqliteStorage((dir.path / "scores.sqlite").string());
    redis = std::make_unique<Redis>(dir.path);
    return openRedisStorage("127.0.0.1:" + std::to_string(redis->port));
}

void BM_ServerPageReads(benchmark::State& state) {
    Dir dir;
    std::unique_ptr<Redis> redis;
    auto storage = storageFor(static_cast<int>(state.range(0)), dir, redis);
    Running server(*storage);
    // Seeding happens ahead of the benchmark loop, so neither the timings nor the counters include
    // it.
    const auto players = seed(server.port, kPlayers);
    LoadResult r;
    for (auto _ : state) {
        r = load(server.port, [&](httplib::Client& c, long i) {
            // A top page most of the time, a page around a player now and then.
            const std::string path = i % 4 ? "/v1/leaderboards/best/top?limit=20&offset=" + std::to_string(i % 50 * 20)
                                           : "/v1/leaderboards/best/around?limit=20&player=" +
                                                 players[static_cast<std::size_t>(i) % players.size()].id;
            auto res = c.Get(path);
            return res && res->status == 200;
        });
    }
    report(state, r);
}

void BM_ServerSubmissions(benchmark::State& state) {
    Dir dir;
    std::unique_ptr<Redis> redis;
    auto storage = storageFor(static_cast<int>(state.range(0)), dir, redis);
    Running server(*storage);
    const auto players = seed(server.port, kPlayers);
    LoadResult r;
    for (auto _ : state) {
        r = load(server.port, [&](httplib::Client& c, long i) {
            // With all 2000 players seeded, a player comes round again after 2000 requests, which
            // is 125 steps of the same client. One player's submissions therefore never overlap
            // and arrive in rising order.
            const Account& a = players[static_cast<std::size_t>(i) % players.size()];
            // Starts above the highest seeded score, 4999, and grows with i, so each submission is
            // a new best with a replay text not sent before: player 0 sends 5000, then 7000.
            const std::string score = std::to_string(5000 + i);
            return ranked(c, a, 5000 + i, base64Digits(score));
        });
    }
    report(state, r);
}

// redis-benchmark's own figures for `command` (shell words: only fixed text here); none when it failed.
std::optional<LoadResult> redisBenchmark(const std::string& command) {
    std::string csv;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) csv += buf;
    if (p) pclose(p);
    // "test","rps","avg_latency_ms","min_latency_ms","p50_latency_ms","p95_latency_ms","p99_latency_ms","max_latency_ms"
    std::istringstream lines(csv);
    std::string line, last;
    // Keeps the last quoted line that is not the header, which is recognised by its "rps" column.
    while (std::getline(lines, line))
        if (!line.empty() && line[0] == '"' && line.find("rps") == std::string::npos) last = line;
    std::vector<double> v;
    std::istringstream cells(last);
    for (std::string cell; std::getline(cells, cell, ',');) {
        cell.erase(std::remove(cell.begin(), cell.end(), '"'), cell.end());
        // The test name is no number and becomes 0. Pushing a placeholder instead of skipping the
        // cell keeps positions equal to the CSV columns: 1 is the rate, 4 the p50 and 6 the p99.
        try {
            v.push_back(std::stod(cell));
        } catch (...) {
            v.push_back(0);
        }
    }
    // Also catches a command that could not run or printed nothing, as an empty line yields no
    // cells.
    if (v.size() < 7) return std::nullopt;
    return LoadResult{v[1], v[4], v[6], 0};
}

// Ends in a space so that callers can append further options directly.
std::string redisBenchmarkBase(int port) {
    return "redis-benchmark -p " + std::to_string(port) + " -c " + std::to_string(kClients) + " --csv ";
}

// redis-benchmark on the same machine: what Redis itself does with the same number of clients.
void BM_RedisBenchmarkFloor(benchmark::State& state) {
    Dir dir;
    Redis redis(dir.path);
    // -r sets the range __rand_int__ is drawn from, here 0 to 1999, so the sorted set grows to at
    // most as many members as the server benchmarks have players.
    const std::string base = redisBenchmarkBase(redis.port) + "-r " + std::to_string(kPlayers) + " ";
    const std::string command = state.range(0) == 0 ? "ZADD bench __rand_int__ element:__rand_int__"
                                                    : "ZREVRANK bench element:__rand_int__";
    // ZREVRANK needs a filled set to search, while ZADD fills its own. 8000 random draws over 2000
    // members leave a given one out with a chance of about e^-4, so roughly 2% of the lookups find
    // nothing.
    if (state.range(0) == 1 && std::system((base + "-n " + std::to_string(kPlayers * 4) +
                                            " ZADD bench __rand_int__ element:__rand_int__ >/dev/null")
                                               .c_str()) != 0) {
        state.SkipWithError("redis-benchmark could not fill the board");
        return;
    }
    std::optional<LoadResult> r;
    for (auto _ : state) r = redisBenchmark(base + "-n 200000 " + command);
    if (r)
        report(state, *r);
    else
        state.SkipWithError("redis-benchmark gave no figures");
}

// Top pages of 20 at offsets 0 to 999 over HTTP, on SQLite and on Redis, against redis-benchmark
// sending the server's own read script for the same pages straight to the same Redis, in one run:
// `x_script` is each storage's rate over the script's.
void BM_TopPagesAgainstTheReadScript(benchmark::State& state) {
    Dir sqliteDir, redisDir;
    std::unique_ptr<Redis> redis, unused;
    auto onSqlite = storageFor(0, sqliteDir, unused);
    auto onRedis = storageFor(1, redisDir, redis);
    Running sqliteServer(*onSqlite), redisServer(*onRedis);
    // Insists on complete seeding, since a short board would make the deep pages cheaper and the
    // two storages incomparable.
    if (seed(sqliteServer.port, kPlayers).size() != kPlayers || seed(redisServer.port, kPlayers).size() != kPlayers)
        return state.SkipWithError("the seeding failed");
    auto topPages = [](httplib::Client& c, long i) {
        // 7919 shares no factor with 1000, so any 1000 consecutive request numbers hit each offset
        // from 0 to 999 once, in scattered order: 0, 919, 838.
        auto res = c.Get("/v1/leaderboards/best/top?limit=20&offset=" + std::to_string(i * 7919 % 1000));
        return res && res->status == 200;
    };
    // The script once by EVAL, as the storage loads it, then its digest for redis-benchmark.
    const RedisPageRead read = redisTopRead("best", Span::AllTime, 0, 0, 20);
    std::string sha;
    {
        redisContext* c = redisConnect("127.0.0.1", redis->port);
        // hiredis sends what %s stands for as a single argument, so the spaces and newlines of the
        // script do not split it.
        auto* r = c && !c->err ? static_cast<redisReply*>(redisCommand(c, "SCRIPT LOAD %s", read.script.c_str()))
                               : nullptr;
        if (r && r->type == REDIS_REPLY_STRING) sha.assign(r->str, r->len);
        // Both calls accept null, so a failed connection passes through here and shows up as an
        // empty digest below.
        freeReplyObject(r);
        redisFree(c);
    }
    if (sha.empty()) return state.SkipWithError("the read script did not load");
    // The trailing 3 is EVALSHA's key count: the first three entries of keysAndArgs become keys
    // and the rest arguments. -r 1000 gives random offsets from 0 to 999, matching those asked
    // over HTTP.
    std::string script = redisBenchmarkBase(redis->port) + "-r 1000 -n 100000 EVALSHA " + sha + " 3";
    // Entry 4, the second argument after the three keys, is the offset and is replaced by the
    // random placeholder. The single quotes are for the shell, so no value may contain one.
    for (std::size_t k = 0; k < read.keysAndArgs.size(); ++k)
        script += " '" + (k == 4 ? std::string("__rand_int__") : read.keysAndArgs[k]) + "'";
    LoadResult sqlite, onRedisServer;
    std::optional<LoadResult> floor;
    for (auto _ : state) {
        // The three loads run one after another so that they do not compete for the processor.
        floor = redisBenchmark(script);
        sqlite = load(sqliteServer.port, topPages);
        onRedisServer = load(redisServer.port, topPages);
    }
    // The rate is the divisor of the x_script counters below, so it must be above zero.
    if (!floor || floor->perSecond <= 0) return state.SkipWithError("redis-benchmark gave no figures");
    state.counters["script_per_s"] = floor->perSecond;
    state.counters["script_p50_ms"] = floor->p50ms;
    for (const auto& [name, r] : {std::pair{"sqlite", sqlite}, std::pair{"redis", onRedisServer}}) {
        state.counters[std::string(name) + "_per_s"] = r.perSecond;
        state.counters[std::string(name) + "_p50_ms"] = r.p50ms;
        state.counters[std::string(name) + "_p99_ms"] = r.p99ms;
        state.counters[std::string(name) + "_x_script"] = r.perSecond / floor->perSecond;
        state.counters[std::string(name) + "_failed"] = static_cast<double>(r.failed);
    }
}

// The reads as SQLite answered them before its counts were kept: a COUNT(*) of the period for
// every page, and the page found by OFFSET over the joined rows.
struct ReadsBefore {
    sqlite3* db = nullptr;
    sqlite3_stmt *count = nullptr, *page = nullptr, *own = nullptr, *ahead = nullptr;
    explicit ReadsBefore(const std::string& file) {
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM bests WHERE board = ?1 AND span = 2 AND period = 0", -1, &count,
                           nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT b.player, p.name, b.score, b.tag, b.at_ms FROM bests b JOIN players p ON p.id = "
                           "b.player WHERE b.board = ?1 AND b.span = 2 AND b.period = 0 ORDER BY b.score DESC, "
                           "b.at_ms ASC, b.player DESC LIMIT ?2 OFFSET ?3",
                           -1, &page, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT b.score, b.at_ms FROM bests b JOIN players p ON p.id = b.player WHERE b.board = ?1 "
                           "AND b.span = 2 AND b.period = 0 AND b.player = ?2",
                           -1, &own, nullptr);
        // Counts the rows placed before a given one. The conditions have to mirror the ORDER BY of
        // the page query: higher score first, then earlier time, then the greater player id. With
        // equal score and time, "b" is ahead of "a".
        sqlite3_prepare_v2(db,
                           "SELECT COUNT(*) FROM bests WHERE board = ?1 AND span = 2 AND period = 0 AND (score > ?2 "
                           "OR (score = ?2 AND (at_ms < ?4 OR (at_ms = ?4 AND player > ?3))))",
                           -1, &ahead, nullptr);
    }
    ~ReadsBefore() {
        // Finalizing a null statement does nothing, so this also holds for statements that were
        // never prepared.
        for (sqlite3_stmt* s : {count, page, own, ahead}) sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }
    static void text(sqlite3_stmt* s, int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call.
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    // Returns the first column of the first row, or -1 without a row. The reset ends the read and
    // is required before the statement can take new bindings.
    static std::int64_t one(sqlite3_stmt* s) {
        const std::int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_reset(s);
        return n;
    }
    long rows(const std::string& board, long offset, int limit) {
        text(count, 1, board);
        // Run for each page because its cost belongs to the read being measured; the value only
        // serves to report a failed count as -1.
        const std::int64_t total = one(count);
        text(page, 1, board);
        sqlite3_bind_int(page, 2, limit);
        sqlite3_bind_int64(page, 3, offset);
        // A byte count is never negative, so each row adds one; asking for it makes SQLite fetch
        // the name column as well.
        long n = 0;
        while (sqlite3_step(page) == SQLITE_ROW) n += sqlite3_column_bytes(page, 1) >= 0;
        sqlite3_reset(page);
        return total >= 0 ? n : -1;
    }
    long top(const std::string& board, long offset, int limit) { return rows(board, offset, limit); }
    long around(const std::string& board, const std::string& player, int limit) {
        text(count, 1, board);
        const std::int64_t total = one(count);
        text(own, 1, board);
        text(own, 2, player);
        // A player without a row gets an empty page, and the statement is reset on this path too
        // so that it can be used again.
        if (sqlite3_step(own) != SQLITE_ROW) return sqlite3_reset(own), 0;
        const std::int64_t score = sqlite3_column_int64(own, 0), at = sqlite3_column_int64(own, 1);
        sqlite3_reset(own);
        text(ahead, 1, board);
        sqlite3_bind_int64(ahead, 2, score);
        text(ahead, 3, player);
        sqlite3_bind_int64(ahead, 4, at);
        const std::int64_t rank = one(ahead) + 1;
        // Centres the player, then keeps the page inside the board. With 2000 rows and a limit of
        // 20, rank 50 starts at offset 39, rank 3 at 0 instead of -8, and rank 1995 at 1980
        // instead of 1984, so the last page is still full. A board smaller than the limit starts
        // at 0.
        return rows(board, std::max<std::int64_t>(0, std::min<std::int64_t>(rank - 1 - limit / 2, total - limit)),
                    limit);
    }
};

// Works on a copy because nth_element reorders it. An even count yields the upper of the two
// middle values, and an empty list 0.
double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// One SQLite page read in process, as the server's request thread pays for it, against the same
// read as SQLite answered it before, turn about on the same file: 3 in 4 top pages of 20 at
// offsets 0 to 980, 1 in 4 pages around a player; medians in microseconds.
void BM_SqlitePageReadCost(benchmark::State& state) {
    Dir dir;
    const std::string file = (dir.path / "scores.sqlite").string();
    auto storage = openSqliteStorage(file);
    std::vector<std::string> players;
    for (int i = 0; i < kPlayers; ++i) {
        // 7919 shares no factor with 2000, so each name occurs exactly once but out of order:
        // player0, player1919, player1838.
        players.push_back("player" + std::to_string(i * 7919 % kPlayers));
        storage->createAccount({players.back(), "Name " + players.back(), "salt", "hash", 0});
        storage->submit("best", {players.back(), "Name " + players.back(), "", "", 0}, (i * 7919) % 5000, "tag",
                        1767225600000 + i % 7);
    }
    // Opened after the filling, on the file the storage still has open, so both sides read the
    // same rows.
    ReadsBefore before(file);
    std::vector<double> after_us, before_us;
    for (auto _ : state) {
        for (long i = 0; i < 4000; ++i) {
            // Pages around a player use every fourth i, so the index moves by 124 and visits 500
            // different players, each twice in 4000 reads.
            const std::string& who = players[static_cast<std::size_t>(i * 31 % kPlayers)];
            const long offset = i % 50 * 20;
            // Both reads of the same page are timed back to back, so a slow spell of the machine
            // falls on both sides alike.
            auto start = steady_clock::now();
            const Page p = i % 4 ? storage->top("best", Span::AllTime, 0, offset, 20)
                                 : storage->around("best", Span::AllTime, 0, who, 20);
            after_us.push_back(duration<double, std::micro>(steady_clock::now() - start).count());
            start = steady_clock::now();
            const long n = i % 4 ? before.top("best", offset, 20) : before.around("best", who, 20);
            before_us.push_back(duration<double, std::micro>(steady_clock::now() - start).count());
            // Compares row counts, outside both timed stretches; a difference would mean the two
            // sides did unequal work.
            if (n != static_cast<long>(p.entries.size())) return state.SkipWithError("the reads disagree");
        }
    }
    const double a = medianOf(after_us), b = medianOf(before_us);
    state.counters["after_us"] = a;
    state.counters["before_us"] = b;
    state.counters["x_cheaper"] = a > 0 ? b / a : 0;
}

// User plus system time of the whole process, all threads together, so the work of a pool's
// workers is included.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Replay checks with the game's own code on the server's pool: games checked per second of CPU.
void BM_ServerReplayChecks(benchmark::State& state) {
    Dir dir;
    const std::string file = (dir.path / "game.replay").string();
    // The fixed seed makes each run record the same game, so results from different runs can be
    // compared.
    const std::string command = std::string(SALVO_BINARY) + " --headless --autoplay --seed 7 --frames 6000 --record " +
                                file + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return state.SkipWithError("the recording failed");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const int workers = static_cast<int>(state.range(0)), games = 4 * workers;
    double games_per_core_second = 0, wall = 0;
    for (auto _ : state) {
        CheckLimits limits = queueOf(static_cast<std::size_t>(games));
        // All games are submitted under the one name "bench", so the limits for a single address
        // are raised to the whole queue and to all workers; otherwise they would hold the games
        // back.
        limits.waitingPerAddress = limits.capacity;
        limits.runningPerAddress = static_cast<std::size_t>(workers);
        limits.abandonAfter = std::chrono::hours(1);  // nobody polls here
        CheckPool pool(gameReplayChecker(), workers, limits);
        // Atomic because the answers come from the pool's worker threads.
        std::atomic<int> reproduced{0};
        const double cpu0 = cpuSeconds();
        const auto start = steady_clock::now();
        for (int i = 0; i < games; ++i)
            pool.submit(
                {"game" + std::to_string(i), "bench", bytes.str(), [&](const CheckVerdict& v, std::string_view) {
                     reproduced += v.outcome == CheckVerdict::Outcome::Reproduced;
                     return CheckAnswer{};
                 }});
        // Has to come before the count is read: the callbacks write to reproduced by reference,
        // and the timings should cover finished checks.
        pool.waitIdle(std::chrono::hours(1));
        if (reproduced != games) return state.SkipWithError("a replay diverged");
        wall = duration<double>(steady_clock::now() - start).count();
        // Divides by CPU time, not elapsed time. If 16 games on 4 workers took 8 CPU seconds
        // within 2 s, this would give 2 a core-second while games_per_s gave 8.
        games_per_core_second = games / (cpuSeconds() - cpu0);
    }
    state.counters["games_per_core_s"] = games_per_core_second;
    state.counters["games_per_s"] = games / wall;
}

// Checks through the Redis Stream: real 100 s games queued, then played by 1, 2 or 4 checkers, each
// on its own connection as a checker process's worker is: checks done a second, wall clock.
void BM_RemoteChecks(benchmark::State& state) {
    Dir dir;
    const std::string file = (dir.path / "game.replay").string();
    const std::string command = std::string(SALVO_BINARY) + " --headless --autoplay --seed 7 --frames 6000 --record " +
                                file + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return state.SkipWithError("the recording failed");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Redis redis(dir.path);
    const std::string address = "127.0.0.1:" + std::to_string(redis.port);
    // The work grows with the checkers, 16 games for one and 64 for four, so each has about the
    // same share at every setting.
    const int checkers = static_cast<int>(state.range(0)), games = 16 * checkers;
    double perSecond = 0;
    for (auto _ : state) {
        RedisClient front(address);
        RedisCheckQueueLimits limits;
        // One account queues all the games, so both limits must admit the full number.
        limits.perAccount = limits.capacity = static_cast<std::size_t>(games);
        RedisCheckQueue queue(front, limits);
        // Everything is queued before the clock starts, so the rate covers taking, checking and
        // finishing only.
        for (int i = 0; i < games; ++i) queue.enqueue("bench", bytes.str());
        std::atomic<int> done{0}, reproduced{0};
        const auto start = steady_clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < checkers; ++c)
            threads.emplace_back([&, c] {
                RedisClient client(address);
                RedisCheckQueue q(client, limits);
                const ReplayChecker check = gameReplayChecker();
                // Bounds the run: should a job never be finished, done stays below games and only
                // this deadline ends the loops.
                const auto until = steady_clock::now() + seconds(120);
                while (done < games && steady_clock::now() < until) {
                    // Each thread takes under its own consumer name. An empty take is no reason to
                    // stop, since another checker may still be working; the loop goes round to
                    // test the count and the deadline again.
                    auto job = q.take("bench-" + std::to_string(c), milliseconds(100));
                    if (!job) continue;
                    reproduced += check(job->payload).outcome == CheckVerdict::Outcome::Reproduced;
                    // Counts a job only when finish accepts it, so the threads stop once every
                    // game has been completed.
                    if (q.finish(*job, "done")) ++done;
                }
            });
        for (auto& t : threads) t.join();
        if (reproduced != games) return state.SkipWithError("a replay diverged, or the checks did not end");
        perSecond = games / duration<double>(steady_clock::now() - start).count();
    }
    state.counters["checks_per_s"] = perSecond;
}

// Two accounts flood the server with long replays (each check spins a core for 2 s, as a long bot
// game does) on 2 workers, for 8 s, while an honest player sends a short game every 500 ms and a
// prober asks /healthz: /healthz p99, and the honest game's time from sending to ranked.
void BM_ServerUnderAFlood(benchmark::State& state) {
    Dir dir;
    auto storage = openSqliteStorage((dir.path / "scores.sqlite").string());
    auto spin = [](std::string_view replay) {
        // The prefix tells flood replays from honest ones. A long one keeps a worker busy for 2 s
        // and then reports level 1, the score the flood claims.
        if (replay.substr(0, 4) == "long") {
            const auto end = steady_clock::now() + seconds(2);
            // volatile keeps the compiler from dropping the counting, so the loop really burns
            // processor time as a check would.
            volatile unsigned x = 0;
            while (steady_clock::now() < end) x = x + 1;
            return instantCheck("1");
        }
        return instantCheck(replay);
    };
    // Only two workers and the default limits, so two long checks at once are enough to occupy the
    // whole pool.
    CheckPool pool(spin, 2);
    ServerConfig c;
    c.port = 0;
    c.boards = {{"best", "Best level"}};
    c.addressRate = c.playerRate = c.accountRate = 0;
    c.log = [](const std::string&) {};
    ScoreServer server(c, *storage, pool);
    const int port = server.bind();
    std::thread serving([&] { server.run(); });
    // Players 0 and 1 flood, player 2 is the honest one.
    const auto players = seed(port, 3);
    // Each list is filled by a single thread and read only after the joins, so neither needs a
    // lock.
    std::vector<double> health, honest;
    long floodSent = 0;
    for (auto _ : state) {
        const auto end = steady_clock::now() + seconds(8);
        std::vector<std::thread> threads;
        std::atomic<long> sent{0};
        for (int f = 0; f < 2; ++f)
            threads.emplace_back([&, f] {
                httplib::Client cl("127.0.0.1", port);
                const Account& a = players[static_cast<std::size_t>(f)];
                // Each replay new: a replay already ranked is answered without a check.
                for (long n = 0; steady_clock::now() < end; ++n) {
                    auto r = cl.Post(
                        "/v1/leaderboards/best/scores", {{"Authorization", "Bearer " + a.id + ":" + a.secret}},
                        nlohmann::json{{"score", 1}, {"replay", base64Digits("long" + std::to_string(n))}}.dump(),
                        "application/json");
                    if (r && r->status == 202)
                        ++sent;
                    else
                        std::this_thread::sleep_for(milliseconds(50));  // its queue is full: as fast as it may
                }
            });
        threads.emplace_back([&] {
            httplib::Client cl("127.0.0.1", port);
            while (steady_clock::now() < end) {
                const auto t = steady_clock::now();
                auto r = cl.Get("/healthz");
                // Only successful answers are sampled.
                if (r && r->status == 200)
                    health.push_back(duration<double, std::milli>(steady_clock::now() - t).count());
                std::this_thread::sleep_for(milliseconds(10));
            }
        });
        threads.emplace_back([&] {
            httplib::Client cl("127.0.0.1", port);
            for (long i = 0; steady_clock::now() < end; ++i) {
                const auto t = steady_clock::now();
                // The number is also the replay text, so each game is new. The pause allows at
                // most 16 games in 8 s, 10 to 25, none of them equal to the seeded 0, 2919 and
                // 838.
                if (ranked(cl, players[2], 10 + i, base64Digits(std::to_string(10 + i))))
                    honest.push_back(duration<double, std::milli>(steady_clock::now() - t).count());
                std::this_thread::sleep_for(milliseconds(500));
            }
        });
        for (auto& t : threads) t.join();
        floodSent = sent;
    }
    // run() must have returned and its thread been joined before the server, the pool and the
    // storage are destroyed at the end of the function.
    server.stop();
    serving.join();
    auto pct = [](std::vector<double> v, double p) {
        // A time of -1 cannot occur, so it marks a run without samples.
        if (v.empty()) return -1.0;
        std::sort(v.begin(), v.end());
        // The clamp lets p = 1.0 mean the maximum: with 10 samples the index 10 becomes 9, while
        // 0.5 gives 5.
        return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
    };
    state.counters["healthz_p99_ms"] = pct(health, 0.99);
    state.counters["honest_p50_ms"] = pct(honest, 0.5);
    state.counters["honest_max_ms"] = pct(honest, 1.0);
    state.counters["honest_games"] = static_cast<double>(honest.size());
    state.counters["flood_taken"] = static_cast<double>(floodSent);
}

// One iteration, because the function sets its own length of 8 s. Real time is reported since the
// work happens on other threads, which the benchmark thread's CPU time would miss.
BENCHMARK(BM_ServerUnderAFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ServerReplayChecks)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_RemoteChecks)
    ->ArgName("checkers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// Argument 0 runs on SQLite and 1 on a redis-server started for the run, as storageFor() reads it.
// A further iteration would only overwrite the result of the one before.
BENCHMARK(BM_ServerPageReads)->ArgName("redis")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ServerSubmissions)
    ->ArgName("redis")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_SqlitePageReadCost)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_TopPagesAgainstTheReadScript)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
// Argument 0 measures ZADD, 1 ZREVRANK on a board filled beforehand.
BENCHMARK(BM_RedisBenchmarkFloor)
    ->ArgName("zrevrank")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace salvo::server
