#include "launcher/ball.h"

#include <cmath>

#include "platform/scene.h"

namespace salvo {

void Ball::start() {
    if (Body* b = object().body()) b->setVelocity({speed * std::cos(radians(AB.z)), speed * std::sin(radians(AB.z))});
    TimeA = 1;
    TimeB = 2;
    TimeC = 3;
    TimeAY = 1;
    TimeBY = 2;
    TimeCY = 3;
}

void Ball::frame() {
    const Vec3 p = object().position();
    if (p.x > kMaxX || p.x < -kMaxX || p.y > kMaxY || p.y < -kMaxY) object().remove();
}

void Ball::contact(Object& other) {
    Object& self = object();
    if (other.tag() == "RacketRight") self.remove();
    const Vec3 p = self.position();
    if (stallStep(p.y, TimeA, TimeB, TimeC)) newRandomDirection(self, speed);
    if (stallStep(p.x, TimeAY, TimeBY, TimeCY)) newRandomDirection(self, speed);
}

void Ball::overlap(Object& other) {
    if (other.tag() == "DESBallfa") object().remove();
}

void Ball::fields(FieldVisitor& v) {
    v.field("speed", speed);
    v.field("AB", Vec3{AB.x, AB.y, AB.z});
    v.field("TimeA", TimeA);
    v.field("TimeB", TimeB);
    v.field("TimeC", TimeC);
    v.field("TimeAY", TimeAY);
    v.field("TimeBY", TimeBY);
    v.field("TimeCY", TimeCY);
}

}  // namespace salvo
