/*
 * Adapts the game's replay player to the checker type the server's pool takes: each call plays the
 * given replay and carries its outcome, recorded build and message over into a CheckVerdict.
 */
#include "game_checker.h"

#include "app/replay.h"

namespace salvo::server {

ReplayChecker gameReplayChecker() {
    return [](std::string_view replay) {
        const ReplayVerdict r = checkReplay(replay);
        CheckVerdict v;
        v.buildId = r.recordedBuild;
        v.detail = r.message;
        switch (r.outcome) {
            case ReplayVerdict::Reproduced:
                v.outcome = CheckVerdict::Outcome::Reproduced;
                // The other outcomes leave finalLevel at its default.
                v.finalLevel = r.replayedLevel;
                break;
            case ReplayVerdict::Diverged: v.outcome = CheckVerdict::Outcome::Diverged; break;
            case ReplayVerdict::ForeignBuild: v.outcome = CheckVerdict::Outcome::ForeignBuild; break;
            case ReplayVerdict::Damaged: v.outcome = CheckVerdict::Outcome::Damaged; break;
        }
        return v;
    };
}

}  // namespace salvo::server
