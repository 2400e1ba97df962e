#pragma once
// What a drawing backend provides: the scene drawer (platform/scene_drawer.h) draws every frame
// through it. Coordinates are canvas units (1280 x 720, origin at the centre, y up), like the rest of
// the UI; the backend turns them into its pixels.
#include <string>
#include <string_view>
#include <vector>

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
    /// as `align` says. With a `box` width, several words wider than it wrap inside it. Draws
    /// nothing when no font is available.
    virtual void text(std::string_view text, Vec2 anchor, float size, Color color,
                      TextLabel::Align align = TextLabel::Align::Center, bool bold = false, float box = 0) = 0;
    /// A picture of the scene's art by name, tinted and turned by `rotationDeg` (counter-clockwise);
    /// a negative size mirrors it.
    virtual void picture(const std::string& name, Vec2 centre, Vec2 size, Color tint = {}, float rotationDeg = 0) = 0;

    /// A point of a ribbon: where it passes, how wide it is there, its colour there.
    struct RibbonPoint {
        Vec2 at;
        float width;
        Color color;
    };
    /// A band through the points (joints bend rather than break), never narrower than `minPixels`
    /// of the backend's pixels. Fewer than two points draw nothing.
    virtual void ribbon(const std::vector<RibbonPoint>& points, float minPixels = 0) = 0;
};

}  // namespace salvo
