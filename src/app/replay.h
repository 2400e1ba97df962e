#pragma once
// Recording a game as a replay, playing one back into a scene, and checking one in-process.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/host_services.h"
#include "app/replay_file.h"

namespace salvo {

class Scene;

/// A digest of the game state: the step, every object's placement, activity and velocity, the store.
std::uint64_t stateDigest(Scene& scene);
/// The controller's level, or 0 in a scene without one.
int currentLevel(Scene& scene);

/// A digest of what of a store decides how its game goes on: the saved board, its level and ball
/// count and the continue. Skins, ball size, sound and records stay out (the player sets them, or
/// they change nothing in play). An empty cell and an absent one are the same.
std::uint64_t gameStateDigest(const std::vector<StoreEntry>& entries);
/// Whether a store starts a new game when played: it holds no saved board, by the game's own test.
bool startsNewGame(const std::vector<StoreEntry>& entries);

/// Digests are taken after every this many steps, and after the last.
constexpr long kCheckpointInterval = kReplayDigestInterval;

/// Builds the replay of the game a host runs. Call beforeStep() just before each scene frame (it
/// takes the frame's queued input, rounding pointer positions to what the file keeps) and
/// afterStep() just after it.
class ReplayRecorder {
public:
    /// `start` holds everything but the events, digests and end; its startStore is the store now.
    ReplayRecorder(Replay start);
    void beforeStep(Scene& scene, long step);
    void afterStep(Scene& scene, long step);
    /// The replay so far, ending after the last step run (with a digest there).
    Replay finish(Scene& scene) const;
    long steps() const { return steps_; }

private:
    Replay replay_;
    long steps_ = 0;
};

/// Feeds a replay's input into a scene and compares its digests as the steps run.
class ReplayPlayer {
public:
    explicit ReplayPlayer(const Replay& replay) : replay_(&replay) {}
    /// Queues the input of `step` (call once a step, in order, before the scene's frame).
    void beforeStep(Scene& scene, long step);
    /// Compares the digest due after `step`, if any.
    void afterStep(Scene& scene, long step);
    bool done(long step) const { return step >= replay_->steps; }
    /// The first step whose digest differed, if one did.
    std::optional<long> firstDivergentStep() const { return diverged_; }
    int digestsCompared() const { return compared_; }

private:
    const Replay* replay_;
    std::size_t nextEvent_ = 0, nextCheckpoint_ = 0;
    std::optional<long> diverged_;
    int compared_ = 0;
};

/// Where a viewer starts showing a replay: half a second before the player's first press (of the
/// pointer or a key), so the title the player waited on before it is skipped; 0 when there is none.
/// The steps before it are still run, unseen: the replay plays as recorded.
long firstMoveStep(const Replay& replay);

/// What playing a replay again showed.
struct ReplayVerdict {
    enum Outcome { Reproduced, Diverged, ForeignBuild, Damaged } outcome = Damaged;
    int finalLevel = 0;            ///< the level the replay claims (0 when it could not be read)
    int replayedLevel = 0;         ///< the level this build reached playing it (Reproduced, Diverged)
    int bestLevel = 0;             ///< the highest level it stood on at any step (a game over falls back)
    long firstDivergentStep = -1;  ///< Diverged: the step after which the first digest differed
    long steps = 0;                ///< steps the replay holds
    std::uint32_t seed = 0;        ///< the seed it was recorded with (when it could be read)
    std::string recordedBuild, thisBuild;
    std::string message;          ///< one line saying what happened
    std::string scene, settings;  ///< as recorded (when it could be read)
    bool newGame = false;         ///< its start store holds no saved board
    /// gameStateDigest() of the start store, and of the store the replayed game left (Reproduced).
    std::uint64_t startHead = 0, endHead = 0;
};

/// Plays a replay headless, in this process, to its end. Safe to call from several threads at once:
/// each call builds its own scene, store (in memory) and services and touches no file. Time and
/// memory are bounded by ReplayLimits (about four hours of play at most).
ReplayVerdict checkReplay(std::string_view replayBytes);

/// The scene a replay starts from: a memory store holding its start store, its seed and settings,
/// headless services of its kind. Returns null and sets `error` when its settings cannot be read.
struct ReplayScene {
    std::unique_ptr<Scene> scene;
    HostServices services;
    ~ReplayScene();
};
std::unique_ptr<ReplayScene> buildReplayScene(const Replay& replay, std::string& error);

}  // namespace salvo
