#pragma once
// Sign-in to Salvo's own score server. A new install gets an anonymous account from the server
// at its first standard sign-in (a silent one never makes one); signing in proves the account's
// secret; signing out forgets it on this machine. Answers arrive through the scene's answer queue.
#include <functional>
#include <optional>

#include "platform/signin.h"

namespace salvo {

class Scene;
class ScoreClient;
struct ServerReply;

class OnlineSignIn final : public SignInService {
public:
    OnlineSignIn(Scene& scene, ScoreClient& client);

    int availability() override;
    void makeAvailable(std::function<void(bool succeeded)> done) override;
    std::optional<Account> lastSignedInAccount() override;
    void signInSilently(const SignInOptions& options, std::function<void(SignInResult)> done) override;
    void signIn(const SignInOptions& options, std::function<void(SignInResult)> done) override;
    void signOut(std::function<void()> done) override;
    void currentPlayer(std::function<void(PlayerResult)> done) override;
    void setPopupGravity(int gravity) override;

    /// Runs after every successful sign-in, when its answer arrives (the leaderboards send the
    /// kept best scores again).
    std::function<void()> onSignedIn;
    bool signedIn() const { return account_.has_value(); }
    int popupGravity() const { return gravity_; }

private:
    void prove(bool makeIfRefused, std::function<void(SignInResult)> done);
    void create(std::function<void(SignInResult)> done);
    void answer(SignInResult r, std::function<void(SignInResult)> done);
    SignInResult failure(const ServerReply& reply) const;

    Scene& scene_;
    ScoreClient& client_;
    std::optional<Account> account_;
    int nextHandle_ = 0;
    int gravity_ = 0;
    int generation_ = 0;  // a sign-out cancels the sign-ins still in flight
};

}  // namespace salvo
