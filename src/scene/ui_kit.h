#pragma once
// Small builders for the canvas: screens, cards, labels, images and buttons in one look.
// Positions are canvas units relative to the parent (1280 x 720, origin at the centre, y up).
#include <functional>
#include <string>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/palette.h"
#include "platform/scene.h"

namespace salvo::ui {

// The palette of the game's screens, shared with the services' overlays.
inline constexpr Color kInk = palette::kInk;
inline constexpr Color kMuted = palette::kMuted;
inline constexpr Color kFaint = palette::kFaint;
inline constexpr Color kGold = palette::kGold;
inline constexpr Color kOrange = palette::kOrange;
inline constexpr Color kTeal = palette::kTeal;
inline constexpr Color kSlate = palette::kSlate;
inline constexpr Color kRed = palette::kRed;
inline constexpr Color kCard = palette::kCard;
inline constexpr Color kDim = palette::kDim;

/// A screen: a canvas root the size of the canvas. With `dim`, a panel that also keeps clicks
/// from reaching the screens below it.
Object& screen(Scene& scene, std::string name, bool active, const Color* dim = nullptr);

/// A coloured rectangle; `blocks` makes it take the pointer.
Object& panel(Scene& scene, std::string name, ObjectRef parent, Vec2 at, Vec2 size, Color color, bool blocks = false,
              float cornerRadius = 16);

Object& label(Scene& scene, std::string name, ObjectRef parent, Vec2 at, std::string text, float size,
              Color color = kInk, bool bold = false, TextLabel::Align align = TextLabel::Align::Center);

Object& image(Scene& scene, std::string name, ObjectRef parent, Vec2 at, Vec2 size, std::string picture,
              Color tint = kInk);

/// A rounded button in `fill` with a caption (and an icon left of it when `icon` is given).
Object& textButton(Scene& scene, std::string name, ObjectRef parent, Vec2 at, Vec2 size, std::string caption,
                   Color fill, std::function<void()> onClick, std::string icon = {});

/// A square-ish button showing an icon over a small caption.
Object& iconButton(Scene& scene, std::string name, ObjectRef parent, Vec2 at, Vec2 size, std::string icon,
                   std::string caption, Color fill, std::function<void()> onClick);

/// A click handler that calls `handler` on the behaviour T of `target`, if both still exist.
template <class T>
std::function<void()> call(ObjectRef target, void (T::*handler)()) {
    return [target, handler] {
        if (Object* o = target.get())
            if (T* b = o->get<T>()) (b->*handler)();
    };
}

}  // namespace salvo::ui
