/*
 * Moves the launcher by the pointer's offset from where the drag began. A press records the
 * launcher's x, the next frame takes the drag origin, and frames from then on add the offset to
 * that x. Release applies the last sampled point once more; cancel only ends the drag.
 */
#include "launcher/move_pad.h"

#include <algorithm>

#include "launcher/aim_pad.h"

namespace salvo {

namespace {

void show(const ObjectRef& o, bool on) {
    if (Object* p = o.get()) p->setActive(on);
}

void setX(Object& o, float x) {
    Vec3 p = o.position();
    p.x = x;
    o.setPosition(p);
}

}  // namespace

void Button2::ToPointerDown() {
    show(Button, false);
    if (Object* g = gun.get()) gunX = g->position().x;
    i = 2;
    object().setScale({1, 1.5f, 1});
}

void Button2::frame() {
    if (i < 1) return;
    samplePointer(scene(), rayHit, arrowShot, posX, posY);
    show(Button, false);
    // The origin is the first sample after the press, so this frame's offset is zero.
    if (i == 2) {
        a = {posX, posY};
        i = 1;
    }
    b = {posX, posY};
    Object* g = gun.get();
    if (!g) return;
    const float x = g->position().x;
    // A launcher put outside by something else stays there until the release brings it in.
    if (x > L || x < -L) return;
    setX(*g, std::clamp(gunX + (b.x - a.x), -L, L));
}

void Button2::ToPointerCancel() {
    show(Button, true);
    i = 0;
    object().setScale({1, 1, 1});
}

void Button2::ToPointerUp() {
    show(Button, true);
    i = 0;
    object().setScale({1, 1, 1});
    b = {posX, posY};
    Object* g = gun.get();
    if (!g) return;
    const float x = g->position().x;
    if (x >= -L && x <= L) {
        const float t = gunX + (b.x - a.x);
        // With gunX 10 and a drag of 10, t is 20 and is skipped: the launcher keeps the 17.5 that
        // frame() clamped it to.
        if (t > -L && t < L) setX(*g, t);
    } else if (x >= L) {
        // Just inside L, so the range check in frame() lets the next drag move it.
        setX(*g, 17.4f);
    } else {
        setX(*g, -17.4f);
    }
}

void Button2::fields(FieldVisitor& v) {
    v.field("Button", Button);
    v.field("i", i);
    v.field("a", a);
    v.field("b", b);
    v.field("gun", gun);
    v.field("gunX", gunX);
    v.field("rayHit", rayHit.object);
    v.field("posX", posX);
    v.field("posY", posY);
    v.field("arrowShot", arrowShot);
}

}  // namespace salvo
