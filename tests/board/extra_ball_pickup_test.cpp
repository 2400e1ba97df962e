// The extra-ball pickup: collection, the sweep record, game over and the restored pickup.
#include "board/extra_ball_pickup.h"

#include <gtest/gtest.h>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "support/controller_fixture.h"

namespace salvo {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// The scene must be declared before the controller fixture, which takes a reference to it and
// creates objects in it while being constructed.
struct PickupScene {
    Scene scene{makeBox2dWorld()};
    test::ControllerFixture ctl{scene};
    const Template* effect = nullptr;
    const Template* pickup = nullptr;

    PickupScene() {
        effect = scene.addTemplate("Bgm", [](Object& o) { o.addSound({"pickup"}); });
        // The lambda captures this and reads effect at each spawn, so effect has to be set before
        // the first pickup is spawned.
        pickup = scene.addTemplate("add", [this](Object& o) {
            BodyDesc d;
            d.type = BodyType::Kinematic;
            ShapeDesc sensor;
            sensor.sensor = true;
            d.shapes.push_back(sensor);
            o.addBody(d);
            auto& p = o.add<RacketRightadd>();
            p.Rz = 45;
            p.Bgm = effect;
        });
        scene.wakeAll();
        // The quiet controller's steps do nothing, so this count of 10 changes only when a pickup
        // adds to it.
        ctl.ctl->Balls = 10;
    }
    // The object has a tag but no body. Tests pass it straight to overlap or contact, which
    // decides the exact moment of a hit without relying on the physics.
    Object& tagged(const char* tag) {
        Object& b = scene.create(tag);
        b.setTag(tag);
        return b;
    }
    int effects() const {
        int n = 0;
        for (Object* o : scene.objects()) n += o->name() == "Bgm";
        return n;
    }
    void frames(int n) {
        for (int k = 0; k < n; ++k) scene.frame(kDt);
    }
};

// Being eaten does not block a second ball in the same step: both count, 10 to 12, and both spawn
// an effect. The collider goes off in the next frame.
TEST(ExtraBallPickup, TwoBallsInOneStepAddTwo) {
    PickupScene s;
    ObjectRef p = s.scene.spawn(s.pickup, {20, 8, 0});
    s.frames(1);
    auto* add = p->get<RacketRightadd>();
    add->overlap(s.tagged("ball"));
    add->overlap(s.tagged("ballx2"));
    EXPECT_EQ(s.ctl.ctl->Balls, 12);
    EXPECT_EQ(s.effects(), 2);
    EXPECT_TRUE(add->eat);
    s.frames(1);
    EXPECT_FALSE(p->body()->colliderEnabled);
    // With the frame before, this makes 9 frames or 0.15 s, past the 0.125 s. The raw pointer add
    // is dead from here on, so the check uses the ObjectRef.
    s.frames(8);
    EXPECT_FALSE(p) << "the vanish takes 0.125 s";
}

// The contact path counts the ball, 10 to 11, but spawns no effect. Contact with the sweep's tag
// adds nothing.
TEST(ExtraBallPickup, SolidContactCollectsWithoutEffect) {
    PickupScene s;
    ObjectRef p = s.scene.spawn(s.pickup, {20, 8, 0});
    s.frames(1);
    p->get<RacketRightadd>()->contact(s.tagged("ball"));
    p->get<RacketRightadd>()->contact(s.tagged("addY"));
    EXPECT_EQ(s.ctl.ctl->Balls, 11);
    EXPECT_EQ(s.effects(), 0);
}

// The effect takes the pickup's current x and y but a z of -1, and it does not inherit the
// pickup's 45 degree rotation.
TEST(ExtraBallPickup, EffectSpawnsOneTowardTheViewer) {
    PickupScene s;
    ObjectRef p = s.scene.spawn(s.pickup, {20, 8, 0});
    s.frames(1);
    p->get<RacketRightadd>()->overlap(s.tagged("ball"));
    for (Object* o : s.scene.objects())
        if (o->name() == "Bgm") {
            EXPECT_EQ(o->position(), (Vec3{p->position().x, 8, -1}));
            EXPECT_EQ(o->rotation(), (Vec3{0, 0, 0}));
        }
}

// The start step sets the target column to 44, and the sweep moves it 4 further left to 40. The
// record is made at once under the new column, while the pickup is still on its way. The value -1
// is what the restorer reads back as a pickup.
TEST(ExtraBallPickup, SweepMovesTargetAndRecordsMinusOne) {
    PickupScene s;
    ObjectRef p = s.scene.spawn(s.pickup, {48, -20, 0});
    s.frames(1);
    EXPECT_EQ(p->rotation(), (Vec3{0, 0, 45}));
    auto* add = p->get<RacketRightadd>();
    EXPECT_EQ(add->Y, 44);
    add->overlap(s.tagged("addY"));
    EXPECT_EQ(add->NameSave, "X40Y-20");
    EXPECT_EQ(s.scene.store().getInt("X40Y-20"), -1);
    s.frames(60);
    // Exact equality holds because the slide ends on the target itself rather than near it.
    EXPECT_EQ(p->position().x, 40);
    EXPECT_EQ(p->scale(), (Vec3{0.25f, 0.25f, 1}));
}

// No frame, however long, may carry the pickup beyond 44. During the slide it may still be to the
// right of it, so the loop checks a lower limit and the exact position is checked at the end.
TEST(ExtraBallPickup, LongFramesStopTheSlideAtTheTarget) {
    for (const float dt : {0.34f, 1.0f}) {
        SCOPED_TRACE(dt);
        PickupScene s;
        ObjectRef p = s.scene.spawn(s.pickup, {48, 0, 0});
        for (int k = 0; k < 3; ++k) {
            s.scene.frame(dt);
            EXPECT_GE(p->position().x, 44) << "frame " << k;
        }
        EXPECT_EQ(p->position().x, 44);
    }
}

// Game over uses the same vanishing as a collected pickup, with eat set and the collider off, but
// leaves the ball count at 10.
TEST(ExtraBallPickup, GameOverVanishesAndAddsNothing) {
    PickupScene s;
    ObjectRef p = s.scene.spawn(s.pickup, {20, 8, 0});
    s.frames(1);
    s.ctl.gameOver->gameoverB = true;
    s.frames(1);
    EXPECT_TRUE(p->get<RacketRightadd>()->eat);
    EXPECT_FALSE(p->body()->colliderEnabled);
    s.frames(9);
    EXPECT_FALSE(p);
    EXPECT_EQ(s.ctl.ctl->Balls, 10);
}

TEST(ExtraBallPickup, RestoredPickupDoesNotSlide) {
    PickupScene s;
    ObjectRef p = s.scene.spawn(s.pickup, {12, 0, 0});
    // Save and Y are set between the spawn and the first frame, so they are in place when the
    // pickup's start step runs.
    p->get<RacketRightadd>()->Save = true;
    p->get<RacketRightadd>()->Y = 12;
    for (int k = 0; k < 20; ++k) {
        s.frames(1);
        ASSERT_EQ(p->position().x, 12);
    }
}

// The sweep that pushes a pickup past the last saved column: on screen and in the saved board alike
// it is gone, and no ball collects it on its way out.
struct PastEdge {
    const char* name;
    float at;       // where the pickup rests when the sweep reaches it
    bool restored;  // rebuilt by the restorer rather than spawned by a column
    bool kept;      // still on the board (and in its new cell) afterwards
};

class ExtraBallPickupPastTheLastColumn : public ::testing::TestWithParam<PastEdge> {};

// From column 4 the sweep leads to column 0, which is still saved, so the ball counts. From column
// 0 it leads to -4, off the board, so the ball that follows adds nothing. The third case already
// rests at -4 and has to go without a sweep.
TEST_P(ExtraBallPickupPastTheLastColumn, LeavesTheBoardOnScreenAndInTheSavedGame) {
    const PastEdge& c = GetParam();
    PickupScene s;
    ObjectRef p = s.scene.spawn(s.pickup, {c.at, 8, 0});
    auto* add = p->get<RacketRightadd>();
    // Set in all three cases, so the pickup rests at its column and does not slide in first.
    add->Save = true;
    add->Y = c.at;
    s.frames(1);
    if (!c.restored) {
        // The sweep comes before the ball, so the ball meets a pickup that is already moving to
        // its new column.
        add->overlap(s.tagged("addY"));
        add->overlap(s.tagged("ball"));
    }
    s.frames(20);
    // The cell where the pickup would be recorded: X0Y8 from column 4, and X-4Y8 from column 0 or
    // when restored at -4.
    const std::string cell = "X" + std::to_string(static_cast<int>(c.at) - (c.restored ? 0 : 4)) + "Y8";
    if (c.kept) {
        EXPECT_EQ(s.scene.store().getInt(cell), -1);
        EXPECT_EQ(s.ctl.ctl->Balls, 11) << "collected on the board";
    } else {
        EXPECT_FALSE(p) << "a pickup no sweep reaches and no saved board keeps must not stay on screen";
        // An absent key and a stored 0 both count as an empty cell.
        EXPECT_FALSE(s.scene.store().hasKey(cell) && s.scene.store().getInt(cell) != 0) << cell;
        EXPECT_EQ(s.ctl.ctl->Balls, 10);
    }
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Columns, ExtraBallPickupPastTheLastColumn,
                         ::testing::Values(PastEdge{"FromTheSecondColumn", 4, false, true},
                                           PastEdge{"FromTheLastColumn", 0, false, false},
                                           PastEdge{"RestoredPastIt", -4, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvo
