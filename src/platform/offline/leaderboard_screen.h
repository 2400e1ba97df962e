#pragma once
// The offline all-leaderboards screen: a canvas page over the game with each leaderboard's top
// entries and a close button ("LeaderboardClose"). It takes the pointer while it is shown.
#ifndef SALVO_BACKEND_OFFLINE
#error "platform/offline/ is a backend: only what links salvo_offline (hosts, tests) includes it"
#endif
#include <functional>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"

namespace salvo {

class Scene;

struct ScreenRow {
    std::string text;
    bool mine = false;  ///< the signed-in player's own entry, drawn highlighted
};

struct ScreenBoard {
    std::string title;
    std::vector<ScreenRow> rows;  ///< empty: "No scores yet"
};

/// Builds the screen on top of everything on the canvas now; `close` runs when its close button
/// is clicked. A `notice` ("LeaderboardNotice") is drawn under the title, across the screen: what
/// the boards below are when they are not the server's current ones. The screen survives scene
/// reloads until it is closed. `outsideGame` builds it as the host's (Scene::createOutsideGame):
/// what the score server answered then lies over the game without being part of it.
ObjectRef buildLeaderboardScreen(Scene& scene, const std::vector<ScreenBoard>& boards, std::function<void()> close,
                                 const std::string& notice = {}, bool outsideGame = false);

}  // namespace salvo
