// The move pad: the launcher follows a sideways drag within +-17.5; one found outside is brought
// back to 17.4 on release.
#include "launcher/move_pad.h"

#include <gtest/gtest.h>

#include "launcher/controls_fixture.h"

namespace salvo {
namespace {

// `by` is the whole sideways drag. `whileHeld` and `afterRelease` differ only for a gun that
// starts out of bounds: one at 18 stays at 18 during the drag and goes to 17.4 on release.
struct MoveCase {
    float gunX, by, whileHeld, afterRelease;
};

class MovePad : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovePad, SlidesTheLauncherWithinTheBounds) {
    const MoveCase& c = GetParam();
    test::PointerScene s;
    Object& gun = s.scene.create("gun");
    gun.setPosition({c.gunX, -20, 0});
    Object& hidden = s.scene.create("Button");
    Object& padObject = s.scene.create("Button2");
    auto& pad = padObject.add<Button2>();
    pad.gun = gun.ref();
    pad.Button = hidden.ref();
    s.scene.wakeAll();

    s.point(3, -30);
    s.frame();
    // The press comes with the pointer already at x = 3, so the drag must count from there: a gun
    // at 10 dragged by -5 ends at 5, where counting from 0 would give 8.
    pad.ToPointerDown();
    EXPECT_FALSE(hidden.activeSelf());
    s.frame();
    for (int k = 1; k <= 4; ++k) {  // a drag over several frames never passes the bounds
        s.point(3 + c.by * static_cast<float>(k) / 4, -30);
        s.frame();
        // A gun that starts outside may keep its own distance, so the limit for the case at -20 is
        // 20.
        ASSERT_LE(std::abs(gun.position().x), std::max(Button2::L, std::abs(c.gunX)));
    }
    EXPECT_FLOAT_EQ(gun.position().x, c.whileHeld);
    EXPECT_EQ(gun.position().y, -20);
    pad.ToPointerUp();
    EXPECT_FLOAT_EQ(gun.position().x, c.afterRelease);
    EXPECT_TRUE(hidden.activeSelf());
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, MovePad,
                         ::testing::Values(MoveCase{10, 10, 17.5f, 17.5f}, MoveCase{10, 7.5f, 17.5f, 17.5f},
                                           MoveCase{10, -5, 5, 5}, MoveCase{0, -30, -17.5f, -17.5f},
                                           MoveCase{18, -5, 18, 17.4f}, MoveCase{-20, 3, -20, -17.4f}));

}  // namespace
}  // namespace salvo
