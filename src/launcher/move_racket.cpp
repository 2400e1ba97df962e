/*
 * Sets the body's velocity afresh from the input axis before each physics step and resets the
 * scene's clock every frame.
 */
#include "launcher/move_racket.h"

#include "platform/scene.h"

namespace salvo {

void MoveRacket::frame() {
    Time& t = scene().time();
    t.timeScale = 1;
    t.fixedDeltaTime = t.deltaTime * t.timeScale;
}

void MoveRacket::physics() {
    float v = scene().input().axis(axis);
    if (Body* b = object().body()) b->setVelocity({0, v * speed});
}

}  // namespace salvo
