#pragma once
// salvo-server's HTTP interface (/v1/..., JSON): accounts, leaderboards and checked scores, plus
// /healthz and /metrics. One log line per request; no secret is ever logged.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_pool.h"
#include "game_ticket.h"
#include "metrics.h"
#include "score_types.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace salvo::server {

class RedisCheckQueue;

struct BoardConfig {
    std::string id, name;
    /// A board of best levels: a run ranks only as the end of its game's chain and only as a game of
    /// the board. A test board (false) ranks any checked replay that reaches the score.
    bool chained = true;
};

/// How long a connection may wait for its next request (or its first) before it is closed.
constexpr int kIdleConnectionSeconds = 5;

struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 8080;  ///< 0: any free port (bind() tells which)
    std::vector<BoardConfig> boards;
    std::function<Millis()> clock;  ///< the server's time; the system clock when empty
    int httpThreads = 32;
    std::size_t maxBodyBytes = 4u << 20;
    double addressRate = 200, addressBurst = 400;  ///< requests a second from one address
    double playerRate = 1, playerBurst = 30;       ///< writes a second by one player
    double accountRate = 0.05, accountBurst = 20;  ///< new accounts a second from one address
    /// Reverse proxies whose X-Real-IP names the client; the header of anyone else is ignored.
    std::vector<std::string> trustedProxies;
    /// Builds of the game whose replays are kept aside (never ranked) when this server cannot check them.
    std::vector<std::string> knownBuilds;
    std::size_t asidePerPlayerBytes = 8u << 20, asideTotalBytes = 512u << 20;
    /// Signs game tickets (loadOrMakeTicketKey); empty: a random key of this process, so that its
    /// tickets end with it. Servers that share a storage share it.
    std::string ticketKey;
    std::function<void(const std::string&)> log;  ///< one line each; stderr when empty
};

/// Whether a leaderboard id is usable: 1 to 64 of A-Z a-z 0-9 _ - .
bool isBoardId(const std::string& id);

class ScoreServer {
public:
    ScoreServer(ServerConfig config, Storage& storage, CheckPool& checks);
    ~ScoreServer();
    ScoreServer(const ScoreServer&) = delete;
    ScoreServer& operator=(const ScoreServer&) = delete;

    /// Binds the listening socket; returns the port, or -1 when it cannot be bound.
    int bind();
    /// Answers requests until stop(); requests in flight are finished before it returns.
    void run();
    /// Stops accepting; safe from any thread (the SIGTERM watcher calls it).
    void stop();

    Metrics& metrics() { return metrics_; }

    /// Checks go to `--checker` processes through `queue` in place of this server's own pool.
    void checkElsewhere(RedisCheckQueue& queue) { remote_ = &queue; }
    /// A checker process's work: plays a queued check's replay and settles it into the storage.
    CheckAnswer checkJob(const std::string& payload, const ReplayChecker& checker);

private:
    struct Route;
    void routes();
    Millis now() const;
    std::string address(const httplib::Request& req) const;
    /// The signed-in account of a request, or none after answering 401.
    std::optional<AccountRecord> authorised(const httplib::Request& req, httplib::Response& res, bool required);
    const BoardConfig* board(const std::string& id) const;

    void createAccount(const httplib::Request& req, httplib::Response& res);
    void me(const httplib::Request& req, httplib::Response& res);
    void rename(const httplib::Request& req, httplib::Response& res);
    /// A new secret for the signed-in account, handed over; or, signing out, one handed to nobody.
    void renewSecret(const httplib::Request& req, httplib::Response& res, bool signOut);
    void boards(const httplib::Request& req, httplib::Response& res);
    void top(const httplib::Request& req, httplib::Response& res);
    void around(const httplib::Request& req, httplib::Response& res);
    void entry(const httplib::Request& req, httplib::Response& res);
    void submit(const httplib::Request& req, httplib::Response& res);
    /// Deals the signed-in player's new game its ticket.
    void ticket(const httplib::Request& req, httplib::Response& res);
    void checkStatus(const httplib::Request& req, httplib::Response& res);
    /// Turns a finished check into its answer: ranks the score, keeps it aside, or refuses it.
    /// Without a claimed score, the best level the replay reached ranks.
    CheckAnswer settle(const CheckVerdict& v, const std::string& board, bool chained, const AccountRecord& player,
                       const std::string& address, std::optional<std::int64_t> claimed, const std::string& tag,
                       std::string_view replay, std::optional<TicketSeal> ticket);

    ServerConfig config_;
    Storage& storage_;
    CheckPool& checks_;
    RedisCheckQueue* remote_ = nullptr;
    Metrics metrics_;
    RateLimiter perAddress_, perPlayer_, newAccounts_;
    TicketSigner tickets_;
    std::unique_ptr<httplib::Server> http_;
};

}  // namespace salvo::server
