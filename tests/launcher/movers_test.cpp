// The stand-alone movers: Guns' arc shot and MoveRacket's paddle.
#include <gtest/gtest.h>

#include "launcher/arc_shot.h"
#include "launcher/move_racket.h"
#include "platform/scene.h"

namespace salvo {
namespace {

// Sixty frames of 1/60 s make the one second that takes the shot to B at z = 10. The 61st frame
// shows that it does not stop there.
TEST(ArcShot, StraightShotReachesBInOneSecondAndFliesOn) {
    Scene scene;
    Object& a = scene.create("A");
    Object& b = scene.create("B");
    b.setPosition({0, 0, 10});
    Object& shot = scene.create("shot");
    Guns& g = shot.add<Guns>();
    g.pointA = a.ref();
    g.pointB = b.ref();
    scene.wakeAll();
    for (int i = 0; i < 60; ++i) scene.frame(1.0f / 60);
    EXPECT_NEAR(g.time, 1, 1e-6);
    EXPECT_NEAR(shot.position().z, 10, 1e-3);
    EXPECT_EQ(g.currentAngle.x, 0);
    scene.frame(1.0f / 60);
    EXPECT_GT(shot.position().z, 10);
}

// B is 20 away and the shot covers 10 units a second, so it arrives after 120 frames: one before
// the loop and 119 in it. The angle is negative on the climb and positive on the way down.
TEST(ArcShot, ArcPassesNearBAndTiltsAlongThePath) {
    Scene scene;
    Object& a = scene.create("A");
    Object& b = scene.create("B");
    b.setPosition({0, 0, 20});
    Object& shot = scene.create("shot");
    Guns& g = shot.add<Guns>();
    g.pointA = a.ref();
    g.pointB = b.ref();
    g.g = -9.8f;
    scene.wakeAll();
    scene.frame(1.0f / 60);
    EXPECT_LT(g.currentAngle.x, 0) << "climbing: the path's slope with the sign reversed";
    for (int i = 1; i < 120; ++i) scene.frame(1.0f / 60);
    EXPECT_NEAR(shot.position().z, 20, 0.2f);
    EXPECT_NEAR(shot.position().y, 0, 0.3f);
    EXPECT_GT(g.currentAngle.x, 0);
}

TEST(MoveRacket, FollowsTheVerticalAxisAndStopsAtOnce) {
    Scene scene;
    Object& paddle = scene.create("paddle");
    BodyDesc d;
    d.type = BodyType::Dynamic;  // moved by its velocity, so the physics carries the object
    d.gravityScale = 0;
    d.shapes.push_back({});
    paddle.addBody(d).setConstraints({true, false, true});
    paddle.add<MoveRacket>();
    // Set away from 1 so that the check below can see the paddle reset it.
    scene.time().timeScale = 3;
    scene.wakeAll();
    scene.frame(1.0f / 60);
    EXPECT_EQ(scene.time().timeScale, 1) << "the paddle runs the world at normal speed";
    scene.queueInput({InputEvent::Kind::KeyDown, {}, "Up"});
    for (int i = 0; i < 30; ++i) scene.frame(1.0f / 60);
    EXPECT_NEAR(paddle.body()->velocity().y, 30, 1e-4);
    // Thirty frames at 30 units a second give 15. The tolerance covers about two frames of travel,
    // 0.5 each.
    EXPECT_NEAR(paddle.position().y, 15, 1.1f);
    scene.queueInput({InputEvent::Kind::KeyUp, {}, "Up"});
    scene.frame(1.0f / 60);
    // The speed must then be exactly 0, so the paddle may not glide to a stop.
    scene.frame(1.0f / 60);
    EXPECT_EQ(paddle.body()->velocity().y, 0);
}

}  // namespace
}  // namespace salvo
