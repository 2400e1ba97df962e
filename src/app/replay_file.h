#pragma once
// The replay file: what it takes to play one game again, and digests to check it went the same way.
// Layout in docs/replay-format.md.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "platform/offline/leaderboard_db.h"
#include "platform/store.h"

namespace salvo {

/// Every replay steps the game by this much game time per step (before the time scale).
constexpr float kReplayStep = 1.0f / 60.0f;
constexpr int kReplayFormatVersion = 1;
/// A replay holds a digest after every this many steps, and after the last.
constexpr long kReplayDigestInterval = 60;

/// What a reader accepts at most; a hostile file is refused before it can cost more.
struct ReplayLimits {
    static constexpr std::size_t kBytes = 16u << 20;
    static constexpr long kSteps = 60L * 60 * 60 * 4;  // four hours of play
    static constexpr std::size_t kEvents = 2'000'000;
    static constexpr std::size_t kStoreEntries = 20'000;
    static constexpr std::size_t kScores = 10'000;
    static constexpr std::size_t kText = 1u << 16;  // settings, and any one string
};

/// One input event and the step at whose start it is applied. Canvas coordinates are multiples of
/// 1/16 canvas unit, which the file keeps exactly.
struct ReplayEvent {
    long step = 0;
    InputEvent event;
};

struct ReplayCheckpoint {
    long step = 0;  ///< the digest is taken after this step
    std::uint64_t digest = 0;
};

struct Replay {
    int formatVersion = kReplayFormatVersion;
    std::string build;  ///< "VERSION+DIGEST" of the build that recorded it
    std::uint32_t seed = 1;
    std::string scene = "main";
    bool windowServices = false;  ///< recorded in a window: rewarded videos wait for their Close button
    std::string settings;         ///< JSON merged over the built-in settings (may be empty)
    std::vector<StoreEntry> startStore;
    /// The offline leaderboards at the start (the sign-in panel reads the player's best from them).
    std::vector<std::pair<std::string, StoredScore>> leaderboards;
    std::vector<ReplayEvent> events;            ///< by step, in the order applied
    std::vector<ReplayCheckpoint> checkpoints;  ///< by step; the last is at the final step
    long steps = 0;                             ///< how many steps the game ran
    int finalLevel = 0;                         ///< the level the recording ended on
};

/// Canvas coordinate as the file keeps it.
float quantizeCanvas(float v);

std::string encodeReplay(const Replay& replay);
/// Reads a replay; on a damaged or unreadable file returns none and sets `error` to one line.
/// The build is not compared here (a foreign replay is still read, so that it can be named).
std::optional<Replay> decodeReplay(std::string_view bytes, std::string& error);
/// Reads a replay file; errors as decodeReplay, or a message naming the file.
std::optional<Replay> loadReplay(const std::string& path, std::string& error);

}  // namespace salvo
