// The game-over sensor: only blocks set the flag, and nothing here clears it.
#include "flow/game_over_collider.h"

#include <gtest/gtest.h>

#include "flow/game_controller.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

struct Entering {
    const char* tag;
    bool sets;
};

class GameOverColliderTag : public ::testing::TestWithParam<Entering> {};

TEST_P(GameOverColliderTag, OnlyABlockSetsTheFlag) {
    Scene scene{makeBox2dWorld()};
    auto& sensor = scene.create("GameOverCollider").add<GameOverCollider>();
    Object& other = scene.create("other");
    other.setTag(GetParam().tag);
    sensor.gameoverB = true;
    sensor.start();
    EXPECT_FALSE(sensor.gameoverB);
    sensor.overlap(other);
    EXPECT_EQ(sensor.gameoverB, GetParam().sets);
}

INSTANTIATE_TEST_SUITE_P(Tags, GameOverColliderTag,
                         ::testing::Values(Entering{"RacketRight", true}, Entering{"ball", false},
                                           Entering{"ballx2", false}, Entering{"addY", false}, Entering{"", false},
                                           Entering{"racketright", false}));

TEST(GameOverCollider, LaterOverlapsNeverClearTheFlag) {
    Scene scene{makeBox2dWorld()};
    auto& sensor = scene.create("GameOverCollider").add<GameOverCollider>();
    Object& block = scene.create("block");
    block.setTag("RacketRight");
    Object& ball = scene.create("Ball");
    ball.setTag("ball");
    sensor.overlap(block);
    sensor.overlap(ball);
    sensor.overlap(block);
    EXPECT_TRUE(sensor.gameoverB);
}

// A block keeps the controller's and sensor's behaviours between frames; it must follow the handles
// when the sensor is swapped or removed, and when the controller's object is another one.
TEST(GameOverWatch, FollowsTheHandlesAsTheyChange) {
    Scene scene{makeBox2dWorld()};
    Object& controller = scene.create("create");
    auto& ctl = controller.add<create>();
    auto& first = scene.create("GameOverCollider").add<GameOverCollider>();
    auto& second = scene.create("GameOverCollider").add<GameOverCollider>();
    GameOverWatch watch;

    EXPECT_FALSE(watch.over(controller.ref())) << "no sensor yet";
    ctl.GGameOverCollider = first.object().ref();
    EXPECT_FALSE(watch.over(controller.ref()));
    first.gameoverB = true;
    EXPECT_TRUE(watch.over(controller.ref()));

    ctl.GGameOverCollider = second.object().ref();
    EXPECT_FALSE(watch.over(controller.ref())) << "another sensor";
    second.gameoverB = true;
    EXPECT_TRUE(watch.over(controller.ref()));

    second.object().remove();
    scene.flushRemovals();
    EXPECT_FALSE(watch.over(controller.ref())) << "the sensor is gone";

    // A new controller, maybe in the removed one's slot, with a sensor that is up.
    const ObjectRef old = controller.ref();
    controller.remove();
    scene.flushRemovals();
    EXPECT_FALSE(watch.over(old)) << "the controller is gone";
    Object& next = scene.create("create");
    next.add<create>().GGameOverCollider = first.object().ref();
    EXPECT_TRUE(watch.over(next.ref()));
    EXPECT_FALSE(watch.over(nullptr));
}

}  // namespace
}  // namespace salvo
