#include "launcher/aim_pad.h"

#include <cmath>

#include "flow/game_controller.h"
#include "launcher/gun.h"

namespace salvo {

void samplePointer(Scene& scene, Scene::SurfaceHit& rayHit, bool arrowShot, float& posX, float& posY) {
    rayHit = scene.pointerRay(1000);
    if (rayHit.hit && !arrowShot) {
        posX = rayHit.point.x;
        posY = rayHit.point.y;
    }
}

namespace {

void show(const ObjectRef& o, bool on) {
    if (Object* p = o.get()) p->setActive(on);
}

}  // namespace

void Button1::start() { scene().input().setMultiTouch(true); }

void Button1::ToPointerDown() {
    // A new press aims afresh: released before its first frame step it must not repeat the last shot.
    ABf = 0;
    AandB = {};
    i = 2;
    object().setScale({3, 1, 1});
}

void Button1::frame() {
    if (i < 1) return;
    samplePointer(scene(), rayHit, arrowShot, posX, posY);
    if (i == 2) {
        a = {posX, posY};
        i = 1;
        if (Object* f = FakerUIXY.get()) f->setPosition({a.x, a.y, 1});
    }
    b = {posX, posY};
    AandB = b - a;
    AB = std::atan2(AandB.y, AandB.x) * kRadToDeg;
    ABf = AandB.length();

    Object* g = gun.get();
    Gun* launcher = g ? g->get<Gun>() : nullptr;
    if (ABf > 1) {
        if (launcher) launcher->force = 3 * ABf;
        // Only a drag down and to the left aims: the launcher points against it, up and right.
        if (g && AB > -175 && AB < -95) g->setRotation({0, 0, AB + 180});
        show(G25750515, true);
    } else {
        if (launcher) launcher->force = 0;
        show(G25750515, false);
    }
}

void Button1::ToPointerUp() {
    i = 0;
    object().setScale({2, 1, 1});
    if (ABf > 5) {
        Object* g = gun.get();
        Gun* launcher = g ? g->get<Gun>() : nullptr;
        Object* c = createG.get();
        const create* ctl = c ? c->get<create>() : nullptr;
        // One volley, one level: a second release before the volley's first ball has left starts nothing.
        if (launcher && ctl && launcher->Balls == 0) {
            launcher->Balls = ctl->Bsx2 ? ctl->Balls * 2 : ctl->Balls;
            launcher->NexLvfa += 1;
        }
    }
    if (Object* f = FakerUIXY.get()) f->setPosition({1000, 0, 1});
    show(G25750515, false);
}

void Button1::ToPointerCancel() {
    ABf = 0;
    AandB = {};
    ToPointerUp();
}

void Button1::fields(FieldVisitor& v) {
    v.field("i", i);
    v.field("a", a);
    v.field("b", b);
    v.field("AandB", AandB);
    v.field("AB", AB);
    v.field("ABf", ABf);
    v.field("gun", gun);
    v.field("G25750515", G25750515);
    v.field("rayHit", rayHit.object);
    v.field("posX", posX);
    v.field("posY", posY);
    v.field("arrowShot", arrowShot);
    v.field("createG", createG);
    v.field("FakerUIXY", FakerUIXY);
}

}  // namespace salvo
