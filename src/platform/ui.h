#pragma once
// The UI model: controls on a canvas of 1280 x 720 (or 720 x 1280 held upright; origin at its
// centre, y up), and debug buttons.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace salvo {

/// The landscape canvas, the one every scene is built on.
constexpr float kCanvasWidth = 1280, kCanvasHeight = 720;

/// The canvas a scene is laid out on: landscape as built, or portrait for a window taller than wide.
struct CanvasShape {
    float width = kCanvasWidth, height = kCanvasHeight;
    bool portrait() const { return height > width; }
    bool operator==(const CanvasShape&) const = default;
};
constexpr CanvasShape kLandscapeCanvas{kCanvasWidth, kCanvasHeight};
constexpr CanvasShape kPortraitCanvas{kCanvasHeight, kCanvasWidth};
/// The canvas for a window of this size: portrait only when it is taller than wide.
constexpr CanvasShape canvasForWindow(int width, int height) {
    return height > width ? kPortraitCanvas : kLandscapeCanvas;
}

/// Size of a canvas object; its position is its centre in the parent's canvas units.
struct UiRect {
    Vec2 size{100, 40};
};

struct Button {
    bool enabled = true;
    std::function<void()> onClick, onDown, onUp;
    /// A press let go without a release (the player lost sight of the game); neither up nor click follows.
    std::function<void()> onCancel;
    bool held = false;  ///< looks pressed
};

struct TextLabel {
    enum class Align { Center, Left, Right };
    std::string text;
    float size = 24;  ///< canvas units; world units on a world object
    Color color{255, 255, 255, 255};
    Align align = Align::Center;
    bool bold = false;
};

struct Image {
    std::string picture;
    Color tint{};
};

/// A coloured rectangle; it takes the pointer when `blocksPointer`, so clicks don't fall through.
struct Panel {
    Color color{0, 0, 0, 160};
    bool blocksPointer = true;
    float cornerRadius = 12;
};

struct Slider {
    float value = 0, min = 0, max = 1;
    std::function<void(float)> onChange;
};

/// Immediate-mode debug buttons in canvas pixels, top-left origin, drawn over everything.
class DebugUi {
public:
    /// True in the frame in which the button is clicked.
    bool button(float x, float y, float w, float h, std::string_view label);

    struct Drawn {
        float x, y, w, h;
        std::string label;
    };
    const std::vector<Drawn>& drawn() const { return drawn_; }
    void beginFrame(bool clicked, Vec2 pointerTopLeft) {
        drawn_.clear();
        clicked_ = clicked;
        pointer_ = pointerTopLeft;
    }
    /// Scripted click on a debug button by its label, applied at the next frame.
    void clickLabel(std::string label) { pendingLabel_ = std::move(label); }

private:
    std::vector<Drawn> drawn_;
    bool clicked_ = false;
    Vec2 pointer_{};
    std::string pendingLabel_;
};

}  // namespace salvo
