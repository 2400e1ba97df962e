// The aim pad: drag direction and length turn the launcher and set its force; a long enough
// release starts a volley.
#include "launcher/aim_pad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "launcher/controls_fixture.h"
#include "launcher/gun.h"
#include "support/controller_fixture.h"

namespace salvo {
namespace {

struct AimScene : test::PointerScene {
    Object& gunObject = scene.create("gun");
    Gun& gun = gunObject.add<Gun>();  // made first, so its clamp runs before the pad writes force
    test::ControllerFixture ctl{scene};
    Object& indicator = scene.create("G25750515");
    Object& marker = scene.create("FakerUIXY");
    Object& padObject = scene.create("Button1");
    Button1& pad = padObject.add<Button1>();

    AimScene() {
        gunObject.addSprite();
        gunObject.setRotation({0, 0, 30});
        pad.gun = gunObject.ref();
        pad.G25750515 = indicator.ref();
        pad.FakerUIXY = marker.ref();
        pad.createG = ctl.scene.findWithTag("create");
        indicator.setActive(false);
        ctl.ctl->Balls = 3;
        scene.wakeAll();
        frame();
    }
    /// Presses at `from`, drags by `by` and stays there for a frame step.
    void drag(Vec2 from, Vec2 by) {
        point(from.x, from.y);
        pad.ToPointerDown();
        frame();
        point(from.x + by.x, from.y + by.y);
        frame();
    }
};

struct DragCase {
    Vec2 by;
    float AB, ABf;
    std::optional<float> angle;  // none: the launcher keeps its 30 degrees
    float force;
    bool volley;
};

class AimDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(AimDrag, TurnsSetsForceAndStartsAVolleyOnRelease) {
    const DragCase& c = GetParam();
    AimScene s;
    s.drag({5, -10}, c.by);
    EXPECT_NEAR(s.pad.AB, c.AB, 1e-2);
    EXPECT_NEAR(s.pad.ABf, c.ABf, 1e-4);
    EXPECT_NEAR(s.gunObject.rotation().z, c.angle.value_or(30), 1e-2);
    EXPECT_NEAR(s.gun.force, c.force, 1e-3);
    EXPECT_EQ(s.indicator.activeSelf(), c.ABf > 1);
    EXPECT_EQ(s.marker.position(), (Vec3{5, -10, 1}));

    s.pad.ToPointerUp();
    EXPECT_EQ(s.gun.Balls, c.volley ? 3 : 0);
    EXPECT_EQ(s.gun.NexLvfa, c.volley ? 1 : 0);
    EXPECT_EQ(s.marker.position(), (Vec3{1000, 0, 1}));
    EXPECT_FALSE(s.indicator.activeSelf());
    EXPECT_EQ(s.padObject.scale(), (Vec3{2, 1, 1}));
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, AimDrag,
                         ::testing::Values(DragCase{{-3, -4}, -126.87f, 5, 53.13f, 15, false},  // 5 is not more than 5
                                           DragCase{{-3.6f, -4.8f}, -126.87f, 6, 53.13f, 18, true},
                                           DragCase{{0, -6}, -90, 6, std::nullopt, 18, true},  // straight down: no turn
                                           DragCase{{-6, 0}, 180, 6, std::nullopt, 18, true},  // straight left: no turn
                                           DragCase{{-1, -10}, -95.71f, 10.0499f, 84.29f, 30.1496f, true},
                                           DragCase{{-10, -0.5f}, -177.14f, 10.0125f, std::nullopt, 30.0375f, true},
                                           DragCase{{0, 1}, 90, 1, std::nullopt, 0, false}));  // 1 is not more than 1

TEST(AimPad, DoublingBoosterDoublesTheVolleyAndEachReleaseRaisesNexLvfaByOne) {
    AimScene s;
    s.ctl.ctl->Bsx2 = true;
    s.gun.NexLvfa = 4;
    s.drag({0, 0}, {-6, -6});
    s.pad.ToPointerUp();
    EXPECT_EQ(s.gun.Balls, 6);
    EXPECT_EQ(s.gun.NexLvfa, 5);
    // One volley, one level: a second release while the volley waits for its first ball starts nothing.
    s.drag({0, 0}, {-6, -6});
    const int left = s.gun.Balls;
    ASSERT_GT(left, 0);
    s.pad.ToPointerUp();
    EXPECT_EQ(s.gun.Balls, left);
    EXPECT_EQ(s.gun.NexLvfa, 5);
    // Once the launcher has fired its last ball, the next release is the next volley.
    s.gun.Balls = 0;
    s.drag({0, 0}, {-6, -6});
    s.pad.ToPointerUp();
    EXPECT_EQ(s.gun.NexLvfa, 6);
}

TEST(AimPad, ArrowShotKeepsThePointerPoint) {
    AimScene s;
    s.pad.arrowShot = true;
    s.drag({0, 0}, {-6, -6});
    EXPECT_EQ(s.pad.ABf, 0);
    EXPECT_EQ(s.gun.force, 0);
}

TEST(AimPad, StartTurnsMultiTouchOn) {
    AimScene s;
    EXPECT_TRUE(s.scene.input().multiTouch());
}

}  // namespace
}  // namespace salvo
