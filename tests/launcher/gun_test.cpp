// The launcher: volleys, the level counters, force clamping, the angle watch, defaults, skins,
// keyboard shots and the preview readout.
#include "launcher/gun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "launcher/launched_ball.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

// Runs the launcher in a Box2D scene without a controller, so each test sets Balls, NexLv, NexLvfa
// and force itself and steps frames to see the effect. Balls is the number still to be fired; when
// it reaches 0, NexLv catches up with NexLvfa in the launcher's own step. Skin and size come from
// the scene's store, so tests that change them write the store before the first frame. Launched
// balls are found by searching the scene's objects.
struct GunScene {
    Scene scene{makeBox2dWorld()};
    std::vector<const Template*> skins;
    Object& gunObject = scene.create("gun");
    Object& muzzle = scene.create("launchPoint", gunObject.ref());
    Object& turning = scene.create("DESBallfa");
    Gun* gun = nullptr;

    GunScene() {
        // Each template keeps its own copy of pic, because its function can run after the loop has
        // ended.
        for (const char* pic : {"ball0", "ball1"})
            skins.push_back(scene.addTemplate(pic, [pic](Object& o) {
                o.setTag("ball");
                o.addSprite({pic});
                o.add<ball2>();
            }));
        gunObject.addSprite({"launcher0"});
        // One unit along the launcher's x axis, so a launched ball's position shows both the turn
        // and the scale.
        muzzle.setLocalPosition({1, 0, 0});
        gun = &gunObject.add<Gun>();
        gun->Ball = skins;
        gun->BallSprite = {"launcher0", "launcher1"};
        gun->launchPoint = muzzle.ref();
        gun->DESBallfa = turning.ref();
        // Lies within the clamp's range of 1 to 100, so it stays as set unless a test or key
        // changes it.
        gun->force = 10;
        // Comes last, after the skins and object handles have been filled in.
        scene.wakeAll();
    }
    std::vector<Object*> balls() const {
        std::vector<Object*> out;
        for (Object* o : scene.objects())
            if (o->name() == "Ball") out.push_back(o);
        return out;
    }
    void removeBalls() {
        for (Object* b : balls()) b->remove();
    }
};

struct VolleyCase {
    int balls;
    // Length of a frame in unscaled time; the launcher's game time per frame is dt times
    // timeScale.
    float dt;
    float timeScale;
};

class GunVolley : public ::testing::TestWithParam<VolleyCase> {};

TEST_P(GunVolley, LaunchesEachBallOnceAtItsTime) {
    const VolleyCase c = GetParam();
    GunScene s;
    s.scene.time().timeScale = c.timeScale;
    s.gun->Balls = c.balls;
    std::vector<double> launchedAt;  // unscaled time of each launch
    // At 1/60 s, 200 frames last over 3 s, far longer than any of these volleys, so a ball too
    // many would show as well.
    for (int k = 0; k < 200; ++k) {
        std::size_t before = s.balls().size();
        s.scene.frame(c.dt);
        std::size_t now = s.balls().size();
        // The difference is unsigned: a ball that vanished would wrap round to a huge number and
        // fail here too.
        ASSERT_LE(now - before, 1u) << "at most one ball per frame step";
        if (now > before) launchedAt.push_back(s.scene.time().unscaledTime);
    }
    ASSERT_EQ(static_cast<int>(launchedAt.size()), c.balls);
    // At 1/60 s and triple speed this is 0.05, below the 0.1 spacing; at 0.25 s it is above it.
    const float gameStep = c.dt * c.timeScale;
    for (std::size_t k = 1; k < launchedAt.size(); ++k) {
        const double gap = launchedAt[k] - launchedAt[k - 1];
        // A long frame does not make up for missed launches: a step of 0.25 still fires a single
        // ball.
        if (gameStep >= 0.1f) {
            EXPECT_NEAR(gap, c.dt, 1e-5) << "one per frame when frames are long";
        } else {
            // A launch can happen only in a frame step, so a gap in game time is 0.1 plus at most
            // one step: from 0.1 to 0.15 at triple speed.
            EXPECT_GE(gap * c.timeScale, 0.1 - 1e-5);
            EXPECT_LE(gap * c.timeScale, 0.1 + gameStep + 1e-5);
        }
    }
    EXPECT_EQ(s.gun->Balls, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, GunVolley,
                         ::testing::Values(VolleyCase{5, 1.0f / 60, 1}, VolleyCase{4, 0.25f, 1},
                                           VolleyCase{6, 1.0f / 60, 3}, VolleyCase{1, 1.0f / 60, 1}));

TEST(Gun, NexLvRisesInTheFrameStepOfTheLastLaunch) {
    GunScene s;
    s.gun->NexLv = 4;
    // One ahead of NexLv, as after the release that starts a volley.
    s.gun->NexLvfa = 5;
    s.gun->Balls = 3;
    for (int k = 0; k < 40 && s.gun->Balls > 0; ++k) {
        s.scene.frame(0.05f);
        // Checked after each frame, so a rise one frame early or late fails.
        EXPECT_EQ(s.gun->NexLv, s.gun->Balls > 0 ? 4 : 5) << "frame " << k;
        EXPECT_EQ(s.gunObject.sprite()->tint.a, s.gun->Balls > 0 ? 255 : 0) << "visible while firing";
    }
    EXPECT_EQ(s.balls().size(), 3u);
}

TEST(Gun, VolleyCutShortRaisesNexLvAtTheNextFrameStep) {
    GunScene s;
    s.gun->NexLv = 1;
    s.gun->NexLvfa = 2;
    s.gun->Balls = 5;
    s.scene.frame(0.05f);
    s.gun->Balls = 0;  // the controller's board clearing
    // Clearing Balls changes nothing by itself; the launcher has to run a step to notice it.
    EXPECT_EQ(s.gun->NexLv, 1);
    s.scene.frame(0.05f);
    EXPECT_EQ(s.gun->NexLv, 2);
}

// An attack volley's balls ("ballx2") keep it hidden as any other volley's do.
TEST(Gun, ReappearsOnlyWhenNoBallIsLeft) {
    for (const char* tag : {"ball", "ballx2"}) {
        GunScene s;
        Object& inPlay = s.scene.create("inPlay");
        inPlay.setTag(tag);
        s.scene.frame(0.05f);
        EXPECT_EQ(s.gunObject.sprite()->tint.a, 0) << tag;
        inPlay.remove();
        s.scene.frame(0.05f);
        // Removal is deferred, so the launcher gets a second frame in which to find no ball left.
        s.scene.frame(0.05f);
        EXPECT_EQ(s.gunObject.sprite()->tint, (Color{255, 255, 255, 255})) << tag;
    }
}

// Each pair holds the force set before the frame and the force expected after it.
class ForceClamp : public ::testing::TestWithParam<std::pair<float, float>> {};

TEST_P(ForceClamp, AtTheStartOfTheFrameStep) {
    GunScene s;
    s.gun->force = GetParam().first;
    s.scene.frame(0.05f);
    EXPECT_EQ(s.gun->force, GetParam().second);
}

// Values below 1, negative ones included, become 1 and values above 100 become 100; the upper
// limit itself is kept.
INSTANTIATE_TEST_SUITE_P(Values, ForceClamp,
                         ::testing::Values(std::pair{0.0f, 1.0f}, std::pair{250.0f, 100.0f}, std::pair{-3.0f, 1.0f},
                                           std::pair{37.5f, 37.5f}, std::pair{100.0f, 100.0f}));

TEST(Gun, TurningSensorShowsOnlyInFramesWhereTheAngleChanged) {
    GunScene s;
    // The sensor shows in the frame of each change, 0 to 10, 10 to 20 and 20 to 20.5, and hides in
    // the next frame with the same angle. Half a degree is enough.
    const std::vector<float> angles{0, 0, 10, 10, 20, 20.5f, 20.5f};
    const std::vector<bool> shown{false, false, true, false, true, true, false};
    for (std::size_t k = 0; k < angles.size(); ++k) {
        s.gunObject.setRotation({0, 0, angles[k]});
        s.scene.frame(0.05f);
        EXPECT_EQ(s.turning.activeSelf(), shown[k]) << "frame " << k;
    }
}

TEST(Gun, WritesMissingDefaultsAndKeepsPresentOnes) {
    GunScene fresh;
    fresh.scene.frame(0.05f);
    EXPECT_EQ(fresh.scene.store().getReal("Size"), 0.25f);
    EXPECT_EQ(fresh.scene.store().getReal("Timeup"), 3.0f);
    // Checked first, because a value of 0 alone would not prove that the key was written.
    ASSERT_TRUE(fresh.scene.store().hasKey("SpriteS"));
    EXPECT_EQ(fresh.scene.store().getInt("SpriteS"), 0);

    GunScene used;
    used.scene.store().setReal("Size", 0.1f);
    used.scene.store().setInt("SpriteS", 1);
    used.scene.frame(0.05f);
    EXPECT_EQ(used.scene.store().getReal("Size"), 0.1f);
    EXPECT_EQ(used.gunObject.sprite()->picture, "launcher1");
    // The launcher is drawn at 1.5 x 0.1 = 0.15 in x and y, with z left at 1.
    EXPECT_EQ(used.gunObject.scale(), (Vec3{1.5f * 0.1f, 1.5f * 0.1f, 1}));
}

TEST(Gun, LaunchGivesTheBallItsPlaceAngleSpeedAndSize) {
    GunScene s;
    s.scene.store().setReal("Size", 0.2f);
    s.scene.store().setInt("SpriteS", 1);
    s.gunObject.setRotation({0, 0, -30});
    s.gun->force = 20;
    s.gun->Balls = 1;
    s.scene.frame(0.05f);
    auto balls = s.balls();
    ASSERT_EQ(balls.size(), 1u);
    Object& b = *balls[0];
    EXPECT_EQ(b.sprite()->picture, "ball1");
    // The muzzle is one unit along the launcher, which is drawn at 1.5 x Size.
    EXPECT_NEAR(b.position().x, 0.3f * std::cos(radians(-30)), 1e-5);
    EXPECT_NEAR(b.position().y, 0.3f * std::sin(radians(-30)), 1e-5);
    EXPECT_EQ(b.scale(), (Vec3{1.5f * 0.2f, 1.5f * 0.2f, 1}));
    // The launcher's -30 degrees are read back as 330, the same direction.
    EXPECT_FLOAT_EQ(b.get<ball2>()->AB.z, 330);
    EXPECT_EQ(b.get<ball2>()->speed, 20);
}

TEST(Gun, UnknownSkinFallsBackToTheFirstAndIsLoggedOnce) {
    GunScene s;
    // Only skins 0 and 1 exist in this scene.
    s.scene.store().setInt("SpriteS", 7);
    s.gun->Balls = 3;
    // Ten frames of 0.05 s leave time for all three balls and give a repeated log line several
    // chances to appear.
    for (int k = 0; k < 10; ++k) s.scene.frame(0.05f);
    auto balls = s.balls();
    ASSERT_EQ(balls.size(), 3u);
    for (Object* b : balls) EXPECT_EQ(b->sprite()->picture, "ball0");
    EXPECT_EQ(s.gunObject.sprite()->picture, "launcher0");
    EXPECT_EQ(s.scene.store().getInt("SpriteS"), 7) << "the player's choice is not rewritten";
    int lines = 0;
    // Each matching line adds 1, as the comparison's bool is converted to an int.
    for (const auto& l : s.scene.log().lines(LogChannel::General)) lines += l.find("skin 7") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST(Gun, HeldYFiresOneBallPerFrameOutsideAnyVolley) {
    GunScene s;
    s.gun->NexLv = 3;
    s.gun->NexLvfa = 3;
    // A marker value: it must come out unchanged, since keyboard shots do not use the volley's
    // timer.
    s.gun->ttime = 0.05f;
    s.scene.queueInput({InputEvent::Kind::KeyDown, {}, "Y"});
    // No key release is queued, so Y stays held. Four frames give four balls, although 0.05 s is
    // shorter than a volley's 0.1 s spacing.
    for (int k = 0; k < 4; ++k) s.scene.frame(0.05f);
    EXPECT_EQ(s.balls().size(), 4u);
    EXPECT_EQ(s.gun->Balls, 0);
    EXPECT_EQ(s.gun->ttime, 0.05f);
    EXPECT_EQ(s.gun->NexLv, 3);
    EXPECT_EQ(s.gun->NexLvfa, 3);
}

TEST(Gun, KeysTurnAndChangeForce) {
    GunScene s;
    s.gun->moveSpeed = 2;
    s.scene.queueInput({InputEvent::Kind::KeyDown, {}, "Left"});
    s.scene.queueInput({InputEvent::Kind::KeyDown, {}, "W"});
    s.scene.frame(0.05f);
    s.scene.frame(0.05f);
    // Both keys act once per frame by moveSpeed, regardless of the frame's length: 2 + 2 = 4
    // degrees, and a force of 10 + 2 + 2 = 14.
    EXPECT_EQ(s.gunObject.rotation().z, 4);
    EXPECT_EQ(s.gun->force, 14);
}

TEST(Gun, PreviewNamesTheBodyItMeets) {
    GunScene s;
    // Without gravity the predicted path is a straight line along x and meets the wall.
    s.scene.physics().setGravity({0, 0});
    Object& wall = s.scene.create("WallRight");
    BodyDesc d;
    d.shapes.push_back({});
    wall.addBody(d);
    wall.setPosition({8, 0, 0});
    Object& info = s.scene.create("info");
    info.addText();
    s.gun->infoText = info.ref();
    s.scene.frame(0.05f);
    s.scene.frame(0.05f);
    ASSERT_NE(s.gun->tp, nullptr);
    EXPECT_EQ(s.gun->tp->maxSteps, 300);
    EXPECT_EQ(info.text()->text, "Hit Object: WallRight");
    // The path ends at the wall's near face, half a unit before its centre at 8.
    EXPECT_NEAR(s.gun->tp->points.back().x, 7.5f, 0.05f);
}

}  // namespace
}  // namespace salvo
