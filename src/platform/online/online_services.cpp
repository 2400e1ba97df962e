#include "platform/online/online_services.h"

#include <algorithm>

#include "platform/scene.h"

namespace salvo {

std::string accountPathFor(const std::string& storePath) {
    return storePath.empty() ? std::string() : storePath + ".account.json";
}

namespace {
std::string keptPathFor(const std::string& storePath) {
    return storePath.empty() ? std::string() : storePath + ".kept-scores.json";
}

std::string settleAndMerge(Scene& scene, ScoreClient& client) {
    std::string json = settleSession(client, scene.log());
    std::string error;
    scene.settings().merge(json, error);
    return json;
}
}  // namespace

OnlineServices::OnlineServices(Scene& scene, const std::string& storePath, OnlineLeaderboards::ReplaySource replays)
    : client(scene.settings().getString("online.server"), accountPathFor(storePath),
             static_cast<long>(std::clamp(scene.settings().getNumber("online.timeout_ms", 5000), 100.0, 60000.0)),
             scene.log()),
      settled(settleAndMerge(scene, client)), signIn(scene, client),
      leaderboards(
          scene, client, [this] { return signIn.signedIn(); }, keptPathFor(storePath), std::move(replays),
          std::clamp(scene.settings().getNumber("online.retry_s", 30), 1.0, 3600.0)) {
    signIn.onSignedIn = [this] { leaderboards.resubmitBest(); };
}

void OnlineServices::update(double unscaledTime) {
    client.collect();
    leaderboards.update(unscaledTime);
}

}  // namespace salvo
