#pragma once
// The offline sign-in, leaderboard and ad services of a run, built from the scene's settings and
// handed to the scene. Destroy them before the scene; the scene's service pointers are cleared then.
//
// Settings read here (all optional):
//   leaderboard.game, leaderboard.panel    ids of the game's leaderboards
//   leaderboard.offline.boards             [{"id": ..., "name": ...}, ...] the leaderboards the
//                                          offline service has (default: the two above)
//   leaderboard.offline.now_ms             the clock's start in ms since 1970; headless runs count
//                                          from it (default 2026-01-01) so that they repeat exactly
//   online.server                          a score server: sign-in and leaderboards go online
//                                          (platform/online/online_services.h)
#include <memory>
#include <string>

#include "platform/offline/offline_banner_ads.h"
#include "platform/offline/offline_leaderboards.h"
#include "platform/offline/offline_rewarded_video.h"
#include "platform/offline/offline_sign_in.h"
#include "platform/online/online_services.h"

namespace salvo {

class Scene;

struct OfflineServices {
    OfflineServices(Scene& scene, const std::string& leaderboardDbPath, bool headless);
    ~OfflineServices();
    OfflineServices(const OfflineServices&) = delete;
    OfflineServices& operator=(const OfflineServices&) = delete;

    /// Once a frame, with the frame's unscaled time: runs the video countdown, retries waiting
    /// scores, and hands the score server's answers to the scene.
    void update(float unscaledDt);

    Scene& scene;
    OfflineSignIn signIn;
    OfflineLeaderboards leaderboards;
    OfflineBannerAds banners;
    OfflineRewardedVideo videos;
    std::unique_ptr<OnlineServices> online;  ///< sign-in and leaderboards on a score server, when set
};

/// Where the leaderboards of a store file live: beside it, or in memory for a memory store.
std::string leaderboardDbPathFor(const std::string& storePath);

/// Builds the offline services and installs them into scene.services().
std::unique_ptr<OfflineServices> installOfflineServices(Scene& scene, const std::string& leaderboardDbPath,
                                                        bool headless);

/// With online.server set, starts the online services, which put online sign-in and leaderboards in
/// place of the offline ones once the session is settled (OnlineServices::settle(): the desktop's
/// host waits for it, the browser's settles between its frames). The account and the scores not yet
/// sent live beside the store (`storePath`; empty: in memory).
void installOnlineServices(Scene& scene, OfflineServices& services, const std::string& storePath,
                           OnlineLeaderboards::ReplaySource replays = {});

}  // namespace salvo
