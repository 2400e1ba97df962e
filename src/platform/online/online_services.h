#pragma once
// The online sign-in and leaderboards of a run, talking to salvo-server (see docs/server.md).
//
// Settings (all optional; with no online.server the offline services are used):
//   online.server       the server's base address, "http://host:port" or "https://..." behind a proxy
//   online.timeout_ms   how long one request may take (5000)
//   online.retry_s      how often kept scores are sent again while the server cannot be reached (30)
#ifndef SALVO_BACKEND_ONLINE
#error "platform/online/ is a backend: only what links salvo_online (hosts, tests) includes it"
#endif
#include <memory>
#include <string>

#include "platform/online/online_leaderboards.h"
#include "platform/online/online_sign_in.h"
#include "platform/online/score_client.h"

namespace salvo {

class Scene;

struct OnlineServices {
    /// Settles the session first (see OnlineSignIn). `storePath` empty keeps the account and the kept scores in memory only.
    OnlineServices(Scene& scene, const std::string& storePath, OnlineLeaderboards::ReplaySource replays);

    /// Once a frame: hands the answers that arrived to the scene's answer queue, retries kept scores.
    void update(double unscaledTime);

    ScoreClient client;
    std::string settled;  ///< settings JSON saying how the session went (merged into the scene's)
    OnlineSignIn signIn;
    OnlineLeaderboards leaderboards;
};

/// Where the account lives: beside the store, in a file only its owner can read.
std::string accountPathFor(const std::string& storePath);

}  // namespace salvo
