#include "flow/back_key.h"

#include "flow/behaviour_of.h"
#include "flow/game_controller.h"
#include "platform/scene.h"

namespace salvo {

void BackKey::frame() {
    Scene& sc = scene();
    if (!sc.input().keyPressed("Escape") && !sc.input().keyPressed("AC Back")) return;
    // The topmost screen is the one whose close button a finger would reach: the screens below
    // lie under its blocking backdrop.
    for (const std::string& name : closeButtons) {
        const ObjectRef c = sc.findControl(name);
        Button* b = c ? c->button() : nullptr;
        if (!b || !b->enabled || !b->onClick || sc.controlAt(sc.canvasPosition(*c)) != c) continue;
        b->onClick();
        return;
    }
    create* ctl = behaviourOf<create>(createG);
    if (ctl && ctl->GamePlay && !ctl->covered() && !(ctl->G2L && ctl->G2L->activeSelf())) ctl->Stop();
}

void BackKey::fields(FieldVisitor& v) { v.field("createG", createG); }

}  // namespace salvo
