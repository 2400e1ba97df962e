/*
 * Every builder creates its object through `placed`, which puts it on the canvas with a position
 * and a rect, and then adds the visible part. The two button builders go further: they attach the
 * click handler and create icon and caption as children, named after the button with "Icon" and
 * "Caption" appended. Sizes inside a button are fractions of its rect, and caption colours follow
 * from the fill, so callers choose only a size and a colour.
 */
#include "scene/ui_kit.h"

#include <algorithm>

namespace salvo::ui {

namespace {

Object& placed(Scene& scene, std::string name, ObjectRef parent, Vec2 at, Vec2 size) {
    Object& o = scene.create(std::move(name), parent);
    o.setOnCanvas(true);
    o.setLocalPosition({at.x, at.y, 0});
    o.addRect({size});
    return o;
}

// Alpha is kept. The clamp matters for factors above 1, where the scaled value could exceed what a
// byte holds: 200 at 1.5 stays at 255.
Color darker(Color c, float k) {
    auto f = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v * k, 0.0f, 255.0f)); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

/// Dark text on light fills, light text on dark ones.
Color captionOn(Color fill) {
    // The weights add up to 1000, so the result stays within 0..255. An orange of (255, 160, 0)
    // gives 170 and gets the dark text; a grey of exactly 150 still gets the light one.
    const int luma = (299 * fill.r + 587 * fill.g + 114 * fill.b) / 1000;
    return luma > 150 ? Color{22, 24, 40, 255} : kInk;
}

}  // namespace

Object& screen(Scene& scene, std::string name, bool active, const Color* dim) {
    // No parent, so the screen is a root of its own.
    Object& o = placed(scene, std::move(name), nullptr, {0, 0}, {kCanvasWidth, kCanvasHeight});
    o.setActive(active);
    if (dim) o.addPanel({*dim, true, 0});
    return o;
}

Object& panel(Scene& scene, std::string name, ObjectRef parent, Vec2 at, Vec2 size, Color color, bool blocks,
              float cornerRadius) {
    Object& o = placed(scene, std::move(name), parent, at, size);
    o.addPanel({color, blocks, cornerRadius});
    return o;
}

Object& label(Scene& scene, std::string name, ObjectRef parent, Vec2 at, std::string text, float size, Color color,
              bool bold, TextLabel::Align align) {
    // Wide enough for the text on one line (the renderer wraps at the rect's width); labels
    // whose text changes get room for a few more characters.
    const float chars = static_cast<float>(std::max<std::size_t>(text.size(), 6));
    Object& o = placed(scene, std::move(name), parent, at, {size * 0.7f * chars + size, size * 1.4f});
    TextLabel t;
    t.text = std::move(text);
    t.size = size;
    t.color = color;
    t.bold = bold;
    t.align = align;
    o.addText(std::move(t));
    return o;
}

Object& image(Scene& scene, std::string name, ObjectRef parent, Vec2 at, Vec2 size, std::string picture, Color tint) {
    Object& o = placed(scene, std::move(name), parent, at, size);
    o.addImage({std::move(picture), tint});
    return o;
}

Object& textButton(Scene& scene, std::string name, ObjectRef parent, Vec2 at, Vec2 size, std::string caption,
                   Color fill, std::function<void()> onClick, std::string icon) {
    // `name` is copied, not moved, because the children's names are built from it below.
    Object& o = placed(scene, name, parent, at, size);
    o.addImage({"button", fill});
    Button b;
    b.onClick = std::move(onClick);
    o.addButton(std::move(b));
    // Grows with the button up to 30 units; a height of 64 gives about 27.
    const float text = std::min(size.y * 0.42f, 30.0f);
    float captionX = 0;
    if (!icon.empty()) {
        const float side = size.y * 0.56f;
        // Shifts the caption right to make room for the icon. On a 220 x 64 button the icon is
        // about 36 wide at x = -70 and the caption is centred at x = 21.5.
        captionX = side * 0.6f;
        image(scene, name + "Icon", o.ref(), {-size.x / 2 + size.y * 0.62f, size.y * 0.04f}, {side, side},
              std::move(icon), captionOn(fill));
    }
    label(scene, name + "Caption", o.ref(), {captionX, size.y * 0.04f}, std::move(caption), text, captionOn(fill),
          true);
    return o;
}

Object& iconButton(Scene& scene, std::string name, ObjectRef parent, Vec2 at, Vec2 size, std::string icon,
                   std::string caption, Color fill, std::function<void()> onClick) {
    Object& o = placed(scene, name, parent, at, size);
    o.addImage({"panel", fill});
    Button b;
    b.onClick = std::move(onClick);
    o.addButton(std::move(b));
    // Noted before the caption is moved. A captioned 100 x 100 button has a 52-unit icon raised by
    // 12 and text at y = -32; without a caption the icon is 64 units and centred.
    const bool captioned = !caption.empty();
    const float side = std::min(size.x, size.y) * (captioned ? 0.52f : 0.64f);
    image(scene, name + "Icon", o.ref(), {0, captioned ? size.y * 0.12f : 0}, {side, side}, std::move(icon),
          captionOn(fill));
    if (captioned)
        label(scene, name + "Caption", o.ref(), {0, -size.y * 0.32f}, std::move(caption), 16,
              darker(captionOn(fill), 0.85f), true);
    return o;
}

}  // namespace salvo::ui
