#pragma once
// Predicts a 2D flight under gravity and reports the first solid body the path meets.
#include <cstdint>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"

namespace salvo {

class Scene;

struct TrajectoryPreview {
    bool predict2D = true;
    bool drawOnPredict = true;
    float accuracy = 0.99f;  ///< the path is stepped in (1 - accuracy) s of flight
    float lineWidth = 0.025f;
    int maxSteps = 300;
    float lineLifetime = 0;  ///< unscaled seconds the last line stays drawn
    Color color{255, 255, 255, 200};

    std::vector<Vec2> points;  ///< the last predicted path, ending where it met a body
    ObjectRef hit;             ///< object of the first solid body met, or none
    double drawnAt = -1;       ///< unscaled time of the last prediction

    /// Steps the path from `start` with `velocity`, `gravity` and linear `drag`.
    void predict(Scene& scene, Vec2 start, Vec2 velocity, Vec2 gravity, float drag);

private:
    // What the last path was cast from: the same aim into an unchanged world meets the same body.
    struct Cast {
        Vec2 start, velocity, gravity;
        float drag, accuracy;
        int maxSteps;
        std::uint64_t worldChanges = 0;
        bool operator==(const Cast&) const = default;
    } cast_{};
};

}  // namespace salvo
