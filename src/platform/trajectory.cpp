#include "platform/trajectory.h"

#include "platform/scene.h"

namespace salvo {

void TrajectoryPreview::predict(Scene& scene, Vec2 start, Vec2 velocity, Vec2 gravity, float drag) {
    points.clear();
    hit = nullptr;
    float dt = 1.0f - accuracy;
    if (dt <= 0) dt = 0.01f;
    // The whole unobstructed path first (the same sums step by step), then one cast along it.
    Vec2 p = start, v = velocity;
    points.push_back(p);
    for (int i = 0; i < maxSteps; ++i) {
        v = (v + gravity * dt) * (1.0f / (1.0f + drag * dt));
        p = p + v * dt;
        points.push_back(p);
    }
    if (auto h = scene.physics().castPath(points)) {
        points.resize(h->segment + 1);
        points.push_back(h->hit.point);
        if (Object* o = scene.objectOfBody(h->hit.body)) hit = o->ref();
    }
    if (drawOnPredict) drawnAt = scene.time().unscaledTime;
}

}  // namespace salvo
