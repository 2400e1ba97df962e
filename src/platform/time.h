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

}  // namespace salvo
