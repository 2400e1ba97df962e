#pragma once
// Sign-in to Salvo's own score server. The session is settled once, before the first frame: a new
// install gets an anonymous account from the server, a known one proves its secret (each request
// bounded by the request timeout). From then on the sign-in answers the game exactly as the offline service does,
// from settings that say how the session went (signin.offline.*), so that a replay of an online
// game plays the same when the server checks it. Signing out forgets the account on this machine.
#ifndef SALVO_BACKEND_ONLINE
#error "platform/online/ is a backend: only what links salvo_online (hosts, tests) includes it"
#endif
#include <functional>
#include <optional>
#include <string>

#include "platform/offline/offline_sign_in.h"
#include "platform/signin.h"

namespace salvo {

class Log;
class Scene;
class ScoreClient;

/// Settles the session: `done` gets how it went, as the settings the sign-in answers from (JSON, to
/// merge into the scene's), with the player's best on `board` ("online.best", 0 when none is known).
/// The requests go out at once; `done` runs from the client's collect().
void settleSession(ScoreClient& client, Log& log, const std::string& board, std::function<void(std::string)> done);

class OnlineSignIn final : public SignInService {
public:
    /// Call after the settled settings are merged into the scene's.
    OnlineSignIn(Scene& scene, ScoreClient& client);

    int availability() override { return local_.availability(); }
    void makeAvailable(std::function<void(bool succeeded)> done) override { local_.makeAvailable(std::move(done)); }
    std::optional<Account> lastSignedInAccount() override { return local_.lastSignedInAccount(); }
    void signInSilently(const SignInOptions& options, std::function<void(SignInResult)> done) override;
    void signIn(const SignInOptions& options, std::function<void(SignInResult)> done) override;
    void signOut(std::function<void()> done) override;
    void currentPlayer(std::function<void(PlayerResult)> done) override { local_.currentPlayer(std::move(done)); }
    void setPopupGravity(int gravity) override { local_.setPopupGravity(gravity); }

    /// Runs after every successful sign-in, when its answer arrives (the leaderboards send the
    /// kept best scores again).
    std::function<void()> onSignedIn;
    bool signedIn() const { return local_.signedInPlayer().has_value(); }

private:
    std::function<void(SignInResult)> watched(std::function<void(SignInResult)> done);

    ScoreClient& client_;
    OfflineSignIn local_;
};

}  // namespace salvo
