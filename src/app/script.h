#pragma once
// Scripted input for headless runs: one event per line, `FRAME VERB ARGS`, `#` starts a comment.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace salvo {

class Scene;

struct ScriptEvent {
    enum class Verb { Click, Press, Point, Drag, Release, Key, Hold, Quit };
    long frame = 0;
    Verb verb = Verb::Quit;
    std::string name;  ///< control name (click, press) or SDL key name (key, hold)
    Vec2 amount{};     ///< world point (point) or world offset (drag)
    long frames = 0;   ///< hold length
    int line = 0;      ///< 1-based line in the file, for messages
};

struct Script {
    std::vector<ScriptEvent> events;  ///< sorted by frame; lines of one frame keep their order
};

/// Parses script text. On a bad line returns none and sets `error` to "script:LINE: message".
std::optional<Script> parseScript(std::string_view text, std::string& error);

/// The largest script file read: far more than hours of recorded play take.
constexpr std::size_t kMaxScriptBytes = 16u << 20;

/// Plays a script into a scene: the events of frame F are queued as input at the start of F.
class ScriptPlayer {
public:
    ScriptPlayer() = default;
    explicit ScriptPlayer(Script script) : script_(std::move(script)) {}

    /// True when the script closes the app at `frame` (before it runs).
    bool quitsAt(long frame) const;
    /// Queues the input of `frame` on the scene (call once per frame, frames in order).
    /// Clicks and presses on a control not shown then are logged and skipped.
    void apply(Scene& scene, long frame);

private:
    struct PendingRelease {
        long frame;
        std::string key;
    };
    Script script_;
    std::size_t next_ = 0;
    std::vector<PendingRelease> releases_;
};

}  // namespace salvo
