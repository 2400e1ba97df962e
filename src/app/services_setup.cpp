/*
 * Builds the sign-in, leaderboard, banner and video services from the scene's settings and
 * publishes them through raw pointers in scene.services(). The returned OfflineServices owns the
 * objects behind those pointers, so it has to outlive their use and be destroyed while the scene
 * still exists. Online services are an optional second step, held by the same owner, and need a
 * web address in the settings.
 */
#include "app/services_setup.h"

#include <chrono>

#include "platform/scene.h"

namespace salvo {

namespace {

constexpr double kHeadlessEpochMillis = 1767225600000.0;  // 2026-01-01 00:00 UTC

// An explicit board list wins outright: even if no entry has an id, the game and panel ids are not
// consulted.
std::vector<OfflineBoard> boardsFrom(const Settings& s) {
    std::vector<OfflineBoard> out;
    if (s.has("leaderboard.offline.boards")) {
        // Indices must run from 0 without a gap, because the first missing one ends the list; with
        // 0, 1 and 3 set, board 3 is not read.
        for (int i = 0; s.has("leaderboard.offline.boards." + std::to_string(i)); ++i) {
            const std::string at = "leaderboard.offline.boards." + std::to_string(i);
            const std::string id = s.getString(at + ".id");
            if (!id.empty()) out.push_back({id, s.getString(at + ".name", id)});
        }
        return out;
    }
    const std::string game = s.getString("leaderboard.game"), panel = s.getString("leaderboard.panel");
    if (!game.empty()) out.push_back({game, "Best level"});
    if (!panel.empty() && panel != game) out.push_back({panel, "Test leaderboard"});
    return out;
}

OfflineLeaderboards::Clock clockFor(Scene& scene, bool headless) {
    const Settings& s = scene.settings();
    if (headless || s.has("leaderboard.offline.now_ms")) {
        const double start = s.getNumber("leaderboard.offline.now_ms", kHeadlessEpochMillis);
        // Follows the scene's unscaled time, so 2.5 seconds into a run the clock reads start +
        // 2500. The scene is captured by reference and must outlive the clock.
        return [&scene, start] { return static_cast<std::int64_t>(start + scene.time().unscaledTime * 1000.0); };
    }
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
}

}  // namespace

OfflineServices::OfflineServices(Scene& s, const std::string& leaderboardDbPath, bool headless)
    : scene(s), signIn(s), leaderboards(
                               s, leaderboardDbPath, boardsFrom(s.settings()),
                               [this] { return signIn.signedInPlayer(); }, clockFor(s, headless)),
      banners(s), videos(s, headless) {}

void OfflineServices::update(float unscaledDt) {
    videos.update(unscaledDt);
    leaderboards.update(unscaledDt);
    if (online) online->update(scene.time().unscaledTime);
}

// Clears a pointer only if it still refers to an object owned here, so a service installed by
// someone else stays. This body runs before the members are destroyed, while their addresses are
// still valid.
OfflineServices::~OfflineServices() {
    Services& in = scene.services();
    if (online) {
        if (online->signIn && in.signIn == &*online->signIn) in.signIn = nullptr;
        if (online->leaderboards && in.leaderboards == &*online->leaderboards) in.leaderboards = nullptr;
    }
    if (in.signIn == &signIn) in.signIn = nullptr;
    if (in.leaderboards == &leaderboards) in.leaderboards = nullptr;
    if (in.banners == &banners) in.banners = nullptr;
    if (in.videos == &videos) in.videos = nullptr;
}

std::string leaderboardDbPathFor(const std::string& storePath) {
    return storePath.empty() ? std::string(":memory:") : storePath + ".leaderboards.sqlite";
}

std::unique_ptr<OfflineServices> installOfflineServices(Scene& scene, const std::string& leaderboardDbPath,
                                                        bool headless) {
    // Heap allocation keeps the member addresses stored below valid when the owning pointer is
    // moved to the caller.
    auto services = std::make_unique<OfflineServices>(scene, leaderboardDbPath, headless);
    Services& in = scene.services();
    in.signIn = &services->signIn;
    in.leaderboards = &services->leaderboards;
    in.banners = &services->banners;
    in.videos = &services->videos;
    return services;
}

}  // namespace salvo

namespace salvo {

void installOnlineServices(Scene& scene, OfflineServices& services, const std::string& storePath,
                           OnlineLeaderboards::ReplaySource replays) {
    const std::string server = scene.settings().getString("online.server");
    if (server.empty()) return;
    if (!isWebAddress(server)) {
        scene.log().general("online: online.server is not an http or https address; playing offline");
        return;
    }
    services.online = std::make_unique<OnlineServices>(scene, storePath, std::move(replays));
}

}  // namespace salvo
