#pragma once

namespace salvo {

/// Clocks of the frame loop. Game time is frame time times the time scale.
struct Time {
    float deltaTime = 0;          ///< scaled frame time of the current frame
    float unscaledDeltaTime = 0;  ///< real (or fixed headless) frame time
    float timeScale = 1;
    float fixedDeltaTime = 1.0f / 60.0f;  ///< physics step length
    int targetFrameRate = 60;
    double time = 0;          ///< game time since start
    double unscaledTime = 0;  ///< unscaled time since start
    long frame = 0;           ///< number of the current frame, from 0
};

/// Game-time timers count in 32-bit reals, so six frames of 1/60 s add up to a little less than
/// 0.1. Within this of its due time a timer is due: it fires on the frame it was meant for.
constexpr float kTimerSlack = 1e-4f;
/// A timer that counts `elapsed` up towards `due` has reached it.
inline bool timerReached(float elapsed, float due) { return elapsed >= due - kTimerSlack; }
/// A timer that counts `left` down to 0 has run out.
inline bool timerRunOut(float left) { return left <= kTimerSlack; }

}  // namespace salvo
