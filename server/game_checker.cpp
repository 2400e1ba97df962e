#include "game_checker.h"

namespace salvo::server {

// Until the game records replays there is nothing to play: every score is kept, none ranked.
ReplayChecker gameReplayChecker() {
    return [](std::string_view) {
        CheckVerdict v;
        v.outcome = CheckVerdict::Outcome::ForeignBuild;
        v.buildId = "unknown";
        return v;
    };
}

}  // namespace salvo::server
