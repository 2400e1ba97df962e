#pragma once
// A score server running in the test process on a free loopback port, over any storage, with a
// replay checker the test chooses; and a small client for its JSON interface.
#include <httplib.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/replay_file.h"
#include "check_pool.h"
#include "score_server.h"

namespace salvo::testing {

using nlohmann::json;

/// A replay made over as another account's own (as anyone can, re-encoding it): it plays the same
/// and is a replay the server has not seen.
inline std::string madeOverFor(const std::string& bytes, const std::string& playerId) {
    std::string error;
    auto r = decodeReplay(bytes, error);
    if (!r) return {};
    json settings = json::parse(r->settings.empty() ? "{}" : r->settings);
    settings["signin"]["offline"]["player_id"] = playerId;
    r->settings = settings.dump();
    return encodeReplay(*r);
}
using server::Millis;

/// Stands in for the game's replay player: a "replay" is text such as "level=12 build=b1",
/// optionally with "diverged" or "damaged", or "slow" (takes 300 ms), and its place in a chain.
inline server::CheckVerdict fakeCheck(std::string_view replay) {
    server::CheckVerdict v;
    const std::string r(replay);
    auto field = [&](const std::string& name) -> std::string {
        const auto at = r.find(name + "=");
        if (at == std::string::npos) return {};
        const auto end = r.find(' ', at);
        return r.substr(at + name.size() + 1,
                        end == std::string::npos ? std::string::npos : end - at - name.size() - 1);
    };
    if (r.find("slow") != std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    v.buildId = field("build");
    using O = server::CheckVerdict::Outcome;
    if (r.find("damaged") != std::string::npos || field("level").empty()) {
        v.outcome = O::Damaged;
        v.detail = "not a replay";
    } else if (v.buildId != "b1") {
        v.outcome = O::ForeignBuild;
    } else if (r.find("diverged") != std::string::npos) {
        v.outcome = O::Diverged;
        v.detail = "the board differs at frame 120";
    } else {
        v.outcome = O::Reproduced;
        v.finalLevel = std::stoll(field("level"));
    }
    // Where the run sits in its chain: "resume=" the start's game digest (none: a new game), "end="
    // the digest it ends on, "steps=", the "seed=" it was recorded with, the "account=" it names and a
    // "scene=" other than the board's.
    auto digest = [&](const std::string& name) { return std::stoull("0" + field(name), nullptr, 16); };
    v.newGame = field("resume").empty();
    v.startHead = digest("resume");
    v.endHead = digest("end");
    v.steps = static_cast<long>(std::stoll("0" + field("steps")));
    v.account = field("account");
    v.seed = static_cast<std::uint32_t>(std::stoull("0" + field("seed")));
    if (!field("scene").empty()) v.notRankable = "it is a game of the " + field("scene") + " scene";
    return v;
}

// Standard base64 with padding: "Man" becomes "TWFu" and "Ma" becomes "TWE=".
inline std::string base64(std::string_view in) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // Each byte goes through unsigned char first; a negative char would otherwise spread its
        // sign over the higher bits of n.
        const unsigned n = (unsigned(static_cast<unsigned char>(in[i])) << 16) |
                           (unsigned(static_cast<unsigned char>(in[i + 1])) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        for (int k = 3; k >= 0; --k) out += kAlphabet[(n >> (6 * k)) & 63];
    }
    // One or two bytes are left over. They fill two or three characters, and '=' pads the group to
    // four.
    if (i < in.size()) {
        unsigned n = unsigned(static_cast<unsigned char>(in[i])) << 16;
        if (i + 1 < in.size()) n |= unsigned(static_cast<unsigned char>(in[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

/// A server on its own thread; stopped and joined by the destructor.
class LiveServer {
public:
    LiveServer(server::Storage& storage, server::ServerConfig config, server::ReplayChecker checker = fakeCheck,
               int workers = 2, std::size_t queue = 16)
        : LiveServer(storage, std::move(config), std::move(checker), workers, limitsOf(queue)) {}
    LiveServer(server::Storage& storage, server::ServerConfig config, server::ReplayChecker checker, int workers,
               server::CheckLimits limits)
        : checks_(std::move(checker), workers, limits) {
        // config.port: 0 for any free port, or the port of a server started again
        if (!config.log)
            config.log = [this](const std::string& line) {
                std::lock_guard lock(logMutex_);
                log_ += line + "\n";
            };
        server_ = std::make_unique<server::ScoreServer>(std::move(config), storage, checks_);
        port_ = server_->bind();
        if (port_ <= 0) throw std::runtime_error("cannot bind");
        thread_ = std::thread([this] { server_->run(); });
    }
    ~LiveServer() {
        server_->stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string log() {
        std::lock_guard lock(logMutex_);
        return log_;
    }
    server::CheckPool& checks() { return checks_; }

private:
    static server::CheckLimits limitsOf(std::size_t queue) {
        server::CheckLimits l;
        l.capacity = queue;
        return l;
    }
    server::CheckPool checks_;
    std::unique_ptr<server::ScoreServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex logMutex_;
    std::string log_;
};

// A status of 0 means that no HTTP reply arrived; body is then null and retryAfter empty.
struct Answer {
    int status = 0;
    json body;
    std::string retryAfter;
};

struct Creds {
    std::string id, secret;
};

/// The JSON interface from a client's side.
class Api {
public:
    explicit Api(int port) : client_("127.0.0.1", port) { client_.set_read_timeout(30, 0); }

    Answer call(const std::string& method, const std::string& path, const json& body = nullptr,
                const Creds* who = nullptr, const std::string& rawBody = {}) {
        httplib::Headers h;
        if (who) h.emplace("Authorization", "Bearer " + who->id + ":" + who->secret);
        // A non-empty rawBody wins over body, which lets a test send text that is not JSON. A null
        // body sends no text. GET ignores both, and a method other than GET or PUT is sent as
        // POST.
        const std::string text = !rawBody.empty() ? rawBody : body.is_null() ? "" : body.dump();
        httplib::Result r = method == "GET"   ? client_.Get(path, h)
                            : method == "PUT" ? client_.Put(path, h, text, "application/json")
                                              : client_.Post(path, h, text, "application/json");
        Answer a;
        if (!r) return a;
        a.status = r->status;
        // With exceptions turned off, a reply that is not JSON gives a discarded value instead of
        // throwing.
        a.body = json::parse(r->body, nullptr, false);
        a.retryAfter = r->get_header_value("Retry-After");
        return a;
    }

    Creds newAccount(const std::string& name = {}) {
        json body = json::object();
        if (!name.empty()) body["display_name"] = name;
        Answer a = call("POST", "/v1/accounts", body);
        // EXPECT is used because ASSERT cannot return from a function with a result; on failure
        // the caller gets empty credentials.
        EXPECT_EQ(a.status, 201) << a.body.dump();
        if (a.status != 201) return {};
        return {a.body["player_id"], a.body["secret"]};
    }

    /// Sends a score (with the game ticket of its game, if any); the answer is the check's id (202
    /// "checking") or a refusal at the door.
    Answer send(const Creds& who, const std::string& board, std::int64_t score, const std::string& replay,
                const std::string& gameTicket = {}) {
        json body = {{"score", score}, {"tag", ""}, {"replay", base64(replay)}};
        if (!gameTicket.empty()) body["ticket"] = gameTicket;
        return call("POST", "/v1/leaderboards/" + board + "/scores", body, &who);
    }
    /// A new game's ticket: its token and seed.
    std::pair<std::string, std::uint32_t> gameTicket(const Creds& who) {
        Answer a = call("POST", "/v1/tickets", json::object(), &who);
        EXPECT_EQ(a.status, 201) << a.body.dump();
        if (a.status != 201) return {};
        return {a.body["ticket"], a.body["seed"]};
    }
    /// Sends a new game played online, as the game does: a ticket first, the game on its seed.
    Answer submitOnline(const Creds& who, const std::string& board, std::int64_t score, const std::string& replay) {
        const auto [token, seed] = gameTicket(who);
        return outcome(who, send(who, board, score, replay + " seed=" + std::to_string(seed), token));
    }
    /// Polls a check until it has its outcome (at most 30 s).
    Answer outcome(const Creds& who, Answer ticket) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ticket.status == 202 && ticket.body.value("status", "") == "checking" &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ticket = call("GET", "/v1/checks/" + ticket.body.value("check", ""), nullptr, &who);
        }
        return ticket;
    }
    /// Sends a score and waits for its outcome.
    Answer submit(const Creds& who, const std::string& board, std::int64_t score, const std::string& replay) {
        return outcome(who, send(who, board, score, replay));
    }

    // The board and span go into the URL unescaped, so they must contain only characters that are
    // valid there.
    Answer top(const std::string& board, const std::string& span = "AllTime", int offset = 0, int limit = 20) {
        return call("GET", "/v1/leaderboards/" + board + "/top?span=" + span + "&offset=" + std::to_string(offset) +
                               "&limit=" + std::to_string(limit));
    }

private:
    httplib::Client client_;
};

}  // namespace salvo::testing
