#pragma once
// Drawing for overlays that services put over the game (a banner, a video countdown, a score table).
// Coordinates are canvas units (1280 x 720, origin at the centre, y up), like the rest of the UI.
#include <string>
#include <string_view>

#include "platform/math.h"
#include "platform/ui.h"

namespace salvo {

class Painter {
public:
    virtual ~Painter() = default;
    /// A filled rectangle around `centre`.
    virtual void fillRect(Vec2 centre, Vec2 size, Color color) = 0;
    /// A filled rectangle with rounded corners (the radius is clamped to half the shorter side).
    virtual void roundRect(Vec2 centre, Vec2 size, float radius, Color color) = 0;
    /// One line of text, `size` canvas units high; `anchor` is its centre, left end or right end
    /// as `align` says. Draws nothing when no font is available.
    virtual void text(std::string_view text, Vec2 anchor, float size, Color color,
                      TextLabel::Align align = TextLabel::Align::Center) = 0;
    /// A picture of the scene's art by name, tinted and turned by `rotationDeg` (counter-clockwise).
    virtual void picture(const std::string& name, Vec2 centre, Vec2 size, Color tint = {},
                         float rotationDeg = 0) = 0;
};

}  // namespace salvo
