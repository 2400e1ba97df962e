#include "platform/trajectory.h"

#include <algorithm>
#include <span>

#include "platform/scene.h"

namespace salvo {

void TrajectoryPreview::predict(Scene& scene, Vec2 start, Vec2 velocity, Vec2 gravity, float drag) {
    const Cast now{start, velocity, gravity, drag, accuracy, maxSteps, scene.physics().changes()};
    if (now.worldChanges != 0 && now == cast_) {
        if (drawOnPredict) drawnAt = scene.time().unscaledTime;
        return;
    }
    cast_ = now;
    points.clear();
    hit = nullptr;
    float dt = 1.0f - accuracy;
    if (dt <= 0) dt = 0.01f;
    // The unobstructed path a stretch at a time (the same sums step by step), each stretch cast
    // at once; the first stretch that meets a body ends the path where it met it.
    constexpr int kStretch = 32;
    Vec2 p = start, v = velocity;
    points.push_back(p);
    for (int done = 0; done < maxSteps;) {
        const std::size_t from = points.size() - 1;
        for (const int end = std::min(maxSteps, done + kStretch); done < end; ++done) {
            v = (v + gravity * dt) * (1.0f / (1.0f + drag * dt));
            p = p + v * dt;
            points.push_back(p);
        }
        if (auto h = scene.physics().castPath(std::span<const Vec2>(points).subspan(from))) {
            points.resize(from + h->segment + 1);
            points.push_back(h->hit.point);
            if (Object* o = scene.objectOfBody(h->hit.body)) hit = o->ref();
            break;
        }
    }
    if (drawOnPredict) drawnAt = scene.time().unscaledTime;
}

}  // namespace salvo
