#pragma once
// Rewarded videos without an ad network: a full-screen "video" overlay with a countdown, which the
// player watches to the end (Finished) or closes early (Skipped). The game runs on underneath.
// The countdown runs on unscaled time, through update() once a frame.
//
// Settings (optional):
//   video.duration                      seconds of every video (5)
//   video.placements.<p>.ready          whether <p> can be shown (true); while a video is on, none can
//   video.placements.<p>.outcome        "Finished", "Skipped" or "Failed" (Finished). "Failed":
//                                       with a window the video fails at once. Headless, nobody
//                                       watches: once the countdown ends the video closes by
//                                       itself with this outcome.
#ifndef SALVO_BACKEND_OFFLINE
#error "platform/offline/ is a backend: only what links salvo_offline (hosts, tests) includes it"
#endif
#include <functional>
#include <optional>
#include <string>

#include "platform/ads.h"
#include "platform/handle.h"

namespace salvo {

class Scene;

class OfflineRewardedVideo final : public RewardedVideoService {
public:
    OfflineRewardedVideo(Scene& scene, bool headless) : scene_(scene), headless_(headless) {}

    bool isReady(const std::string& placement) override;
    void show(const std::string& placement) override;
    void show(const std::string& placement, std::function<void(ShowResult)> onResult) override;

    /// Advances the countdown of the video on screen by one frame of unscaled time.
    void update(float unscaledDt);
    bool showing() const { return playing_.has_value(); }
    /// Seconds the video on screen has left (0 when none, or when it has ended).
    float remaining() const;

private:
    struct Playing {
        std::string placement;
        std::function<void(ShowResult)> onResult;
        float duration = 0, elapsed = 0;
        ShowResult outcome = ShowResult::Finished;  // what a headless run ends with
        ObjectRef overlay, countdown;
    };
    bool ready(const std::string& placement) const;
    void start(const std::string& placement, std::function<void(ShowResult)> onResult);
    void finish(ShowResult result);
    void refreshCountdown();

    Scene& scene_;
    bool headless_;
    std::optional<Playing> playing_;
};

}  // namespace salvo
