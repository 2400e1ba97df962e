#include "services/sign_in_gate.h"

#include <algorithm>

#include "platform/scene.h"
#include "services/sign_in_flow.h"

namespace salvo {

void SignInGate::start() { wait_ = 0; }

void SignInGate::frame() {
    Object* p = panel.get();
    if (p && !p->activeSelf()) {
        wait_ -= scene().time().unscaledDeltaTime;
        if (wait_ <= 0) {
            wait_ = checkEvery;
            if (signedIn(scene())) open();
        }
    }
    Object* name = userName.get();
    const bool signedOut = !name || !name->text() || name->text()->text == signedOutText;
    if (Object* c = connect.get()) c->setActive(signedOut);
    if (Object* o = signOut.get()) o->setActive(!signedOut);
    if (name && name->text() && name->rect()) {
        // The renderer wraps at the label's width, and the second line would leave the card: a long
        // name is drawn smaller instead (DejaVu Sans Bold averages under 0.66 of its size a character).
        TextLabel& t = *name->text();
        if (nameSize_ <= 0) nameSize_ = t.size;
        const float chars = static_cast<float>(std::max<std::size_t>(t.text.size(), 1));
        t.size = std::min(nameSize_, name->rect()->size.x / (0.66f * chars));
    }
}

void SignInGate::leave() {
    SignInService* service = scene().services().signIn;
    if (!service) return;
    service->signOut([ref = object().ref(), this] {
        if (!ref.get()) return;
        if (Object* name = userName.get(); name && name->text()) name->text()->text = signedOutText;
    });
}

void SignInGate::open() {
    if (Object* p = panel.get()) p->setActive(true);
}

void SignInGate::fields(FieldVisitor& v) {
    v.field("panel", panel);
    v.field("connect", connect);
    v.field("userName", userName);
    v.field("signOut", signOut);
    v.field("signedOutText", signedOutText);
    v.field("checkEvery", checkEvery);
}

}  // namespace salvo
