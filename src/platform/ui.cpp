/*
 * Records each debug button for drawing, then reports a click: a matching scripted label first,
 * otherwise the pointer inside its rectangle.
 */
#include "platform/ui.h"

namespace salvo {

bool DebugUi::button(float x, float y, float w, float h, std::string_view label) {
    drawn_.push_back({x, y, w, h, std::string(label)});
    if (!pendingLabel_.empty() && pendingLabel_ == label) {
        pendingLabel_.clear();
        return true;
    }
    return clicked_ && pointer_.x >= x && pointer_.x < x + w && pointer_.y >= y && pointer_.y < y + h;
}

}  // namespace salvo
