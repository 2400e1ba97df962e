/*
 * Turns a scene into painter calls, back to front: world objects, then canvas objects, then debug
 * buttons. World objects are gathered into a list, sorted by layer, pass and index, and projected
 * through the camera; canvas objects keep the order the scene supplies and take their colours
 * through the state of the nearest button. The helpers in the unnamed namespace keep nothing
 * between calls. The member vectors are scratch, and the ribbon points are refilled for each trail
 * or preview, so their contents last only until the next one.
 */
#include "platform/scene_drawer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/scene.h"

namespace salvo {

namespace {

// A preview predicted in this frame is still "now" although the clock moved by rounding.
constexpr double kPreviewSlack = 1e-3;

// Scales the colour channels by k and alpha by alphaK. Clamping comes before the added 0.5, so the
// largest value is 255.5, which truncates to 255 and cannot wrap the byte.
Color times(Color c, float k, float alphaK = 1) {
    auto ch = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    return {ch(c.r * k), ch(c.g * k), ch(c.b * k), ch(c.a * alphaK)};
}

/// How a control's state changes its look: pressed is darker, disabled is grey and faded.
struct ControlLook {
    bool pressed = false, disabled = false;
    Color apply(Color c) const {
        // Disabled is tested first and so wins over pressed. Each channel moves 70% of the way to
        // the luminance, then is darkened: (0, 200, 0, 255) has luminance 118, becomes (82, 142,
        // 82) and ends as (37, 64, 37, 153).
        if (disabled) {
            float lum = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
            auto toward = [lum](std::uint8_t v) { return static_cast<std::uint8_t>(v + (lum - v) * 0.7f); };
            return times({toward(c.r), toward(c.g), toward(c.b), c.a}, 0.45f, 0.6f);
        }
        return pressed ? times(c, 0.75f) : c;
    }
};

// The nearest sprite decides, starting with the object itself, so a label or trail without a
// sprite sorts with the one it hangs under. With no sprite up to the root the layer is 0.
int layerOf(const Object& o) {
    for (const Object* p = &o; p; p = p->parent().get())
        if (const Sprite* s = p->sprite()) return s->layer;
    return 0;
}

// The nearest button going up, the object's own included, sets the look, so a label inside a
// button changes with it. Buttons further out are not consulted.
ControlLook lookOf(const Object& o) {
    for (const Object* p = &o; p; p = p->parent().get())
        if (const Button* b = p->button()) return {b->held && b->enabled, !b->enabled};
    return {};
}

void drawTrail(const Trail& trail, const Camera& cam, std::vector<Painter::RibbonPoint>& points, Painter& painter) {
    // Two points are the least that make a line, and they also keep n at 1 or more for the
    // division below.
    if (trail.points.size() < 2 || trail.color.a == 0) return;
    // The last fifth fades below 4% and tapers to a point: not worth the renderer's time.
    const float n = static_cast<float>(trail.points.size() - 1);
    // With 11 points n is 10 and 9 are kept; the last has k = 0.2, hence 4% of the alpha. With 2
    // points the sum gives 1, so the max keeps both.
    const std::size_t kept = std::max<std::size_t>(2, static_cast<std::size_t>(n * 0.8f) + 1);
    const float head = trail.width / cam.unitsPerCanvas();
    // Newest first: full width and colour at the head, nothing at the tail.
    points.clear();
    for (std::size_t i = 0; i < kept; ++i) {
        const float k = 1 - static_cast<float>(i) / n;
        points.push_back(
            {cam.worldToCanvas(trail.points[i]),
             head * k,
             {trail.color.r, trail.color.g, trail.color.b, static_cast<std::uint8_t>(trail.color.a * k * k + 0.5f)}});
    }
    painter.ribbon(points);
}

void drawPreview(const TrajectoryPreview& tp, const Camera& cam, double now, std::vector<Painter::RibbonPoint>& points,
                 Painter& painter) {
    if (!tp.drawOnPredict || tp.points.size() < 2 || tp.drawnAt < 0) return;
    // The slack lets a preview with a lifetime of 0 still show in the frame that predicted it.
    // Both times must come from the same clock, which is the scene's unscaledTime.
    if (now - tp.drawnAt > tp.lineLifetime + kPreviewSlack) return;
    const float width = tp.lineWidth / cam.unitsPerCanvas();
    points.clear();
    for (Vec2 p : tp.points) points.push_back({cam.worldToCanvas(p), width, tp.color});
    painter.ribbon(points, 1.5f);
}

void drawSlider(const Slider& s, Vec2 centre, Vec2 size, ControlLook look, Painter& painter) {
    float w = std::abs(size.x), h = std::abs(size.y);
    float span = s.max - s.min;
    // An empty range puts the knob at the left end instead of dividing by zero. A reversed range
    // still works, as both differences change sign.
    float t = span != 0 ? std::clamp((s.value - s.min) / span, 0.0f, 1.0f) : 0;
    float track = std::max(4.0f, h * 0.3f), knob = h;
    // The knob's centre stops half a knob short of each end, so the knob stays within the control.
    // For w = 200, h = 40 and centre 0 it runs from -80 to 80, and t = 0.25 puts it at -40.
    float left = centre.x - w / 2 + knob / 2, right = centre.x + w / 2 - knob / 2;
    float kx = left + (right - left) * t;
    painter.roundRect(centre, {w, track}, track / 2, look.apply({70, 74, 92, 230}));
    // The filled part runs from the left edge to the knob's centre: in the same example from -100
    // to -40, so its centre is -70 and its width 60.
    painter.roundRect({(centre.x - w / 2 + kx) / 2, centre.y}, {kx - (centre.x - w / 2), track}, track / 2,
                      look.apply({120, 200, 255, 255}));
    painter.roundRect({kx, centre.y}, {knob, knob}, knob / 2, look.apply({245, 245, 250, 255}));
}

void drawDebug(const DebugUi& debug, CanvasShape canvas, Painter& painter) {
    for (const DebugUi::Drawn& d : debug.drawn()) {
        // Debug rectangles are measured from the top left with y down, the canvas from its centre
        // with y up. On a 1000 by 600 canvas, a 100 by 40 button at (0, 0) has its centre at
        // (-450, 280).
        Vec2 c{d.x + d.w / 2 - canvas.width / 2, canvas.height / 2 - (d.y + d.h / 2)};
        painter.roundRect(c, {d.w, d.h}, 6, {40, 44, 60, 220});
        // Debug buttons are small and fixed in size: shrink a long label to fit (DejaVu Sans
        // runs about 0.6 of its size per character).
        float fit = d.label.empty() ? 28.0f : 0.9f * d.w / (0.6f * static_cast<float>(d.label.size()));
        painter.text(d.label, c, std::min({d.h * 0.5f, 28.0f, fit}), {255, 255, 255, 255}, TextLabel::Align::Center);
    }
}

}  // namespace

void SceneDrawer::draw(Scene& scene, Painter& painter) {
    drawWorld(scene, painter);
    drawCanvas(scene, painter);
    drawDebug(scene.debugUi(), scene.canvas(), painter);
}

void SceneDrawer::drawWorld(Scene& scene, Painter& painter) {
    items_.clear();
    scene.objects(all_);
    for (std::size_t i = 0; i < all_.size(); ++i) {
        Object* o = all_[i];
        if (o->onCanvas() || !(o->sprite() || o->text() || o->trail() || o->trajectory())) continue;
        if (!o->activeInHierarchy()) continue;
        int layer = layerOf(*o);
        // Trails and previews go under the sprites and labels of their layer.
        if (o->trail() || o->trajectory()) items_.push_back({layer, 0, i, o});
        // An object with both a trail and a sprite yields two items, so its trail also lies under
        // the other sprites of that layer.
        if (o->sprite() || o->text()) items_.push_back({layer, 1, i, o});
    }
    // The index settles ties, so no two items compare equal and the unstable sort gives the same
    // order every time.
    std::sort(items_.begin(), items_.end(), [](const WorldItem& a, const WorldItem& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.pass != b.pass) return a.pass < b.pass;
        return a.order < b.order;
    });

    const Camera& cam = scene.camera();
    const float perCanvas = cam.unitsPerCanvas();
    for (const WorldItem& item : items_) {
        Object& o = *item.object;
        if (item.pass == 0) {
            if (o.trail()) drawTrail(*o.trail(), cam, points_, painter);
            if (o.trajectory()) drawPreview(*o.trajectory(), cam, scene.time().unscaledTime, points_, painter);
            continue;
        }
        Vec2 at = cam.worldToCanvas(o.position().xy());
        Vec2 ws = o.worldScale();
        if (const Sprite* s = o.sprite(); s && !s->picture.empty())
            painter.picture(s->picture, at, {s->size.x * ws.x / perCanvas, s->size.y * ws.y / perCanvas}, s->tint,
                            o.worldRotationZ());
        // The absolute scale keeps the text size from going negative on a flipped object, while
        // the picture above gets the signed size.
        if (const TextLabel* t = o.text())
            painter.text(t->text, at, t->size * std::abs(ws.y) / perCanvas, t->color, t->align, t->bold);
    }
}

void SceneDrawer::drawCanvas(Scene& scene, Painter& painter) {
    canvas_.clear();
    scene.canvasOrder(canvas_);
    for (Object* o : canvas_) {
        if (!o->activeInHierarchy()) continue;
        ControlLook look = lookOf(*o);
        Vec2 centre = scene.canvasPosition(*o);
        Vec2 ws = o->worldScale();
        Vec2 size = (o->rect() ? o->rect()->size : UiRect{}.size);
        size = {size.x * ws.x, size.y * ws.y};
        // Only the object that carries the button shrinks; its children darken but keep their
        // size.
        if (look.pressed && o->button()) size = size * 0.96f;
        // The smaller scale is used so that uneven stretching does not inflate the corners.
        float radiusScale = std::min(std::abs(ws.x), std::abs(ws.y));

        if (const Panel* p = o->panel())
            painter.roundRect(centre, size, p->cornerRadius * radiusScale, look.apply(p->color));
        if (const Image* img = o->image(); img && !img->picture.empty())
            painter.picture(img->picture, centre, size, look.apply(img->tint), o->worldRotationZ());
        if (const Slider* s = o->slider()) drawSlider(*s, centre, size, look, painter);
        if (const TextLabel* t = o->text()) {
            // Aligned text is anchored at the matching edge of the box: a box 200 wide centred on
            // 0 starts left-aligned text at -100.
            float x = t->align == TextLabel::Align::Left    ? centre.x - std::abs(size.x) / 2
                      : t->align == TextLabel::Align::Right ? centre.x + std::abs(size.x) / 2
                                                            : centre.x;
            painter.text(t->text, {x, centre.y}, t->size * std::abs(ws.y), look.apply(t->color), t->align, t->bold,
                         o->rect() ? std::abs(size.x) : 0);
        }
    }
}

}  // namespace salvo
