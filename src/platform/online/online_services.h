#pragma once
// The online sign-in and leaderboards of a run, talking to salvo-server (see docs/server.md).
//
// Settings (all optional; with no online.server the offline services are used):
//   online.server       the server's base address, "http://host:port" or "https://..." behind a proxy
//   online.timeout_ms   how long one request may take (5000)
//   online.retry_s      how often kept scores are sent again while the server cannot be reached (30)
//   online.best         written by the session, not by hand: the player's best on the server as the run started
#ifndef SALVO_BACKEND_ONLINE
#error "platform/online/ is a backend: only what links salvo_online (hosts, tests) includes it"
#endif
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/online/online_leaderboards.h"
#include "platform/online/online_sign_in.h"
#include "platform/online/score_client.h"

namespace salvo {

class Scene;

struct OnlineServices {
    /// Starts settling the session (settleSession); the sign-in and the leaderboards are made, and
    /// put in the scene's services, once it is settled. `storePath` empty keeps the account and the
    /// kept scores in memory only.
    OnlineServices(Scene& scene, const std::string& storePath, OnlineLeaderboards::ReplaySource replays);

    /// Runs the handlers of the answers that have arrived; true once the session is settled. The
    /// scene is built only then: what it shows of the sign-in depends on how the session went.
    bool settle();
    /// Settles on this thread: each request is bounded by the timeout. False when `stopWaiting`
    /// said to stop first. Not in the browser, whose answers arrive only between the page's frames.
    bool waitSettled(const std::function<bool()>& stopWaiting = {});
    /// Once a frame: hands the answers that arrived to the scene's answer queue, retries kept scores.
    void update(double unscaledTime);

    ScoreClient client;
    std::string settled;  ///< settings JSON saying how the session went (merged into the scene's); empty until then
    std::optional<OnlineSignIn> signIn;              ///< once settled
    std::optional<OnlineLeaderboards> leaderboards;  ///< once settled

private:
    Scene& scene_;
    std::string keptPath_;
    OnlineLeaderboards::ReplaySource replays_;
    std::optional<std::string> answer_;  // how the session went, once the last answer is in
};

/// Where the account lives: beside the store, in a file only its owner can read.
std::string accountPathFor(const std::string& storePath);

}  // namespace salvo
