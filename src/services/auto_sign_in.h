#pragma once
// The automatic sign-in: at start, checks that Play services are usable and starts the standard
// sign-in. Also offers loading the player's profile into the log and signing out.
#include <string>

#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/signin.h"

namespace salvo {

/// The automatic sign-in.
class login2 : public Behaviour {
public:
    SignInOptions builder;  ///< options of the latest standard sign-in; kept, not read again
    ObjectRef Textext;      ///< set in the scene; nothing writes or reads it
    std::string serverId;   ///< the sign-in server client id; from the settings unless the scene sets it

    const char* typeName() const override { return "login2"; }
    /// Fills serverId from the deployment settings when the scene left it empty.
    void wake() override;
    /// Runs CheckingAvailability().
    void start() override;
    void fields(FieldVisitor& v) override;

    /// Availability check; when usable, the standard sign-in, otherwise one resolution request.
    void CheckingAvailability();
    /// Despite its name, always the standard sign-in.
    void Performingsilentsignin();
    bool isSignedIn();
    /// Loads the current player and writes the profile to the service log.
    void Retrievingplayerinformation();
    void Signingtheplayerout();
    /// Reached after a successful sign-in: the place to show the account; shows nothing.
    void UpdateUIWithAccount(const Account& account);
    /// Reached after a sign-out: the place to clear the account; clears nothing.
    void ClearAccountUI();
};

}  // namespace salvo
