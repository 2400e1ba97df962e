// The lab scene: it runs, its paddle follows the keys, its arc shot flies and flies again, plain
// balls take the launcher's aim and wear the blocks down, and its test panel reaches the services.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/services_setup.h"
#include "board/flashing_block.h"
#include "launcher/arc_shot.h"
#include "launcher/ball.h"
#include "launcher/gun.h"
#include "scene/main_scene_fixture.h"

namespace salvo {
namespace {

using namespace salvo::scenetest;

// Plays the lab scene by key presses and clicks and measures what its objects do over a number of
// frames. Each test opens its own scene on an empty disk, so nothing carries over between them.
// Input is queued and takes effect when frames are run, so each check follows a run long enough
// for the effect to arrive. Objects are looked up by name again where the scene may have replaced
// them.
std::unique_ptr<Scene> openLab() { return openScene(std::make_shared<Disk>(), &buildLabScene); }

// A key stays held from its KeyDown until the KeyUp, however many frames run between them.
void key(Scene& s, InputEvent::Kind kind, const char* name) { s.queueInput({kind, {}, name}); }

// Adds up the hit points of whatever blocks exist at the moment; a broken block that is gone
// simply no longer counts.
float blockHp(Scene& s) {
    float hp = 0;
    for (Object* o : s.objects())
        if (const Hpg3* h = o->get<Hpg3>()) hp += h->Hp;
    return hp;
}

int count(Scene& s, const char* name) { return static_cast<int>(named(s, name).size()); }

TEST(LabScene, SixHundredFramesWithThePaddleOnTheKeysAndTheArcShotFlyingAgain) {
    auto s = openLab();
    Object& paddle = *s->findByName("Racket");
    const Vec3 rest = paddle.position();
    run(*s, 10);

    key(*s, InputEvent::Kind::KeyDown, "W");
    run(*s, 30);
    // Thirty frames are half a second, so 30 units a second make 15; the margin covers the frames
    // in which the motion starts.
    EXPECT_NEAR(paddle.position().y - rest.y, 15, 1.5f) << "30 units a second, up";
    EXPECT_EQ(paddle.position().x, rest.x) << "the paddle only moves up and down";
    key(*s, InputEvent::Kind::KeyUp, "W");
    run(*s, 2);
    EXPECT_EQ(paddle.body()->velocity().y, 0) << "no key, no motion";
    const float top = paddle.position().y;
    key(*s, InputEvent::Kind::KeyDown, "Down");
    run(*s, 20);
    key(*s, InputEvent::Kind::KeyUp, "Down");
    // Twenty frames are a third of a second, so the paddle drops by about 10 from where it had
    // come to rest.
    EXPECT_NEAR(paddle.position().y, top - 10, 1.5f);

    // The arc shot: always one in the air, moving every frame, and launched again from A.
    const Vec3 a = s->findByName("pointA")->position();
    int relaunches = 0;
    ObjectRef shot = named(*s, "ArcShot").at(0)->ref();
    Vec3 last = shot->position();
    // Frames 10 + 30 + 2 + 20 = 62 have already run, so the count goes on from there up to 600.
    for (int f = 62; f < 600; ++f) {
        run(*s, 1);
        ASSERT_EQ(count(*s, "ArcShot"), 1) << "frame " << f;
        Object* now = named(*s, "ArcShot")[0];
        // A relaunch is a new object under the same name, so comparing refs tells it from the old
        // shot.
        if (now->ref() != shot) {
            ++relaunches;
            shot = now->ref();
            EXPECT_LT((now->position() - a).length(), 1.0f) << "a new shot starts at A";
        } else {
            EXPECT_GT((now->position() - last).length(), 0.1f) << "frame " << f;
        }
        last = now->position();
    }
    EXPECT_GE(relaunches, 2);
    EXPECT_EQ(s->time().timeScale, 1) << "the paddle keeps the lab at normal speed";
}

TEST(LabScene, PlainBallsTakeTheLaunchersAimAndWearTheBlocksDown) {
    auto s = openLab();
    run(*s, 5);
    const float hpBefore = blockHp(*s);
    // Five blocks of each value give 5 x (3 + 6 + 9) = 90.
    ASSERT_EQ(hpBefore, 3 * 15 * 2) << "fifteen blocks of 3, 6 and 9";

    // Down and up arrive before the same frame, and the short press must still fire exactly one
    // ball.
    key(*s, InputEvent::Kind::KeyDown, "T");
    key(*s, InputEvent::Kind::KeyUp, "T");
    run(*s, 2);
    ASSERT_EQ(count(*s, "Ball"), 1);
    const Object& ball = *named(*s, "Ball")[0];
    const Object& gun = *s->findByName("Gun");
    const Vec2 v = ball.body()->velocity();
    // The velocity is turned into degrees to match the launcher's rotation, with two degrees
    // allowed.
    EXPECT_NEAR(std::atan2(v.y, v.x) * 180 / 3.14159265f, gun.rotation().z, 2.0f);
    EXPECT_NEAR(v.length(), gun.get<Gun>()->force, 2.0f);

    key(*s, InputEvent::Kind::KeyDown, "Y");  // a stream of balls
    run(*s, 180);
    key(*s, InputEvent::Kind::KeyUp, "Y");
    // The stream has stopped; these frames give the balls still in the air time to arrive.
    run(*s, 120);
    EXPECT_LT(blockHp(*s), hpBefore - 5) << "the stream reaches the blocks";
    for (Object* b : named(*s, "Ball")) EXPECT_EQ(b->get<Ball>()->speed, gun.get<Gun>()->force);
}

TEST(LabScene, TurningTheLauncherTakesTheBallsNearIt) {
    auto s = openLab();
    run(*s, 5);
    // The ball is fired just before the turn starts, so it is still close to the launcher when the
    // sensor comes on.
    key(*s, InputEvent::Kind::KeyDown, "T");
    key(*s, InputEvent::Kind::KeyUp, "T");
    key(*s, InputEvent::Kind::KeyDown, "A");
    run(*s, 2);  // the launcher sees its own turn at its next frame step
    EXPECT_TRUE(s->findByName("DESBallfa")->activeSelf());
    run(*s, 3);
    EXPECT_EQ(count(*s, "Ball"), 0) << "the fresh ball met the turning sensor";
    key(*s, InputEvent::Kind::KeyUp, "A");
    run(*s, 2);
    EXPECT_FALSE(s->findByName("DESBallfa")->activeSelf());
}

TEST(LabScene, BrokenBlocksComeBack) {
    auto s = openLab();
    run(*s, 5);
    // Takes the hit points away directly, so the test does not depend on balls reaching every
    // block.
    for (Object* o : s->objects())
        if (Hpg3* h = o->get<Hpg3>()) h->Hp = 0;
    ASSERT_TRUE(runUntil(*s, 60, [&] { return count(*s, "Hpg3") == 0; }));
    // The blocks must be gone before this wait, or a count of fifteen would prove nothing about
    // their return.
    ASSERT_TRUE(runUntil(*s, 180, [&] { return count(*s, "Hpg3") == 15; }));
    run(*s, 2);
    EXPECT_EQ(blockHp(*s), 3 * 15 * 2);
}

TEST(LabScene, TestPanelSignsInAndDrivesTheLeaderboardPanel) {
    auto s = openLab();
    // Held in a local so that the services last as long as the test drives the panel.
    auto services = installOfflineServices(*s, ":memory:", true);
    run(*s, 2);
    bool adButtons = false;
    for (const DebugUi::Drawn& d : s->debugUi().drawn()) adButtons |= d.label == "Request Banner";
    EXPECT_TRUE(adButtons) << "the ad debug panel draws its buttons";

    // The panel starts hidden, so the click on LabTests is what makes its controls reachable.
    EXPECT_FALSE(shown(*s, "m_loadScores"));
    click(*s, "LabTests");
    run(*s, 1);
    ASSERT_TRUE(reachable(*s, "m_connect"));
    click(*s, "m_connect");
    run(*s, 4);
    EXPECT_EQ(s->findByName("m_userName")->text()->text, "Player");

    click(*s, "m_loadScores");
    run(*s, 3);
    EXPECT_EQ(requestCount(*s, "loadTopScores"), 1);
    EXPECT_TRUE(s->log().contains("Loaded scores Count: "));
    const std::string shownLog = s->findByName("LabLog")->text()->text;
    // Compares with the newest log entry, so a panel that stopped updating would be caught.
    EXPECT_NE(shownLog.find(s->log().entries().back().text), std::string::npos) << "the panel shows the log";

    click(*s, "m_nativeUI");
    run(*s, 3);
    EXPECT_TRUE(reachable(*s, "LeaderboardClose"));
}

}  // namespace
}  // namespace salvo
