// The trail left behind by a ball: gone one second of game time after it lost its parent.
#include "board/traileffect.h"

#include <gtest/gtest.h>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

constexpr float kDt = 0.125f;  // exact in binary, so eight frames are exactly 1 s

struct TrailScene {
    Scene scene{makeBox2dWorld()};
    Object& ball = scene.create("ball");
    Object& trail = scene.create("trail", ball.ref());
    TrailScene() {
        trail.add<traileffect>();
        scene.wakeAll();
    }
};

TEST(TrailEffect, AttachedTrailStays) {
    TrailScene s;
    for (int k = 0; k < 50; ++k) s.scene.frame(kDt);
    EXPECT_EQ(s.trail.get<traileffect>()->timeDel, 0);
    EXPECT_EQ(s.scene.objectCount(), 2u);
}

TEST(TrailEffect, DetachedTrailGoesJustOverOneSecondLater) {
    TrailScene s;
    s.scene.frame(kDt);
    ObjectRef trail = s.trail.ref();
    trail->setParent(nullptr);
    for (int k = 0; k < 8; ++k) s.scene.frame(kDt);
    ASSERT_TRUE(trail) << "1 s is not more than 1 s";
    s.scene.frame(kDt);
    EXPECT_FALSE(trail);
}

TEST(TrailEffect, PausedGameHoldsTheTrail) {
    TrailScene s;
    s.scene.frame(kDt);
    ObjectRef trail = s.trail.ref();
    trail->setParent(nullptr);
    s.scene.time().timeScale = 0;
    for (int k = 0; k < 100; ++k) s.scene.frame(kDt);
    ASSERT_TRUE(trail);
    s.scene.time().timeScale = 1;
    for (int k = 0; k < 9; ++k) s.scene.frame(kDt);
    EXPECT_FALSE(trail);
}

}  // namespace
}  // namespace salvo
