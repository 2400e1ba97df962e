#include "launcher/arc_shot.h"

#include <cmath>

#include "platform/scene.h"

namespace salvo {

void Guns::start() {
    Vec3 a = pointA ? pointA->position() : Vec3{};
    Vec3 b = pointB ? pointB->position() : Vec3{};
    time = (b - a).length() / ShotSpeed;
    object().setPosition(a);
    // Same points give no time to fly in: stay at A rather than dividing by zero.
    if (time > 0)
        speed = {(b.x - a.x) / time, (b.y - a.y) / time - 0.5f * g * time, (b.z - a.z) / time};
    else
        speed = {};
    Gravity = {};
}

void Guns::physics() {
    const float step = scene().time().fixedDeltaTime;
    dTime += step;
    Gravity.y = g * dTime;
    object().setPosition(object().position() + (speed + Gravity) * step);
    // The tilt divides by the z speed: defined only when the points differ in z.
    currentAngle.x = -kRadToDeg * std::atan((speed.y + Gravity.y) / speed.z);
    object().setRotation(currentAngle);
}

void Guns::fields(FieldVisitor& v) {
    v.field("ShotSpeed", ShotSpeed);
    v.field("time", time);
    v.field("pointA", pointA);
    v.field("pointB", pointB);
    v.field("g", g);
    v.field("speed", speed);
    v.field("Gravity", Gravity);
    v.field("currentAngle", currentAngle);
    v.field("dTime", dTime);
}

}  // namespace salvo
