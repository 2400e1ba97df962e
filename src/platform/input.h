#pragma once
// Pointer and keyboard as the game reads them within a frame.
#include <set>
#include <string>
#include <string_view>

#include "platform/math.h"

namespace salvo {

struct InputEvent {
    /// SightLost: the player can no longer see the game (window hidden, minimised or unfocused;
    /// on a phone, a call); a press held then is let go without a release.
    /// Canvas: the window changed shape; `canvas` holds the new canvas's width and height.
    enum class Kind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, SightLost, Canvas } kind;
    Vec2 canvas{};    ///< pointer position in canvas units (origin centre, y up)
    std::string key;  ///< SDL key name: "W", "T", "Left", ...
};

class Input {
public:
    Vec2 pointer() const { return pointer_; }  ///< canvas units
    bool pointerHeld() const { return held_; }
    bool keyPressed(std::string_view key) const { return pressed_.count(std::string(key)) > 0; }
    bool keyHeld(std::string_view key) const { return down_.count(std::string(key)) > 0; }
    /// "Vertical": Up/W = 1, Down/S = -1, both or neither 0.
    float axis(std::string_view name) const;
    /// The player lost sight of the game in this frame.
    bool sightLost() const { return sightLost_; }
    bool multiTouch() const { return multiTouch_; }
    void setMultiTouch(bool on) { multiTouch_ = on; }

    // The runtime applies the frame's events through these.
    void beginFrame() {
        pressed_.clear();
        sightLost_ = false;
    }
    void apply(const InputEvent& e);

private:
    Vec2 pointer_{};
    bool held_ = false;
    bool multiTouch_ = false;
    bool sightLost_ = false;
    std::set<std::string> down_, pressed_;
};

}  // namespace salvo
