/*
 * Brings up online sign-in and leaderboards in two stages. The constructor starts the session's
 * requests, and their outcome lands in answer_ during a client.collect(). settle() then merges it
 * into the settings, builds both services and registers them with the scene; update() alone never
 * does this.
 */
#include "platform/online/online_services.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/scene.h"

namespace salvo {

std::string accountPathFor(const std::string& storePath) {
    return storePath.empty() ? std::string() : storePath + ".account.json";
}

namespace {
std::string keptPathFor(const std::string& storePath) {
    return storePath.empty() ? std::string() : storePath + ".kept-scores.json";
}

}  // namespace

// client is declared before scene_, so it is initialised first and must read the scene parameter,
// not the member.
OnlineServices::OnlineServices(Scene& scene, const std::string& storePath, OnlineLeaderboards::ReplaySource replays)
    : client(scene.settings().getString("online.server"), accountPathFor(storePath),
             static_cast<long>(std::clamp(scene.settings().getNumber("online.timeout_ms", 5000), 100.0, 60000.0)),
             scene.log()),
      scene_(scene), keptPath_(keptPathFor(storePath)), replays_(std::move(replays)) {
    settleSession(client, scene.log(), scene.settings().getString("leaderboard.game"),
                  [this](std::string json) { answer_ = std::move(json); });
}

bool OnlineServices::settle() {
    client.collect();
    if (signIn) return true;
    if (!answer_) return false;
    // Merged before signIn is built, because the sign-in answers from these settings.
    settled = std::move(*answer_);
    std::string error;
    scene_.settings().merge(settled, error);
    signIn.emplace(scene_, client);
    // The retry pause is held between 1 and 3600 seconds, so a setting of 0 becomes 1.
    leaderboards.emplace(
        scene_, client, [this] { return signIn->signedIn(); }, keptPath_, std::move(replays_),
        std::clamp(scene_.settings().getNumber("online.retry_s", 30), 1.0, 3600.0));
    signIn->onSignedIn = [this] { leaderboards->resubmitBest(); };
    scene_.services().signIn = &*signIn;
    scene_.services().leaderboards = &*leaderboards;
    return true;
}

bool OnlineServices::waitSettled(const std::function<bool()>& stopWaiting) {
    while (!settle()) {
        // Asked only after settle() returns false, so a settled session wins over a wish to stop.
        if (stopWaiting && stopWaiting()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void OnlineServices::update(double unscaledTime) {
    client.collect();
    if (leaderboards) leaderboards->update(unscaledTime);
}

}  // namespace salvo
