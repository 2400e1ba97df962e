#pragma once
// The checker salvo-server uses: the game's own replay player, linked from the game's libraries.
#include "check_pool.h"

namespace salvo::server {

ReplayChecker gameReplayChecker();
/// Sets `v.notRankable` for a replay that is no game of the board (another scene, settings beyond
/// what a player's own game records) and `v.account` to the account its settings name.
void judgeRankable(const std::string& scene, const std::string& settings, CheckVerdict& v);

}  // namespace salvo::server
