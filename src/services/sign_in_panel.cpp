/*
 * Runs one button as both sign-in and sign-out. A click asks signedIn() at that moment instead of
 * trusting the caption or a stored flag, and the service's answer then reaches
 * UpdateUIWithAccount() or ClearAccountUI(), which rewrite the label and caption.
 */
#include "services/sign_in_panel.h"

#include "platform/scene.h"
#include "platform/signin.h"
#include "services/sign_in_flow.h"

namespace salvo {

namespace {
constexpr int kPopupsTopCentre = 49;  // Android gravity: top (48) | horizontal centre (1)
}

void SignInPanel::start() {
    scene().log().service("Sign-in panel started");
    // Needed even for a player already signed in, since only a sign-in answer fills in the name
    // and turns the caption to "Disconnect".
    if (signedIn(scene())) SignInFlow();
    addClick(m_connect, [ref = object().ref(), this] {
        // Tested before `this` is used, because the button can outlive the panel.
        if (!ref.get()) return;
        if (signedIn(scene()))
            SignOutFlow();
        else
            SignInFlow();
    });
}

void SignInPanel::SignInFlow() {
    silentThenStandardSignIn(scene(), whileAlive(this, &SignInPanel::UpdateUIWithAccount));
}

void SignInPanel::SignOutFlow() {
    // Without a service no answer comes, so the label and caption stay as they are.
    if (SignInService* s = scene().services().signIn) s->signOut(whileAlive(this, &SignInPanel::ClearAccountUI));
}

void SignInPanel::UpdateUIWithAccount(const Account& account) {
    Log& log = scene().log();
    log.service("account.HashCode:" + std::to_string(account.handle));
    log.service(account.text);
    log.service("SignIn IsSucceeded. user: " + account.displayName);
    setLabel(m_userName, account.displayName);
    if (TextLabel* caption = captionOf(m_connect.get())) caption->text = "Disconnect";
    if (SignInService* s = scene().services().signIn) s->setPopupGravity(kPopupsTopCentre);
}

void SignInPanel::ClearAccountUI() {
    if (TextLabel* caption = captionOf(m_connect.get())) caption->text = "Connect";
    setLabel(m_userName, "Signed out");
}

void SignInPanel::fields(FieldVisitor& v) {
    v.field("m_userName", m_userName);
    v.field("m_connect", m_connect);
}

}  // namespace salvo
