/*
 * Casts the pointer's ray every frame and writes the hit point's coordinates as label text.
 */
#include "launcher/pointer_readout.h"

namespace salvo {

namespace {

void show(const ObjectRef& label, float v) {
    if (Object* o = label.get(); o && o->text()) o->text()->text = shortestReal(v);
}

}  // namespace

void aaa::frame() {
    rayHit = scene().pointerRay(1000);
    // On a miss both labels keep the last point hit.
    if (!rayHit.hit) return;
    show(t0h, rayHit.point.x);
    show(t0w, rayHit.point.y);
}

void aaa::fields(FieldVisitor& v) {
    v.field("t0h", t0h);
    v.field("t0w", t0w);
    v.field("rayHit", rayHit.object);
}

}  // namespace salvo
