#pragma once
// A sign-in panel: a player-name label and one connect button that signs in (silently first)
// when nobody is signed in and signs out otherwise.
#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/signin.h"

namespace salvo {

/// A sign-in panel with a connect button.
class SignInPanel : public Behaviour {
public:
    ObjectRef m_userName;  ///< text label: the signed-in player's name, or "Signed out"
    ObjectRef m_connect;   ///< button (required); its caption reads "Disconnect" or "Connect"

    const char* typeName() const override { return "SignInPanel"; }
    /// Announces itself, signs in again when a player already is, and wires the connect button.
    void start() override;
    void fields(FieldVisitor& v) override;

    void SignInFlow();
    void SignOutFlow();
    void UpdateUIWithAccount(const Account& account);
    void ClearAccountUI();
};

}  // namespace salvo
