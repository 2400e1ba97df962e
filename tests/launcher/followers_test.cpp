// The aim indicator, the object kept right of the launcher, and the pointer readout.
#include <gtest/gtest.h>

#include "launcher/aim_indicator.h"
#include "launcher/controls_fixture.h"
#include "launcher/launcher_right_follower.h"
#include "launcher/pointer_readout.h"

namespace salvo {
namespace {

// Checks components that copy something into an object every frame: the launcher's place and
// angle, or the pointer's world point as text. Each one gets its references before the scene
// wakes. The source is changed first, then one frame is run, and the copy must have caught up
// within that same frame.
TEST(Followers, IndicatorAndX00FollowTheLauncherEveryFrame) {
    test::PointerScene s;
    Object& gun = s.scene.create("gun");
    Object& indicator = s.scene.create("indicator");
    indicator.add<g25750515>().gun = gun.ref();
    Object& right = s.scene.create("X00");
    right.add<X00>().gun = gun.ref();
    s.scene.wakeAll();
    for (float angle : {0.0f, 70.0f, 135.5f}) {
        gun.setPosition({angle / 10, -22, 0.5f});
        gun.setRotation({0, 0, angle});
        s.frame();
        EXPECT_EQ(indicator.position(), gun.position());
        EXPECT_EQ(indicator.rotation(), (Vec3{0, 0, angle}));
        // The offset is along world x and does not turn with the launcher: at 70 degrees the
        // object is still one unit to the right.
        EXPECT_EQ(right.position(), (gun.position() + Vec3{1, 0, 0}));
    }
}

TEST(PointerReadout, ShowsThePointersWorldPoint) {
    test::PointerScene s;
    Object& x = s.scene.create("t0h");
    x.addText({"-"});
    Object& y = s.scene.create("t0w");
    y.addText({"-"});
    auto& readout = s.scene.create("aaa").add<aaa>();
    readout.t0h = x.ref();
    readout.t0w = y.ref();
    s.scene.wakeAll();
    s.point(3.5f, -2);
    s.frame();
    EXPECT_EQ(x.text()->text, "3.5");
    EXPECT_EQ(y.text()->text, "-2");

    s.scene.findByName("background")->setActive(false);  // the ray meets nothing: labels stay
    s.point(9, 9);
    s.frame();
    EXPECT_EQ(x.text()->text, "3.5");
}

}  // namespace
}  // namespace salvo
