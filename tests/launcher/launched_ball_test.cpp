// The launched ball: launch velocity, stall breaking, hit sound, playing area and recall.
#include "launcher/launched_ball.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "board/traileffect.h"
#include "cosmetics/sound_object.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

// Spawns launched balls from a template and checks their flight, one frame or one contact at a
// time. launched() sets speed and angle between the spawn and a zero-length frame, because that
// start step turns them into the velocity. After that the ball reacts to contact() calls, to its
// position and to Back in the store, where 1 brings it home and 2 removes it. The trail is a child
// object: it is let go when the ball leaves the area or gets home, and removed with the ball when
// Back is 2.
struct BallScene {
    Scene scene{makeBox2dWorld()};
    const Template* sound = nullptr;
    const Template* ball = nullptr;

    BallScene() {
        scene.physics().setGravity({0, 0});
        sound = scene.addTemplate("Bgm", [](Object& o) {
            o.addSound({"hit"});
            o.add<bgm>().DestroyTime = 1;
        });
        // The function reads sound through this when a ball is built, so the fixture must not be
        // copied or moved afterwards.
        ball = scene.addTemplate("ball", [this](Object& o) {
            o.setTag("ball");
            BodyDesc d;
            d.type = BodyType::Dynamic;
            d.gravityScale = 0;
            d.bullet = true;
            ShapeDesc c;
            c.kind = ShapeDesc::Kind::Circle;
            d.shapes.push_back(c);
            o.addBody(d);
            Object& trail = scene.create("trail", o.ref());
            trail.setLocalPosition({-0.5f, 0, 0});
            trail.addTrail();
            trail.add<traileffect>();
            auto& b = o.add<ball2>();
            b.Bgm = sound;
            b.Gtrail_effect = trail.ref();
        });
        scene.wakeAll();
    }
    /// A launched ball that has had its start step, at `at` with `speed` and angle `deg`.
    ObjectRef launched(Vec3 at, float speed = 0, float deg = 0) {
        ObjectRef o = scene.spawn(ball, at);
        o->get<ball2>()->speed = speed;
        o->get<ball2>()->AB.z = deg;
        scene.frame(0);  // start step only: no game time passes
        return o;
    }
    int sounds() const {
        int n = 0;
        for (Object* o : scene.objects()) n += o->name() == "Bgm";
        return n;
    }
};

TEST(LaunchedBall, StartsWithItsLaunchVelocity) {
    BallScene s;
    ObjectRef b = s.launched({0, 0, 0}, 20, 45);
    EXPECT_NEAR(b->body()->velocity().x, 14.1421f, 1e-3);
    EXPECT_NEAR(b->body()->velocity().y, 14.1421f, 1e-3);
}

struct StallCase {
    const char* name;
    bool onX;                   // the values are contact x (else contact heights)
    std::vector<float> values;  // one contact each
    std::vector<bool> turned;   // whether that contact gave a new direction
};

class LaunchedBallStall : public ::testing::TestWithParam<StallCase> {};

TEST_P(LaunchedBallStall, RepeatedContactCoordinateTurnsTheBall) {
    const StallCase& c = GetParam();
    BallScene s;
    ObjectRef b = s.launched({0, 0, 0}, 10, 0);
    Object& wall = s.scene.create("wall");
    for (std::size_t k = 0; k < c.values.size(); ++k) {
        // The other coordinate changes at every contact, so only the tested one can stall.
        const float other = 10 + 1.5f * static_cast<float>(k);
        b->setPosition(c.onX ? Vec3{c.values[k], other, 0} : Vec3{other, c.values[k], 0});
        // Stopping the ball first makes a turn visible: a new direction comes with the launch
        // speed of 10, no turn leaves 0. The direction is random, so only the length is checked.
        b->body()->setVelocity({0, 0});
        b->get<ball2>()->contact(wall);
        const float speed = b->body()->velocity().length();
        EXPECT_NEAR(speed, c.turned[k] ? 10 : 0, 1e-4) << c.name << ", contact " << k;
    }
}

// How soon a height turns the ball depends on the number: 2 does at the first contact, 1 at the
// second, 3.5 at the third. After three contacts at 3.5, one at 0.7 does not clear the memory, so
// the next 3.5 turns the ball at once. Going 4, 6, 4, 6 never does.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchedBallStall,
    ::testing::Values(StallCase{"flat at 3.5, away and back",
                                false,
                                {3.5f, 3.5f, 3.5f, 0.7f, 3.5f, 3.5f},
                                {false, false, true, false, true, true}},
                      StallCase{"first contact at height 2", false, {2}, {true}},
                      StallCase{"height 1 twice", false, {1, 1}, {false, true}},
                      StallCase{"height 1, away, back", false, {1, 5, 1}, {false, false, true}},
                      StallCase{"alternating heights", false, {4, 6, 4, 6}, {false, false, false, false}},
                      StallCase{"first contact at x 2", true, {2}, {true}},
                      StallCase{"straight up and down at x 7", true, {7, 7, 7}, {false, false, true}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(LaunchedBall, StallRecordsTheHeights) {
    BallScene s;
    ObjectRef b = s.launched({0, 0, 0}, 10, 0);
    Object& wall = s.scene.create("wall");
    auto* ball = b->get<ball2>();
    for (float y : {3.5f, 3.5f, 3.5f}) {
        b->setPosition({20, y, 0});
        ball->contact(wall);
    }
    // These hold contact heights; x is 20 throughout and must not show up here.
    EXPECT_EQ(ball->TimeA, 3.5f);
    EXPECT_EQ(ball->TimeB, 3.5f);
    EXPECT_EQ(ball->TimeC, 3.5f);
}

TEST(LaunchedBall, RandomAngleIsAWholeDegreeFromOneTo358) {
    BallScene s;
    ObjectRef b = s.launched({0, 0, 0});
    int lo = 360, hi = -1;
    // With 358 equally likely angles, 5000 draws miss a given one with a chance of about one in a
    // million, so both ends can be expected exactly.
    for (int k = 0; k < 5000; ++k) {
        newRandomDirection(*b, 1);
        Vec2 v = b->body()->velocity();
        float deg = std::atan2(v.y, v.x) * kRadToDeg;
        // atan2 gives -180 to 180, so 358 degrees comes out as -2 and is shifted back.
        if (deg < 0) deg += 360;
        const int whole = static_cast<int>(std::lround(deg));
        ASSERT_NEAR(deg, static_cast<float>(whole), 1e-3);
        lo = std::min(lo, whole);
        hi = std::max(hi, whole);
    }
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 358);
}

struct BoundsCase {
    Vec3 at;
    bool removed;
};

class PlayingArea : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(PlayingArea, BeyondTheBoundsTheBallGoesAndItsTrailStays) {
    BallScene s;
    ObjectRef b = s.launched({0, 0, 0});
    b->setPosition(GetParam().at);
    ObjectRef trail = b->get<ball2>()->Gtrail_effect;
    // Read after the move and before the frame: the trail sits half a unit left of the ball, so
    // with the ball at 65.01 it is at 64.51 and must stay there when it loses its parent.
    const Vec3 trailAt = trail->position();
    s.scene.frame(1.0f / 60);
    EXPECT_EQ(!b, GetParam().removed);
    ASSERT_TRUE(trail);
    EXPECT_EQ(!trail->parent(), GetParam().removed);
    EXPECT_NEAR(trail->position().x, trailAt.x, 1e-4);
    EXPECT_NEAR(trail->position().y, trailAt.y, 1e-4);
}

// The limits are 65 and 37 on either side and belong to the area, so the corner at (-65, -37)
// stays.
INSTANTIATE_TEST_SUITE_P(Bounds, PlayingArea,
                         ::testing::Values(BoundsCase{{65.0f, 0, 0}, false}, BoundsCase{{65.01f, 0, 0}, true},
                                           BoundsCase{{-65.01f, 0, 0}, true}, BoundsCase{{0, 37.01f, 0}, true},
                                           BoundsCase{{0, -37.01f, 0}, true}, BoundsCase{{-65.0f, -37.0f, 0}, false}));

TEST(LaunchedBall, RecallFliesToTheCollectionPointAt150UnitsPerSecond) {
    BallScene s;
    ObjectRef b = s.launched({0, 0, 0});
    s.scene.store().setInt("Back", 1);
    ObjectRef trail = b->get<ball2>()->Gtrail_effect;
    const Vec3 target{-50, -25, 1};
    const float dt = 0.1f;  // 15 units a frame; the target is 55.9 units away
    for (int k = 0; k < 3; ++k) {
        const Vec3 before = b->position();
        s.scene.frame(dt);
        ASSERT_TRUE(b) << "frame " << k;
        // 150 units a second for 0.1 s is 15 units. The next check shows that the step goes
        // straight at the target, as the distance shrinks by the full 15.
        EXPECT_NEAR((b->position() - before).length(), 15, 1e-3);
        EXPECT_NEAR((target - b->position()).length(), (target - before).length() - 15, 1e-3);
        // Both axes are frozen, so the physics step cannot add its own movement to the recall.
        EXPECT_TRUE(b->body()->constraints().freezeX && b->body()->constraints().freezeY);
    }
    // After three frames 45 units are done and 10.9 are left, less than one step, so this frame
    // reaches the target.
    s.scene.frame(dt);
    EXPECT_FALSE(b) << "removed in the frame step in which it arrives";
    ASSERT_TRUE(trail);
    EXPECT_FALSE(trail->parent());
}

TEST(LaunchedBall, RecallTimeFollowsTheTimeScale) {
    BallScene s;
    ObjectRef b = s.launched({0, 0, 0});
    s.scene.store().setInt("Back", 1);
    s.scene.time().timeScale = 3;
    s.scene.frame(0.02f);
    // 0.02 s at scale 3 is 0.06 s of game time, and 150 x 0.06 = 9 units.
    EXPECT_NEAR(b->position().length(), 9, 1e-3);
}

TEST(LaunchedBall, BackTwoRemovesAtOnceWithTheTrail) {
    BallScene s;
    ObjectRef b = s.launched({10, 10, 0}, 5, 0);
    ObjectRef trail = b->get<ball2>()->Gtrail_effect;
    s.scene.store().setInt("Back", 2);
    s.scene.frame(1.0f / 60);
    EXPECT_FALSE(b);
    // Here the trail is not detached first, so it goes with its parent.
    EXPECT_FALSE(trail);
}

struct SoundCase {
    int bgm;
    const char* tag;
    int sounds;
};

class HitSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(HitSound, OnlyOnBlocksWhileTheSwitchIsOn) {
    BallScene s;
    s.scene.store().setInt("Bgm", GetParam().bgm);
    ObjectRef b = s.launched({3, 4, 0});
    Object& other = s.scene.create("other");
    other.setTag(GetParam().tag);
    b->get<ball2>()->contact(other);
    EXPECT_EQ(s.sounds(), GetParam().sounds);
    for (Object* o : s.scene.objects())
        if (o->name() == "Bgm") EXPECT_EQ(o->position(), (Vec3{3, 4, -1}));
    s.scene.frame(1.0f / 60);
    EXPECT_TRUE(b) << "the ball goes on";
}

// Only a stored 1 switches the sound on; 5 is as silent as 0.
INSTANTIATE_TEST_SUITE_P(Switch, HitSound,
                         ::testing::Values(SoundCase{1, "RacketRight", 1}, SoundCase{0, "RacketRight", 0},
                                           SoundCase{5, "RacketRight", 0}, SoundCase{1, "Wall", 0}));

}  // namespace
}  // namespace salvo
