/*
 * Polls the sign-in state while the panel's object is inactive and shows it once a player is
 * signed in, which also ends the polling. Every frame then matches the connect button to the name
 * label.
 */
#include "services/sign_in_gate.h"

#include "platform/scene.h"
#include "services/sign_in_flow.h"

namespace salvo {

void SignInGate::start() { wait_ = 0; }

void SignInGate::frame() {
    Object* p = panel.get();
    if (p && !p->activeSelf()) {
        wait_ -= scene().time().unscaledDeltaTime;
        if (wait_ <= 0) {
            // Restarts from the full interval, so one long frame causes one check, not several.
            wait_ = checkEvery;
            if (signedIn(scene())) open();
        }
    }
    const Object* name = userName.get();
    // A missing label counts as signed out, which keeps the connect button showing.
    const bool signedOut = !name || !name->text() || name->text()->text == signedOutText;
    if (Object* c = connect.get()) c->setActive(signedOut);
}

void SignInGate::open() {
    if (Object* p = panel.get()) p->setActive(true);
}

void SignInGate::fields(FieldVisitor& v) {
    v.field("panel", panel);
    v.field("connect", connect);
    v.field("userName", userName);
    v.field("signedOutText", signedOutText);
    v.field("checkEvery", checkEvery);
}

}  // namespace salvo
