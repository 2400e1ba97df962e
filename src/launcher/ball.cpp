/*
 * Flies a ball on the speed and angle the scene gives it and removes it by position, block contact
 * or sensor. Block contacts and plain bounces alike feed the stall test shared with ball2.
 */
#include "launcher/ball.h"

#include <cmath>

#include "platform/scene.h"

namespace salvo {

void Ball::start() {
    // Speed 10 with AB.z at 90 gives about (0, 10), straight up.
    if (Body* b = object().body()) b->setVelocity({speed * std::cos(radians(AB.z)), speed * std::sin(radians(AB.z))});
    resetStallTimers();
}

void Ball::frame() {
    const Vec3 p = object().position();
    if (p.x > kMaxX || p.x < -kMaxX || p.y > kMaxY || p.y < -kMaxY) object().remove();
}

void Ball::contact(Object& other) {
    Object& self = object();
    if (other.tag() == "RacketRight") self.remove();
    const Vec3 p = self.position();
    breakStalls(self, p, speed);
}

void Ball::overlap(Object& other) {
    if (other.tag() == "DESBallfa") object().remove();
}

void Ball::fields(FieldVisitor& v) {
    v.field("speed", speed);
    v.field("AB", Vec3{AB.x, AB.y, AB.z});
    stallFields(v);
}

}  // namespace salvo
