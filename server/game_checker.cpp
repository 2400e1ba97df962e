#include "game_checker.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/replay.h"

namespace salvo::server {

namespace {

// The recorded settings a game of the board may hold: what the game itself writes into an online
// run (the score server it talks to, how its sign-in settled, a window's pinned clock). Any other
// setting (a video that always pays out, a failing service, another board) makes a game no player
// could have played, and it does not rank.
constexpr const char* kPlayerSettings[] = {
    "online",
    "signin.offline.player_id",
    "signin.offline.display_name",
    "signin.offline.signed_in_at_start",
    "signin.offline.standard",
    "signin.offline.silent",
    "leaderboard.offline.now_ms",
};

bool playerSetting(const std::string& path) {
    for (const char* allowed : kPlayerSettings)
        if (path == allowed) return true;
    return false;
}

// The first setting outside the list, or empty.
std::string foreignSetting(const nlohmann::json& j, const std::string& path) {
    if (!path.empty() && playerSetting(path)) return {};
    if (!j.is_object()) return path.empty() ? "the settings are not an object" : path;
    for (const auto& [key, value] : j.items())
        if (auto bad = foreignSetting(value, path.empty() ? key : path + "." + key); !bad.empty()) return bad;
    return {};
}

}  // namespace

void judgeRankable(const std::string& scene, const std::string& settings, CheckVerdict& v) {
    if (scene != "main") {
        v.notRankable = "it is a game of the " + scene + " scene, not of the board";
        return;
    }
    if (settings.empty()) return;
    const nlohmann::json j = nlohmann::json::parse(settings, nullptr, false);
    if (const std::string bad = foreignSetting(j, ""); !bad.empty()) {
        v.notRankable = "its settings change the game (" + bad + ")";
        return;
    }
    const nlohmann::json* id = &j;
    for (const char* key : {"signin", "offline", "player_id"})
        id = id && id->is_object() && id->contains(key) ? &(*id)[key] : nullptr;
    if (id && id->is_string()) v.account = id->get<std::string>();
}

ReplayChecker gameReplayChecker() {
    return [](std::string_view replay) {
        const ReplayVerdict r = checkReplay(replay);
        CheckVerdict v;
        v.buildId = r.recordedBuild;
        v.detail = r.message;
        v.newGame = r.newGame;
        v.startHead = r.startHead;
        v.endHead = r.endHead;
        v.steps = r.steps;
        v.seed = r.seed;
        judgeRankable(r.scene, r.settings, v);
        switch (r.outcome) {
            case ReplayVerdict::Reproduced:
                v.outcome = CheckVerdict::Outcome::Reproduced;
                v.finalLevel = r.replayedLevel;
                v.bestLevel = std::max(r.bestLevel, r.replayedLevel);
                break;
            case ReplayVerdict::Diverged: v.outcome = CheckVerdict::Outcome::Diverged; break;
            case ReplayVerdict::ForeignBuild: v.outcome = CheckVerdict::Outcome::ForeignBuild; break;
            case ReplayVerdict::Damaged: v.outcome = CheckVerdict::Outcome::Damaged; break;
        }
        return v;
    };
}

}  // namespace salvo::server
