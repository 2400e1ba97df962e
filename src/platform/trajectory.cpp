#include "platform/trajectory.h"

#include "platform/scene.h"

namespace salvo {

void TrajectoryPreview::predict(Scene& scene, Vec2 start, Vec2 velocity, Vec2 gravity, float drag) {
    points.clear();
    hit = nullptr;
    float dt = 1.0f - accuracy;
    if (dt <= 0) dt = 0.01f;
    Vec2 p = start, v = velocity;
    points.push_back(p);
    for (int i = 0; i < maxSteps; ++i) {
        v = (v + gravity * dt) * (1.0f / (1.0f + drag * dt));
        Vec2 next = p + v * dt;
        if (auto h = scene.physics().rayCast(p, next)) {
            points.push_back(h->point);
            if (Object* o = scene.objectOfBody(h->body)) hit = o->ref();
            break;
        }
        points.push_back(next);
        p = next;
    }
    if (drawOnPredict) drawnAt = scene.time().unscaledTime;
}

}  // namespace salvo
