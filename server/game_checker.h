#pragma once
// The checker salvo-server uses: the game's own replay player, linked from the game's libraries.
#include "check_pool.h"

namespace salvo::server {

ReplayChecker gameReplayChecker();

}  // namespace salvo::server
