// The draw order without a window: a painter that writes down what it is asked to draw.
#include "platform/scene_drawer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

// One recorded painter call. Values a kind of call doesn't carry stay at their defaults, so a text
// has no size.
struct Call {
    std::string what;  // "picture NAME", "text TEXT", "ribbon", "rect"
    Vec2 size{};
    Color color{};
};

// Keeps order, size and colour and drops positions, angles and radii, so tests built on it can't
// notice a change in those.
class RecordingPainter final : public Painter {
public:
    std::vector<Call> calls;
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.what);
        return out;
    }
    // Plain and rounded rectangles are both noted as "rect", which leaves the tests independent of
    // the one a panel or button uses.
    void fillRect(Vec2, Vec2 size, Color color) override { calls.push_back({"rect", size, color}); }
    void roundRect(Vec2, Vec2 size, float, Color color) override { calls.push_back({"rect", size, color}); }
    void text(std::string_view text, Vec2, float, Color color, TextLabel::Align, bool, float) override {
        // The view is copied into a string, so the record does not depend on the caller's text
        // staying alive.
        calls.push_back({"text " + std::string(text), {}, color});
    }
    void picture(const std::string& name, Vec2, Vec2 size, Color tint, float) override {
        calls.push_back({"picture " + name, size, tint});
    }
    void ribbon(const std::vector<RibbonPoint>& points, float) override {
        // A ribbon is coloured point by point; the first point stands for it, and the check keeps
        // front() off an empty list.
        calls.push_back({"ribbon", {}, points.empty() ? Color{} : points.front().color});
    }
};

struct DrawerTest : ::testing::Test {
    // The object and its picture share one name, so a recorded "picture ball" tells which object
    // was drawn.
    Object& sprite(const char* picture, int layer) {
        Object& o = scene.create(picture);
        o.addSprite({picture, {}, {1, 1}, layer});
        return o;
    }
    // The width of 100 and the colour 200, 100, 50 are the base from which the expected looks in
    // LookCase are worked out.
    Object& control(const char* name) {
        Object& o = scene.create(name);
        o.setOnCanvas(true);
        o.addRect({{100, 50}});
        o.addPanel({{200, 100, 50, 255}, true, 0});
        return o;
    }
    // Uses a new painter for each call, so the result holds the calls of a single drawing.
    std::vector<Call> draw() {
        RecordingPainter painter;
        drawer.draw(scene, painter);
        return painter.calls;
    }

    Scene scene{makeBox2dWorld()};
    SceneDrawer drawer;
};

TEST_F(DrawerTest, WorldByLayerTrailsUnderSpritesThenCanvasThenDebugButtons) {
    // The objects are made out of draw order on purpose: the button comes first but is drawn after
    // the world, and "top" is made before "under". "ball" and "also" share layer 1 and keep their
    // creation order.
    control("button");
    sprite("top", 2);
    Object& ball = sprite("ball", 1);
    ball.addTrail().points = {{0, 0}, {1, 0}, {2, 0}};
    sprite("under", 0);
    sprite("hidden", 0).setActive(false);
    sprite("also", 1);
    // Accounts for the last "rect" and "text Debug"; the "rect" before them is the control's
    // panel.
    scene.debugUi().button(0, 0, 100, 40, "Debug");

    RecordingPainter painter;
    drawer.draw(scene, painter);
    EXPECT_EQ(painter.names(), (std::vector<std::string>{"picture under", "ribbon", "picture ball", "picture also",
                                                         "picture top", "rect", "rect", "text Debug"}));
}

struct LookCase {
    const char* name;
    bool enabled, held;
    Color color;  // the panel's colour as drawn
    float width;  // the panel's width as drawn
};
class ControlLooks : public DrawerTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(ControlLooks, FollowTheButtonsState) {
    Object& o = control("button");
    Button& b = o.addButton();
    b.enabled = GetParam().enabled;
    b.held = GetParam().held;
    const std::vector<Call> calls = draw();
    // Stops the test here if nothing was drawn, since calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].color, GetParam().color);
    EXPECT_FLOAT_EQ(calls[0].size.x, GetParam().width);
}

// Pressed: 200, 100 and 50 times 0.75 give 150, 75 and 37.5, which rounds to 38, and the width is
// 100 * 0.96 = 96. Disabled: the alpha of 153 is 255 * 0.6, while the width stays 100 although
// held is set.
INSTANTIATE_TEST_SUITE_P(States, ControlLooks,
                         ::testing::Values(LookCase{"Up", true, false, {200, 100, 50, 255}, 100},
                                           // darker by a quarter and 4% smaller
                                           LookCase{"Pressed", true, true, {150, 75, 38, 255}, 96},
                                           // grey, dim and faded, and a disabled press does not show
                                           LookCase{"Disabled", false, true, {66, 53, 46, 153}, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawerTest, APreviewIsDrawnOnlyInTheFrameItWasPredicted) {
    Object& aim = scene.create("aim");
    TrajectoryPreview& tp = aim.addTrajectory();
    tp.drawOnPredict = true;
    tp.points = {{0, 0}, {1, 1}};
    // No frame is run in this test, so the scene's time stands still and the stamp alone decides
    // whether the preview shows.
    tp.drawnAt = scene.time().unscaledTime;
    EXPECT_EQ(draw().size(), 1u);
    tp.drawnAt = scene.time().unscaledTime - 1;
    EXPECT_TRUE(draw().empty());
}

}  // namespace
}  // namespace salvo
