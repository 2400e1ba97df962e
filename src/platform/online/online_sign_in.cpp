#include "platform/online/online_sign_in.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/log.h"
#include "platform/online/score_client.h"
#include "platform/scene.h"

namespace salvo {

using nlohmann::json;

namespace {

// One settling, carried from answer to answer.
struct Settling {
    ScoreClient& client;
    Log& log;
    std::string board;
    std::function<void(std::string)> done;
    json offline = json::object();
    bool remembered = false;
    std::int64_t best = 0;

    void failed(const ServerReply& r) {
        if (!r.reachable)
            client.noteFault("the score server cannot be reached: " + r.message);
        else
            log.general("online: the score server refused the sign-in: " + r.message);
        for (const char* step : {"standard", "silent"})
            offline[step] = {{"status", statusName(r.status)}, {"message", r.message}};
    }
    void finish() {
        if (const auto& a = client.account()) {
            offline["player_id"] = a->playerId;
            offline["display_name"] = a->displayName;
        }
        offline["signed_in_at_start"] = remembered;
        // The player's best on the server, as the run starts: the sign-in synchronisation raises the
        // stored best from it, the same in the run and in its replay, whatever the server says later.
        done(json{{"signin", {{"offline", offline}}}, {"online", {{"best", best}}}}.dump());
    }
};

void fetchBest(const std::shared_ptr<Settling>& s) {
    // The board's id goes into the request's path: only one of the form ids take.
    const bool usable = !s->board.empty() && s->board.size() <= 64 &&
                        std::all_of(s->board.begin(), s->board.end(), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
                        });
    if (!s->client.account() || !usable || s->offline.contains("standard")) return s->finish();
    s->client.call("GET", "/v1/leaderboards/" + s->board + "/players/" + s->client.account()->playerId, nullptr, false,
                   [s](const ServerReply& r) {
                       // None yet (404), or none known now: nothing is raised.
                       if (r.ok) s->best = std::max<std::int64_t>(0, jsonInt(r.body, "score"));
                       s->finish();
                   });
}

void makeAccount(const std::shared_ptr<Settling>& s) {
    if (s->client.account() || s->offline.contains("standard")) return fetchBest(s);
    s->client.call("POST", "/v1/accounts", json::object(), false, [s](const ServerReply& r) {
        const std::string id = jsonText(r.body, "player_id"), secret = jsonText(r.body, "secret");
        // Of the form a loaded account must have: what is kept must also be usable next run.
        const OnlineAccount made{id, secret, jsonText(r.body, "display_name")};
        if (r.ok && wellFormed(made)) {
            s->client.keep(made);
        } else if (r.ok) {
            ServerReply odd = r;
            odd.status = status::InternalError;
            odd.message = "8: The score server made no usable account.";
            s->failed(odd);
        } else {
            s->failed(r);
        }
        fetchBest(s);
    });
}

}  // namespace

void settleSession(ScoreClient& client, Log& log, const std::string& board, std::function<void(std::string)> done) {
    auto s = std::make_shared<Settling>(Settling{client, log, board, std::move(done)});
    if (!client.account()) return makeAccount(s);
    client.call("GET", "/v1/me", nullptr, true, [s](const ServerReply& r) {
        if (r.ok) {
            OnlineAccount a = *s->client.account();
            const std::string name = a.displayName;
            a.displayName = jsonText(r.body, "display_name", name);
            if (!wellFormed(a)) a.displayName = name;
            s->client.keep(a);
            s->remembered = true;
        } else if (r.status == status::InvalidAccount) {
            // The server knows this account no more (its data was reset): a new one is made below,
            // and the old one stays in the file until the new one is safely in its place.
            s->log.general("online: the score server does not know this machine's account; making a new one");
            s->client.disown();
        } else {
            s->failed(r);
        }
        makeAccount(s);
    });
}

OnlineSignIn::OnlineSignIn(Scene& scene, ScoreClient& client) : client_(client), local_(scene) {}

std::function<void(SignInResult)> OnlineSignIn::watched(std::function<void(SignInResult)> done) {
    return [this, done = std::move(done)](SignInResult r) {
        // Runs before the caller's done, and reads r before it is moved away.
        if (r.succeeded && onSignedIn) onSignedIn();
        if (done) done(std::move(r));
    };
}

void OnlineSignIn::signInSilently(const SignInOptions& options, std::function<void(SignInResult)> done) {
    local_.signInSilently(options, watched(std::move(done)));
}

void OnlineSignIn::signIn(const SignInOptions& options, std::function<void(SignInResult)> done) {
    local_.signIn(options, watched(std::move(done)));
}

void OnlineSignIn::signOut(std::function<void()> done) {
    local_.signOut([this, done = std::move(done)] {
        client_.forget(/*revoke=*/true);
        if (done) done();
    });
}

}  // namespace salvo
