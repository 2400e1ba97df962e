#include "platform/online/online_sign_in.h"

#include <utility>

#include "platform/online/score_client.h"
#include "platform/scene.h"

namespace salvo {

namespace {

int firstHandle(const std::string& id) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : id) h = (h ^ c) * 16777619u;
    return static_cast<int>(h & 0x3fffffffu);
}

}  // namespace

OnlineSignIn::OnlineSignIn(Scene& scene, ScoreClient& client) : scene_(scene), client_(client) {
    // Like the phone's service, the last account signed in on this machine is remembered.
    if (const auto& a = client_.account()) {
        nextHandle_ = firstHandle(a->playerId);
        account_ = Account{a->playerId, a->displayName, nextHandle_++, "OnlineAccount"};
    }
}

int OnlineSignIn::availability() {
    scene_.requests().add("availability", {});
    return 0;
}

void OnlineSignIn::makeAvailable(std::function<void(bool succeeded)> done) {
    scene_.requests().add("makeAvailable", {});
    scene_.answers().post([done = std::move(done)] {
        if (done) done(true);
    });
}

std::optional<Account> OnlineSignIn::lastSignedInAccount() {
    scene_.requests().add("lastSignedInAccount", {});
    return account_;
}

SignInResult OnlineSignIn::failure(const ServerReply& reply) const {
    SignInResult r;
    r.status = reply.status;
    r.error = {reply.status, reply.message};
    return r;
}

void OnlineSignIn::answer(SignInResult r, std::function<void(SignInResult)> done) {
    scene_.answers().post([this, r = std::move(r), done = std::move(done)] {
        if (r.succeeded) {
            account_ = r.account;
            if (onSignedIn) onSignedIn();
        }
        if (done) done(r);
    });
}

void OnlineSignIn::signInSilently(const SignInOptions& options, std::function<void(SignInResult)> done) {
    scene_.requests().add("signInSilently", {describe(options)});
    if (!client_.account()) {
        SignInResult r;
        r.status = status::SignInRequired;
        r.error = {r.status, "4: No account on this machine yet; the standard sign-in makes one."};
        return answer(std::move(r), std::move(done));
    }
    prove(false, std::move(done));
}

void OnlineSignIn::signIn(const SignInOptions& options, std::function<void(SignInResult)> done) {
    scene_.requests().add("signIn", {describe(options)});
    if (!client_.account()) return create(std::move(done));
    prove(true, std::move(done));
}

void OnlineSignIn::prove(bool makeIfRefused, std::function<void(SignInResult)> done) {
    const int generation = generation_;
    client_.call("GET", "/v1/me", nullptr, true, [this, generation, makeIfRefused, done](const ServerReply& reply) mutable {
        if (generation != generation_) {
            SignInResult r;
            r.status = status::Canceled;
            r.error = {r.status, "16: Signed out while signing in."};
            return answer(std::move(r), std::move(done));
        }
        if (!reply.ok) {
            // The server knows this account no more (its data was reset): the player asked to
            // sign in, so a new account is made; a silent sign-in only reports it.
            if (reply.status == status::InvalidAccount && makeIfRefused) return create(std::move(done));
            if (!reply.reachable) client_.noteFault("the score server cannot be reached: " + reply.message);
            return answer(failure(reply), std::move(done));
        }
        OnlineAccount kept = *client_.account();
        kept.displayName = jsonText(reply.body, "display_name", kept.displayName);
        client_.keep(kept);
        SignInResult r;
        r.succeeded = true;
        r.status = status::Success;
        r.account = Account{kept.playerId, kept.displayName, nextHandle_++, "OnlineAccount"};
        answer(std::move(r), std::move(done));
    });
}

void OnlineSignIn::create(std::function<void(SignInResult)> done) {
    const int generation = generation_;
    client_.call("POST", "/v1/accounts", nlohmann::json::object(), false,
                 [this, generation, done](const ServerReply& reply) mutable {
                     if (generation != generation_) {
                         SignInResult r;
                         r.status = status::Canceled;
                         r.error = {r.status, "16: Signed out while signing in."};
                         return answer(std::move(r), std::move(done));
                     }
                     const bool complete = reply.ok && jsonText(reply.body, "player_id") != "" &&
                                           jsonText(reply.body, "secret") != "";
                     if (!complete) {
                         if (!reply.reachable) client_.noteFault("the score server cannot be reached: " + reply.message);
                         ServerReply bad = reply;
                         if (reply.ok) {
                             bad.status = status::InternalError;
                             bad.message = "8: The score server made no usable account.";
                         }
                         return answer(failure(bad), std::move(done));
                     }
                     OnlineAccount a{jsonText(reply.body, "player_id"), jsonText(reply.body, "secret"),
                                     jsonText(reply.body, "display_name")};
                     client_.keep(a);
                     if (nextHandle_ == 0) nextHandle_ = firstHandle(a.playerId);
                     SignInResult r;
                     r.succeeded = true;
                     r.status = status::Success;
                     r.account = Account{a.playerId, a.displayName, nextHandle_++, "OnlineAccount"};
                     answer(std::move(r), std::move(done));
                 });
}

void OnlineSignIn::signOut(std::function<void()> done) {
    scene_.requests().add("signOut", {});
    ++generation_;
    scene_.answers().post([this, done = std::move(done)] {
        account_.reset();
        client_.forget();
        if (done) done();
    });
}

void OnlineSignIn::currentPlayer(std::function<void(PlayerResult)> done) {
    scene_.requests().add("currentPlayer", {});
    if (!account_) {
        scene_.answers().post([done = std::move(done)] {
            PlayerResult r;
            r.error = {status::SignInRequired, "4: The player is not signed in."};
            if (done) done(r);
        });
        return;
    }
    client_.call("GET", "/v1/me", nullptr, true, [this, done](const ServerReply& reply) {
        PlayerResult r;
        if (reply.ok) {
            r.succeeded = true;
            r.player.id = jsonText(reply.body, "player_id");
            r.player.displayName = jsonText(reply.body, "display_name");
        } else {
            r.error = {reply.status, reply.message};
        }
        scene_.answers().post([r = std::move(r), done] {
            if (done) done(r);
        });
    });
}

void OnlineSignIn::setPopupGravity(int gravity) {
    scene_.requests().add("setPopupGravity", {std::to_string(gravity)});
    gravity_ = gravity;
}

}  // namespace salvo
