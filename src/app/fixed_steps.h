#pragma once
// How many fixed game steps a drawn frame runs: real time is gathered and spent in whole steps,
// several in a slow frame and none in a fast one. A stall is capped so the game never races to
// catch up with it.
#include <algorithm>

namespace salvo {

class FixedSteps {
public:
    explicit FixedSteps(double step, int maxPerFrame = 6) : step_(step), max_(maxPerFrame) {}
    /// Adds `elapsed` seconds of real time; returns the steps to run now.
    int advance(double elapsed) {
        carry_ += std::clamp(elapsed, 0.0, step_ * max_);
        int steps = 0;
        // A hair under a step counts as one, so 60 frames of 1/60 s are 60 steps whatever the rounding.
        while (carry_ >= step_ * (1 - 1e-6) && steps < max_) {
            carry_ -= step_;
            ++steps;
        }
        if (steps == max_) carry_ = std::min(carry_, step_);
        carry_ = std::max(carry_, 0.0);
        return steps;
    }

private:
    double step_;
    int max_;
    double carry_ = 0;
};

}  // namespace salvo
