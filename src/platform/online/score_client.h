#pragma once
// What the online sign-in and leaderboards share: the score server's address, the worker that
// talks to it, and the player's account (id and secret) on it, kept in the account file.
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

#include "platform/online/account_file.h"
#include "platform/online/http_worker.h"

namespace salvo {

class Log;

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
    /// Forgets the account: the file keeps it no more. `revoke` (signing out) also asks the server to
    /// revoke its secret, so a copy of the file left elsewhere signs in no more.
    void forget(bool revoke = false);
    /// Leaves the account for this run (the server knows it no more): the file keeps it until a
    /// new account is kept in its place.
    void disown() { account_.reset(); }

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
    std::string server_;
    Log& log_;
    AccountFile file_;
    HttpWorker worker_;
    std::optional<OnlineAccount> account_;
    bool faultLogged_ = false;
    std::vector<Poll> polls_;  ///< checks waiting for their next poll
};

}  // namespace salvo
