#include "launcher/size_slider.h"

#include <algorithm>
#include <cmath>

#include "launcher/aim_pad.h"

namespace salvo {

void Button5L::start() {
    Store& store = scene().store();
    if (!store.hasKey("Size")) store.setReal("Size", 0.25f);
    // Start from the player's size: the frame step stores sizefa even before any drag.
    sizefa = store.getReal("Size");
    // A hand-edited NaN would pass the clamp below unchanged; start such a slider at its default.
    if (std::isnan(sizefa)) sizefa = 0.25f;
}

void Button5L::ToPointerDown() {
    if (Object* u = unadd510.get()) azz = {u->scale().x, u->scale().y, 1};
    i = 2;
    object().setScale({1, 2, 1});
}

void Button5L::frame() {
    Store& store = scene().store();
    if (i > 0) {
        sizefa = azz.x + (b.x - a.x) * 0.05f;
        samplePointer(scene(), rayHit, arrowShot, posX, posY);
        if (i == 2) {
            a = {posX, posY};
            i = 1;
        }
    }
    b = {posX, posY};
    store.setReal("Size", std::clamp(sizefa, kMinSize, kMaxSize));
    const float size = store.getReal("Size");
    if (Object* u = unadd510.get()) u->setScale({size, size, 1});
    if (Object* knob = ImageSize.get()) {
        Vec3 p = knob->localPosition();
        p.x = size / kMaxSize * 550 - 275;
        knob->setLocalPosition(p);
    }
}

void Button5L::ToPointerUp() {
    i = 0;
    object().setScale({1, 2, 1});
    b = {posX, posY};
}

void Button5L::fields(FieldVisitor& v) {
    v.field("i", i);
    v.field("a", a);
    v.field("b", b);
    v.field("rayHit", rayHit.object);
    v.field("posX", posX);
    v.field("posY", posY);
    v.field("arrowShot", arrowShot);
    v.field("unadd510", unadd510);
    v.field("sizefa", sizefa);
    v.field("azz", azz);
    v.field("ImageSize", ImageSize);
}

}  // namespace salvo
