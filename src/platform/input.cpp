/*
 * Turns input events into state the game polls: held keys and the pointer carry over between
 * frames, while fresh presses and lost sight last until beginFrame(), which therefore has to run
 * before the frame's events are applied.
 */
#include "platform/input.h"

namespace salvo {

float Input::axis(std::string_view name) const {
    if (name != "Vertical") return 0;
    float v = 0;
    if (keyHeld("Up") || keyHeld("W")) v += 1;
    if (keyHeld("Down") || keyHeld("S")) v -= 1;
    return v;
}

void Input::apply(const InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Kind::PointerDown:
            pointer_ = e.canvas;
            held_ = true;
            break;
        case InputEvent::Kind::PointerMove: pointer_ = e.canvas; break;
        case InputEvent::Kind::PointerUp:
            pointer_ = e.canvas;
            held_ = false;
            break;
        case InputEvent::Kind::KeyDown:
            // A repeated KeyDown inserts nothing new, so a held key counts as pressed once; its
            // KeyUp leaves pressed_ alone, so a quick tap still reads as pressed.
            if (down_.insert(e.key).second) pressed_.insert(e.key);
            break;
        case InputEvent::Kind::KeyUp: down_.erase(e.key); break;
        case InputEvent::Kind::SightLost:
            // Their releases may never come: nothing stays held.
            sightLost_ = true;
            held_ = false;
            down_.clear();
            break;
        case InputEvent::Kind::Canvas: break;  // the scene's
    }
}

}  // namespace salvo
