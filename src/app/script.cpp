/*
 * Reads a text script of timed input and plays it into a scene, frame by frame. parseScript turns
 * lines of the form "FRAME VERB ARGUMENTS" into events sorted by frame, or stops at the first
 * mistake with its line number. ScriptPlayer walks that list with next_, a cursor that only moves
 * forward, so apply() needs rising frame numbers; it queues input events on the scene and keeps
 * the keys being held in releases_ until they are due. quitsAt() looks ahead from the same cursor
 * without moving it, so a frame's quit is found only if it is asked before apply() plays that
 * frame.
 */
#include "app/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/real_chars.h"
#include "platform/scene.h"
#include "platform/sdl/backend.h"

namespace salvo {

namespace {

using Verb = ScriptEvent::Verb;

// args.size() is the number of arguments a verb needs, and the exact number for verbs that take no
// key name.
struct VerbInfo {
    std::string_view word;
    Verb verb;
    std::vector<std::string_view> args;  // names for messages
};

// The table is built on the first call. A new verb needs a row here and a case in the switches of
// both parseScript and ScriptPlayer::apply.
const std::vector<VerbInfo>& verbs() {
    static const std::vector<VerbInfo> table = {
        {"click", Verb::Click, {"NAME"}},   {"press", Verb::Press, {"NAME"}}, {"point", Verb::Point, {"X", "Y"}},
        {"drag", Verb::Drag, {"DX", "DY"}}, {"release", Verb::Release, {}},   {"key", Verb::Key, {"KEY"}},
        {"hold", Verb::Hold, {"KEY", "N"}}, {"quit", Verb::Quit, {}},
    };
    return table;
}

// The words are views into `line`, so the script text must outlive them. Carriage return counts as
// blank, which lets files with Windows line endings parse the same.
std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Joins words `from` up to but not including `to`. Several blanks inside a key name shrink to one
// space.
std::string joined(const std::vector<std::string_view>& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (!out.empty()) out += ' ';
        out += words[i];
    }
    return out;
}

// A whole number made of digits only (no sign, no spaces).
// A hold longer than this (about 190 days at 60 frames a second) is a typing error.
constexpr long kMaxHold = 1'000'000'000;

// from_chars would accept a leading minus, hence the test of the first character. Comparing `end`
// refuses "12x", and a number too large for a long fails through `ec`.
bool wholeNumber(std::string_view s, long& out) {
    if (s.empty() || s[0] < '0' || s[0] > '9') return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// from_chars takes no leading plus, so one is removed first: "+2.5" reads as 2.5. It does accept
// "inf" and "nan", which the last test turns away.
bool realNumber(std::string_view s, float& out) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
#ifdef __EMSCRIPTEN__
    auto [end, ec] = realFromChars(s.data(), s.data() + s.size(), out);  // its libc++ reads no reals
#else
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
#endif
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

// SDL's own spelling of a key name ("w" and "W" are "W", "left" is "Left"), or empty if unknown;
// `why` says so when SDL itself cannot be asked.
std::string canonicalKey(const std::string& name, std::string& why) {
    const SdlBackend* sdl = sdlBackend(why);
    return sdl ? sdl->keyName(name) : std::string();
}

}  // namespace

// Blank and comment lines are skipped but still counted, so the numbers in messages match the
// text. A text without events gives an empty script, not an error.
std::optional<Script> parseScript(std::string_view text, std::string& error) {
    Script script;
    int lineNo = 0;
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a newline ends at the text's size; `at` then lands past it and the
        // loop stops.
        const auto eol = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, eol - at);
        at = eol + 1;
        ++lineNo;
        // The comment is cut off before the line is split, so no name can contain '#'.
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);

        const auto words = tokens(line);
        if (words.empty()) continue;
        auto fail = [&](const std::string& message) {
            error = "script:" + std::to_string(lineNo) + ": " + message;
            return std::nullopt;
        };

        ScriptEvent e;
        e.line = lineNo;
        // Tried first only for a clearer message: "-5" is called negative, while "-x" falls
        // through to the general one below.
        if (words[0][0] == '-' && wholeNumber(words[0].substr(1), e.frame))
            return fail("frame " + std::string(words[0]) + " is negative");
        if (!wholeNumber(words[0], e.frame))
            return fail("bad frame '" + std::string(words[0]) + "' (expected a whole number from 0)");
        if (words.size() < 2) return fail("missing verb after frame " + std::string(words[0]));

        const auto info = std::find_if(verbs().begin(), verbs().end(),
                                       [&](const VerbInfo& v) { return v.word == words[1]; });
        if (info == verbs().end()) return fail("unknown verb '" + std::string(words[1]) + "'");
        e.verb = info->verb;
        const std::string verb(info->word);
        // What remains after the frame and the verb; the size check above keeps this from wrapping
        // below zero.
        const std::size_t given = words.size() - 2;

        // Key names may hold spaces ("Left Shift"): a key takes the rest of the line, a hold all
        // but its last word.
        const bool keyTakesRest = e.verb == Verb::Key || e.verb == Verb::Hold;
        // `given` is also the index of the first absent argument: "10 hold W" has one of two, so
        // the message names N.
        if (given < info->args.size()) return fail("missing " + std::string(info->args[given]) + " for " + verb);
        if (given > info->args.size() && !keyTakesRest)
            return fail("extra argument '" + std::string(words[2 + info->args.size()]) + "' for " + verb);

        switch (e.verb) {
            case Verb::Click:
            case Verb::Press: e.name = std::string(words[2]); break;
            case Verb::Point:
            case Verb::Drag: {
                const char* names[2] = {e.verb == Verb::Point ? "X" : "DX", e.verb == Verb::Point ? "Y" : "DY"};
                float* out[2] = {&e.amount.x, &e.amount.y};
                for (int i = 0; i < 2; ++i)
                    if (!realNumber(words[2 + i], *out[i]))
                        return fail("bad number '" + std::string(words[2 + i]) + "' for " + names[i] + " of " + verb);
                break;
            }
            case Verb::Key:
            case Verb::Hold: {
                // In "10 hold Left Shift 30" the key is words 2 and 3, and the last word is the
                // count.
                const std::size_t keyEnd = e.verb == Verb::Hold ? words.size() - 1 : words.size();
                const std::string key = joined(words, 2, keyEnd);
                std::string why;
                e.name = canonicalKey(key, why);
                // canonicalKey returns an empty name in both failure cases, so `why` has to be
                // looked at first; otherwise a failure to reach SDL would be reported as an
                // unknown key.
                if (!why.empty()) return fail("cannot read key names: " + why);
                if (e.name.empty()) return fail("unknown key '" + key + "' (SDL key names: W, T, Left, Space, ...)");
                if (e.verb == Verb::Hold) {
                    const std::string_view n = words.back();
                    if (!wholeNumber(n, e.frames) || e.frames < 1 || e.frames > kMaxHold)
                        return fail("bad frame count '" + std::string(n) +
                                    "' for hold (expected a whole number from 1 to " + std::to_string(kMaxHold) + ")");
                    // The release frame must be a number too: frame + count stays far below the long range.
                    if (e.frame > std::numeric_limits<long>::max() - kMaxHold)
                        return fail("frame " + std::string(words[0]) + " is too late for a hold");
                }
                break;
            }
            case Verb::Release:
            case Verb::Quit: break;
        }
        script.events.push_back(std::move(e));
    }
    // The sort is stable, so events of one frame keep the order they have in the script. Both
    // ScriptPlayer methods rely on the frames being in rising order.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return script;
}

bool ScriptPlayer::quitsAt(long frame) const {
    // Events before next_ belong to frames already played.
    for (std::size_t i = next_; i < script_.events.size() && script_.events[i].frame <= frame; ++i)
        if (script_.events[i].frame == frame && script_.events[i].verb == Verb::Quit) return true;
    return false;
}

// Meant to be called once for each frame. Events on a frame that was skipped over are dropped,
// while key releases that fell due in the meantime are still sent.
void ScriptPlayer::apply(Scene& scene, long frame) {
    // Where the pointer is once this frame's earlier events are applied.
    Vec2 pointer = scene.input().pointer();
    // Key events carry the pointer position too, as it stands after the events queued before them.
    auto queue = [&](InputEvent::Kind kind, Vec2 at, std::string key = {}) {
        scene.queueInput({kind, at, std::move(key)});
    };

    // Runs ahead of the frame's own events, so a key whose hold ends on the frame where it is held
    // again goes up and then down. Testing with <= keeps a key from staying down when its release
    // frame was skipped.
    for (auto it = releases_.begin(); it != releases_.end();) {
        if (it->frame <= frame) {
            queue(InputEvent::Kind::KeyUp, pointer, it->key);
            it = releases_.erase(it);
        } else {
            ++it;
        }
    }

    while (next_ < script_.events.size() && script_.events[next_].frame < frame) ++next_;
    for (; next_ < script_.events.size() && script_.events[next_].frame == frame; ++next_) {
        const ScriptEvent& e = script_.events[next_];
        switch (e.verb) {
            case Verb::Click:
            case Verb::Press: {
                // The control is looked up when the event plays, since a name may exist only at
                // some point in the game. A missing or hidden one is logged and skipped: the
                // pointer stays where it was and the script goes on.
                const ObjectRef control = scene.findControl(e.name);
                if (!control || !control->activeInHierarchy()) {
                    scene.log().general("script:" + std::to_string(e.line) + ": no control named '" + e.name +
                                        "' is shown at frame " + std::to_string(frame) + "; " +
                                        (e.verb == Verb::Click ? "click" : "press") + " skipped");
                    break;
                }
                // Input events use canvas coordinates. A control on the canvas has such a position
                // already; one in the world is projected through the camera.
                pointer = control->onCanvas() ? scene.canvasPosition(*control)
                                              : scene.camera().worldToCanvas(control->position().xy());
                queue(InputEvent::Kind::PointerDown, pointer);
                // A click goes down and up within one frame; a press stays down until a later
                // release event.
                if (e.verb == Verb::Click) queue(InputEvent::Kind::PointerUp, pointer);
                break;
            }
            case Verb::Point:
                // Scripts give points in world units, so the camera converts them.
                pointer = scene.camera().worldToCanvas(e.amount);
                queue(InputEvent::Kind::PointerMove, pointer);
                break;
            case Verb::Drag:
                // The offset is in world units, so it is added in world space and converted back:
                // from world (1, 2), "drag 3 0" leads to (4, 2). Several drags in one frame add
                // up, since `pointer` is carried along.
                pointer = scene.camera().worldToCanvas(scene.camera().canvasToWorld(pointer) + e.amount);
                queue(InputEvent::Kind::PointerMove, pointer);
                break;
            case Verb::Release: queue(InputEvent::Kind::PointerUp, pointer); break;
            case Verb::Key:
                queue(InputEvent::Kind::KeyDown, pointer, e.name);
                queue(InputEvent::Kind::KeyUp, pointer, e.name);
                break;
            case Verb::Hold:
                queue(InputEvent::Kind::KeyDown, pointer, e.name);
                // A hold of 5 begun at frame 10 goes up at the start of frame 15. As the count is
                // at least 1, the release falls on a later frame than the press.
                releases_.push_back({frame + e.frames, e.name});
                break;
            // Queues nothing; the quit is reported by quitsAt().
            case Verb::Quit: break;
        }
    }
}

}  // namespace salvo
