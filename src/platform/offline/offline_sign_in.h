#pragma once
// Sign-in without Play Games: a local player profile that signs in and out. Every outcome can be
// set from the settings, so tests and demos can make any step fail.
//
// Settings (all optional):
//   signin.offline.availability          availability code (0 = available; any other value, or one
//                                        that is no whole number, is not)
//   signin.offline.resolution_succeeds   whether "make available" works (true); it then reports 0
//   signin.offline.signed_in_at_start    the profile was signed in on an earlier run (false)
//   signin.offline.player_id, .display_name, .title   the local profile
//   signin.offline.silent.status         status of a silent sign-in, a name ("CANCELED") or a number;
//                                        by default SUCCESS when the profile was signed in before,
//                                        else SIGN_IN_REQUIRED
//   signin.offline.standard.status       status of the standard sign-in (SUCCESS)
//   signin.offline.player.status         status of loading the current player (SUCCESS)
//   signin.offline.<step>.message        full message of a failure of that step
#ifndef SALVO_BACKEND_OFFLINE
#error "platform/offline/ is a backend: only what links salvo_offline (hosts, tests) includes it"
#endif
#include <optional>
#include <string>

#include "platform/signin.h"

namespace salvo {

class Scene;

class OfflineSignIn final : public SignInService {
public:
    explicit OfflineSignIn(Scene& scene);

    int availability() override;
    void makeAvailable(std::function<void(bool succeeded)> done) override;
    std::optional<Account> lastSignedInAccount() override;
    void signInSilently(const SignInOptions& options, std::function<void(SignInResult)> done) override;
    void signIn(const SignInOptions& options, std::function<void(SignInResult)> done) override;
    void signOut(std::function<void()> done) override;
    void currentPlayer(std::function<void(PlayerResult)> done) override;
    void setPopupGravity(int gravity) override;

    /// The signed-in player, for the other offline services (not a request of the game).
    std::optional<Player> signedInPlayer() const;
    int popupGravity() const { return gravity_; }

private:
    Player profile() const;
    void answerSignIn(const char* step, int fallbackStatus, std::function<void(SignInResult)> done);

    Scene& scene_;
    int availability_ = 0;
    std::optional<Account> account_;
    bool remembered_ = false;  // a silent sign-in finds the account of an earlier sign-in
    int nextHandle_ = 0;
    int gravity_ = 0;
};

}  // namespace salvo
