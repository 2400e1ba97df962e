// The game-over sensor: only blocks set the flag, and nothing here clears it.
#include "flow/game_over_collider.h"

#include <gtest/gtest.h>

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
                                           Entering{"ballx2", false}, Entering{"addY", false},
                                           Entering{"", false}, Entering{"racketright", false}));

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

}  // namespace
}  // namespace salvo
