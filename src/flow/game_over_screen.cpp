#include "flow/game_over_screen.h"

#include "platform/scene.h"

namespace salvo {

void C_3L::frame() {
    Store& store = scene().store();
    // Exactly 1.0 marks the continue as used; anything else still offers it.
    if (Object* c = Continue.get()) c->setActive(store.getReal("Continue") != 1.0f);
    if (!store.hasKey("3L02Doyoulikethisgame")) {
        store.setReal("3L02Doyoulikethisgame", 0.0f);
        if (Object* prompt = G_3L02Doyoulikethisgame.get()) prompt->setActive(true);
    }
}

void C_3L::fields(FieldVisitor& v) {
    v.field("Continue", Continue);
    v.field("G_3L02Doyoulikethisgame", G_3L02Doyoulikethisgame);
}

}  // namespace salvo
