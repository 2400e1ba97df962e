/*
 * Carries a launched ball from start to removal: start turns speed and AB.z into a velocity,
 * contact plays the block sound and breaks stalled bounces, and frame handles leaving the area and
 * the recall. The plain Ball shares the stall helpers.
 */
#include "launcher/launched_ball.h"

#include <cmath>

#include "board/store_layout.h"
#include "platform/scene.h"

namespace salvo {

namespace {

constexpr Vec3 kCollectionPoint{-50, -25, 1};
constexpr float kRecallSpeed = 150;

void launch(Object& ball, float speed, float deg) {
    if (Body* b = ball.body()) b->setVelocity({speed * std::cos(radians(deg)), speed * std::sin(radians(deg))});
}

}  // namespace

// Reports a coordinate that keeps coming back. With a and b holding other values, contacts at 5,
// 5, 5 fill a, then b, then return true. b is kept afterwards, so a later 5 reports again until
// another repeated value replaces it.
bool stallStep(float v, float& a, float& b, float& c) {
    if (v == b) {
        c = v;
        return true;
    }
    if (v == a)
        b = v;
    else
        a = v;
    return false;
}

void StallTimers::breakStalls(Object& ball, Vec3 p, float speed) {
    if (stallStep(p.y, TimeA, TimeB, TimeC)) newRandomDirection(ball, speed);
    // When both axes stall in one contact, this second direction replaces the first.
    if (stallStep(p.x, TimeAY, TimeBY, TimeCY)) newRandomDirection(ball, speed);
}

void StallTimers::stallFields(FieldVisitor& v) {
    v.field("TimeA", TimeA);
    v.field("TimeB", TimeB);
    v.field("TimeC", TimeC);
    v.field("TimeAY", TimeAY);
    v.field("TimeBY", TimeBY);
    v.field("TimeCY", TimeCY);
}

void newRandomDirection(Object& ball, float speed) {
    const int deg = ball.scene().random().range(1, 359);
    launch(ball, speed, static_cast<float>(deg));
}

void ball2::start() {
    launch(object(), speed, AB.z);
    resetStallTimers();
}

void ball2::leave() {
    // The trail stays where it is and fades on its own (traileffect).
    if (Object* t = Gtrail_effect.get(); t && t->parent()) t->setParent(nullptr);
    object().remove();
}

void ball2::frame() {
    Scene& sc = scene();
    Object& self = object();

    const Vec3 p = self.position();
    if (p.x > kMaxX) leave();
    if (p.x < -kMaxX) leave();
    if (p.y > kMaxY) leave();
    if (p.y < -kMaxY) leave();

    const int back = keys::Back.read(sc.store());
    if (back >= keys::kBackRecall) {
        // Frozen so that physics does not move the ball while its position is set by hand.
        if (Body* b = self.body()) b->setConstraints({true, true, true});
        const Vec3 at = moveTowards(self.position(), kCollectionPoint, kRecallSpeed * sc.time().deltaTime);
        self.setPosition(at);
        // Only x and y decide arrival; z is not compared.
        if (at.x == kCollectionPoint.x && at.y == kCollectionPoint.y) leave();
        // Removes the ball wherever it is, without the trail hand-over in leave.
        if (back == keys::kBackRemove) self.remove();
    }
}

void ball2::contact(Object& other) {
    Scene& sc = scene();
    Object& self = object();
    const Vec3 p = self.position();
    if (other.tag() == "RacketRight" && keys::Bgm.read(sc.store()) == 1 && Bgm)
        sc.spawn(Bgm, {p.x, p.y, p.z - 1}, {0, 0, 0});
    breakStalls(self, p, speed);
}

void ball2::fields(FieldVisitor& v) {
    v.field("speed", speed);
    v.field("AB", Vec3{AB.x, AB.y, AB.z});
    stallFields(v);
    v.field("Bgm", Bgm);
    v.field("Gtrail_effect", Gtrail_effect);
}

}  // namespace salvo
