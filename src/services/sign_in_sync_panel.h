#pragma once
// A sign-in panel that only signs in, and after every successful sign-in reconciles the stored
// top score with the leaderboard and submits it.
#include <cstdint>
#include <string>

#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/leaderboard.h"
#include "platform/signin.h"

namespace salvo {

/// A sign-in panel that syncs the top score.
class SignInSyncPanel : public Behaviour {
public:
    ObjectRef m_userName;          ///< text label: the signed-in player's name
    ObjectRef m_connect;           ///< button (required)
    ObjectRef m_connect2;          ///< a second connect button (optional)
    std::int32_t GoogleScore = 0;  ///< the player's own score on the leaderboard, as last loaded

    const char* typeName() const override { return "SignInSyncPanel"; }
    /// Reads the game's leaderboard id (the board of best levels) from the deployment settings.
    void wake() override;
    /// Announces itself, always starts a sign-in, and wires the connect buttons.
    void start() override;
    void fields(FieldVisitor& v) override;

    void SignInFlow();
    void SignInNoSilent();
    /// The score synchronisation: load the top scores, show the player, submit "TopScore".
    void UpdateUIWithAccount(const Account& account);

private:
    void reconcile(const std::string& playerId, const ScorePage& page);
    void raiseTopScore(std::int64_t own);  // to the player's score on the board, when higher
    std::string leaderboard_;              // the board of best levels: read back and submitted to
};

}  // namespace salvo
