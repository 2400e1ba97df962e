// The plain ball: tighter playing area, gone on a block or the turning sensor, no recall.
#include "launcher/ball.h"

#include <gtest/gtest.h>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

// Puts one plain ball without gravity or speed at a chosen point and checks what makes it
// disappear. The constructor ends with a frame of zero length, so the ball has started but not
// moved. Tests then call contact() or overlap() with a tagged object, or rely on the position or
// the store alone, and step one frame for a removal to take effect.
struct PlainBallScene {
    Scene scene{makeBox2dWorld()};
    ObjectRef ball;

    explicit PlainBallScene(Vec3 at) {
        scene.physics().setGravity({0, 0});
        Object& o = scene.create("Ball");
        o.setTag("ball");
        BodyDesc d;
        d.type = BodyType::Dynamic;
        d.gravityScale = 0;
        ShapeDesc c;
        c.kind = ShapeDesc::Kind::Circle;
        d.shapes.push_back(c);
        o.addBody(d);
        o.setPosition(at);
        o.add<Ball>();
        ball = o.ref();
        scene.wakeAll();
        scene.frame(0);
    }
    Object& tagged(const char* tag) {
        Object& o = scene.create(tag);
        o.setTag(tag);
        return o;
    }
};

class PlainBallArea : public ::testing::TestWithParam<std::pair<Vec3, bool>> {};

TEST_P(PlainBallArea, RemovedBeyond55And27) {
    PlainBallScene s(GetParam().first);
    s.scene.frame(1.0f / 60);
    EXPECT_EQ(!s.ball, GetParam().second);
}

// The limits themselves still count as inside: 55 stays and 55.01 goes, and -27 stays.
INSTANTIATE_TEST_SUITE_P(Bounds, PlainBallArea,
                         ::testing::Values(std::pair{Vec3{55, 0, 0}, false}, std::pair{Vec3{55.01f, 0, 0}, true},
                                           std::pair{Vec3{0, 27.01f, 0}, true}, std::pair{Vec3{0, -27, 0}, false},
                                           std::pair{Vec3{-60, 0, 0}, true}));

TEST(Ball, BlockRemovesItWhateverTheSwitchAndStillRecordsTheContact) {
    PlainBallScene s({3, 5, 0});
    s.scene.store().setInt("Bgm", 0);
    auto* b = s.ball->get<Ball>();
    b->contact(s.tagged("RacketRight"));
    // TimeA takes the height and TimeAY the x, here 5 and 3 from the ball at (3, 5).
    EXPECT_EQ(b->TimeA, 5);
    EXPECT_EQ(b->TimeAY, 3);
    s.scene.frame(1.0f / 60);
    EXPECT_FALSE(s.ball);
}

TEST(Ball, OtherContactsKeepIt) {
    PlainBallScene s({3, 5, 0});
    s.ball->get<Ball>()->contact(s.tagged("Wall"));
    s.ball->get<Ball>()->overlap(s.tagged("addY"));
    s.scene.frame(1.0f / 60);
    EXPECT_TRUE(s.ball);
}

TEST(Ball, TurningSensorRemovesIt) {
    PlainBallScene s({0, 0, 0});
    s.ball->get<Ball>()->overlap(s.tagged("DESBallfa"));
    s.scene.frame(1.0f / 60);
    EXPECT_FALSE(s.ball);
}

TEST(Ball, IgnoresRecall) {
    PlainBallScene s({4, 4, 0});
    s.scene.store().setInt("Back", 2);
    // A launched ball would be removed with Back at 2; this one must not even move, so its
    // position is compared exactly.
    s.scene.frame(0.1f);
    ASSERT_TRUE(s.ball);
    EXPECT_EQ(s.ball->position(), (Vec3{4, 4, 0}));
}

}  // namespace
}  // namespace salvo
