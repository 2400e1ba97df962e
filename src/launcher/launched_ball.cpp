#include "launcher/launched_ball.h"

#include <cmath>

#include "platform/scene.h"

namespace salvo {

namespace {

constexpr Vec3 kCollectionPoint{-50, -25, 1};
constexpr float kRecallSpeed = 150;

void launch(Object& ball, float speed, float deg) {
    if (Body* b = ball.body()) b->setVelocity({speed * std::cos(radians(deg)), speed * std::sin(radians(deg))});
}

}  // namespace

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

void newRandomDirection(Object& ball, float speed) {
    const int deg = ball.scene().random().range(1, 359);
    launch(ball, speed, static_cast<float>(deg));
}

void ball2::start() {
    launch(object(), speed, AB.z);
    TimeA = 1;
    TimeB = 2;
    TimeC = 3;
    TimeAY = 1;
    TimeBY = 2;
    TimeCY = 3;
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

    const int back = sc.store().getInt("Back");
    if (back >= 1) {
        if (Body* b = self.body()) b->setConstraints({true, true, true});
        const Vec3 at = moveTowards(self.position(), kCollectionPoint, kRecallSpeed * sc.time().deltaTime);
        self.setPosition(at);
        if (at.x == kCollectionPoint.x && at.y == kCollectionPoint.y) leave();
        if (back == 2) self.remove();
    }
}

void ball2::contact(Object& other) {
    Scene& sc = scene();
    Object& self = object();
    const Vec3 p = self.position();
    if (other.tag() == "RacketRight" && sc.store().getInt("Bgm") == 1 && Bgm)
        sc.spawn(Bgm, {p.x, p.y, p.z - 1}, {0, 0, 0});
    if (stallStep(p.y, TimeA, TimeB, TimeC)) newRandomDirection(self, speed);
    if (stallStep(p.x, TimeAY, TimeBY, TimeCY)) newRandomDirection(self, speed);
}

void ball2::fields(FieldVisitor& v) {
    v.field("speed", speed);
    v.field("AB", Vec3{AB.x, AB.y, AB.z});
    v.field("TimeA", TimeA);
    v.field("TimeB", TimeB);
    v.field("TimeC", TimeC);
    v.field("TimeAY", TimeAY);
    v.field("TimeBY", TimeBY);
    v.field("TimeCY", TimeCY);
    v.field("Bgm", Bgm);
    v.field("Gtrail_effect", Gtrail_effect);
}

}  // namespace salvo
