#pragma once
// What the online sign-in and leaderboards share: the score server's address, the worker that
// talks to it, and the player's account (id and secret), kept in a file of its own beside the
// store that only its owner may read.
#ifndef SALVO_BACKEND_ONLINE
#error "platform/online/ is a backend: only what links salvo_online (hosts, tests) includes it"
#endif
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/online/http_worker.h"

namespace salvo {

class Log;

struct OnlineAccount {
    std::string playerId, secret, displayName;
};

/// The account file: {"server": ..., "player_id": ..., "secret": ..., "display_name": ...}.
/// An account for another server, a damaged file or none give no account.
std::optional<OnlineAccount> loadAccount(const std::string& path, const std::string& server);
/// Written whole and renamed into place, mode 0600. False (and `error` set) when it cannot be.
bool saveAccount(const std::string& path, const std::string& server, const OnlineAccount& account, std::string& error);

/// Fields of a server's JSON read without trusting it: a missing field or one of another type
/// gives the fallback.
std::string jsonText(const nlohmann::json& j, const char* key, const std::string& fallback = {});
std::int64_t jsonInt(const nlohmann::json& j, const char* key, std::int64_t fallback = 0);
bool jsonBool(const nlohmann::json& j, const char* key, bool fallback = false);
nlohmann::json jsonObject(const nlohmann::json& j, const char* key);  ///< {} unless an object
nlohmann::json jsonArray(const nlohmann::json& j, const char* key);   ///< [] unless an array

/// A server answer as the game's services see it.
struct ServerReply {
    bool ok = false;      ///< a 2xx answer with a JSON body
    int status = 0;       ///< the sign-in service's status code for a failure
    std::string message;  ///< "<code>: <why>" for a failure
    long httpStatus = 0;
    bool reachable = true;  ///< false when the server could not be reached or did not answer in time
    nlohmann::json body;
};
/// Maps transport faults and HTTP answers onto the service status codes.
ServerReply readReply(const HttpAnswer& answer);

class ScoreClient {
public:
    /// `server` is the base address ("http://host:port"); `accountPath` empty keeps the account in memory.
    ScoreClient(std::string server, std::string accountPath, long timeoutMs, Log& log);

    const std::string& server() const { return server_; }
    /// The account on this machine, signed in or not.
    const std::optional<OnlineAccount>& account() const { return account_; }
    /// Keeps a new or renamed account (in the file when there is one).
    void keep(OnlineAccount account);
    /// Forgets the account: the file goes too. `revoke` (signing out) also asks the server to revoke
    /// its secret, so a copy of the file left elsewhere signs in no more.
    void forget(bool revoke = false);

    /// Sends a request; `signedIn` adds the account's credentials. `done` runs on the main thread
    /// during collect(). A score the server takes to check in the background ("checking") is polled
    /// until its check has an outcome, and `done` gets that outcome.
    void call(const std::string& method, const std::string& path, const nlohmann::json& body, bool signedIn,
              std::function<void(const ServerReply&)> done);
    /// Runs the handlers of the answers that have arrived and sends the polls that are due.
    void collect();
    std::size_t outstanding() const { return worker_.outstanding() + polls_.size(); }

    /// Logs a fault once until the server answers again (a dead network would fill the log).
    void noteFault(const std::string& what);
    void noteAnswered();

private:
    using Clock = std::chrono::steady_clock;
    using Done = std::function<void(const ServerReply&)>;
    struct Poll {
        std::string path;
        Done done;
        Clock::time_point due, giveUp;
        std::chrono::milliseconds interval;
    };
    HttpRequest request(const std::string& method, const std::string& path, const nlohmann::json& body,
                        bool signedIn) const;
    /// Hands `done` the reply, or, for a check still under way, polls it again later.
    void answer(const ServerReply& reply, Done done, Clock::time_point giveUp, std::chrono::milliseconds interval);
    std::string server_, accountPath_;
    Log& log_;
    HttpWorker worker_;
    std::optional<OnlineAccount> account_;
    bool faultLogged_ = false;
    std::vector<Poll> polls_;  ///< checks waiting for their next poll
};

}  // namespace salvo
