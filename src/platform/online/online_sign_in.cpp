#include "platform/online/online_sign_in.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/log.h"
#include "platform/online/score_client.h"
#include "platform/scene.h"

namespace salvo {

using nlohmann::json;

std::string settleSession(ScoreClient& client, Log& log) {
    json offline = json::object();
    auto failed = [&](const ServerReply& r) {
        if (!r.reachable)
            client.noteFault("the score server cannot be reached: " + r.message);
        else
            log.general("online: the score server refused the sign-in: " + r.message);
        for (const char* step : {"standard", "silent"})
            offline[step] = {{"status", statusName(r.status)}, {"message", r.message}};
    };
    bool remembered = false;
    if (client.account()) {
        const ServerReply r = client.callNow("GET", "/v1/me", nullptr, true);
        if (r.ok) {
            OnlineAccount a = *client.account();
            a.displayName = jsonText(r.body, "display_name", a.displayName);
            client.keep(a);
            remembered = true;
        } else if (r.status == status::InvalidAccount) {
            // The server knows this account no more (its data was reset): a new one is made below.
            log.general("online: the score server does not know this machine's account; making a new one");
            client.forget();
        } else {
            failed(r);
        }
    }
    if (!client.account() && !offline.contains("standard")) {
        const ServerReply r = client.callNow("POST", "/v1/accounts", json::object(), false);
        const std::string id = jsonText(r.body, "player_id"), secret = jsonText(r.body, "secret");
        if (r.ok && !id.empty() && !secret.empty()) {
            client.keep({id, secret, jsonText(r.body, "display_name")});
        } else if (r.ok) {
            ServerReply odd = r;
            odd.status = status::InternalError;
            odd.message = "8: The score server made no usable account.";
            failed(odd);
        } else {
            failed(r);
        }
    }
    if (const auto& a = client.account()) {
        offline["player_id"] = a->playerId;
        offline["display_name"] = a->displayName;
    }
    offline["signed_in_at_start"] = remembered;
    return json{{"signin", {{"offline", offline}}}}.dump();
}

OnlineSignIn::OnlineSignIn(Scene& scene, ScoreClient& client) : client_(client), local_(scene) {}

std::function<void(SignInResult)> OnlineSignIn::watched(std::function<void(SignInResult)> done) {
    return [this, done = std::move(done)](SignInResult r) {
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
        client_.forget();
        if (done) done();
    });
}

}  // namespace salvo
