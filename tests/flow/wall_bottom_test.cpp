// The floor removes balls and nothing else.
#include "flow/wall_bottom.h"

#include <gtest/gtest.h>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

// Hands the floor one object per tag by calling contact() directly, with no physics step. The
// floor marks a ball for removal; flushRemovals() then destroys it, which turns the reference
// null.
struct Toucher {
    const char* tag;
    bool removed;
};

class WallBottomTag : public ::testing::TestWithParam<Toucher> {};

TEST_P(WallBottomTag, RemovesOnlyBalls) {
    Scene scene{makeBox2dWorld()};
    auto& floor = scene.create("WallBottom").add<WallBottom>();
    Object& other = scene.create("other");
    other.setTag(GetParam().tag);
    ObjectRef ref = other.ref();
    floor.contact(other);
    EXPECT_EQ(other.removing(), GetParam().removed);
    scene.flushRemovals();
    EXPECT_EQ(ref == nullptr, GetParam().removed);
}

// The tag must match exactly, capitals included: ball goes, Ball stays.
INSTANTIATE_TEST_SUITE_P(Tags, WallBottomTag,
                         ::testing::Values(Toucher{"ball", true}, Toucher{"ballx2", true},
                                           Toucher{"RacketRight", false}, Toucher{"", false}, Toucher{"Ball", false}));

}  // namespace
}  // namespace salvo
