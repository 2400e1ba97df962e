// Bobbing and spinning: PosY's bounds and rotationZ's stop while paused.
#include <gtest/gtest.h>

#include "board/bobbing.h"
#include "board/rotation_z.h"
#include "platform/scene.h"

namespace salvo {
namespace {

// The first step goes down 2, from 100 to 98, and turns the movement upward. Climbing 2 a frame,
// it reaches 310 after 106 frames. The other 94 steps down would end at 122, so a final height of
// at least 222 proves that it turned again at the lower bound.
TEST(Bobbing, TurnsOnceBelowTheLowerBoundAndClimbsPastTheUpper) {
    Scene scene;
    Object& o = scene.create("title");
    o.setLocalPosition({0, 100, 0});
    PosY& p = o.add<PosY>();
    scene.wakeAll();
    scene.frame(1.0f / 60);
    EXPECT_EQ(o.localPosition().y, 98);
    EXPECT_TRUE(p.UP);
    float highest = 0;
    for (int i = 0; i < 200; ++i) {
        scene.frame(1.0f / 60);
        highest = std::max(highest, o.localPosition().y);
    }
    EXPECT_LE(highest, 311);
    EXPECT_GT(highest, 309);
    EXPECT_GE(o.localPosition().y, 222);
}

// The step is 2 per frame and is not scaled by game time, so a time scale of 0 does not stop it.
TEST(Bobbing, KeepsMovingWhileTheGameIsPaused) {
    Scene scene;
    Object& o = scene.create("title");
    o.setLocalPosition({0, 250, 0});
    o.add<PosY>().UP = true;
    scene.time().timeScale = 0;
    scene.wakeAll();
    scene.frame(1.0f / 60);
    EXPECT_EQ(o.localPosition().y, 252);
}

// Thirty frames of 1/60 s make half a second, and -90 degrees a second then gives -45. The
// tolerance covers the rounding of thirty added steps.
TEST(RotationZ, SpinsWithGameTimeAndStopsWhilePaused) {
    Scene scene;
    Object& o = scene.create("pickup");
    o.add<rotationZ>().Z = -90;
    scene.wakeAll();
    for (int i = 0; i < 30; ++i) scene.frame(1.0f / 60);
    EXPECT_NEAR(o.rotation().z, -45, 1e-3);
    scene.time().timeScale = 0;
    for (int i = 0; i < 30; ++i) scene.frame(1.0f / 60);
    EXPECT_NEAR(o.rotation().z, -45, 1e-3);
}

}  // namespace
}  // namespace salvo
