// The numbered block: hit points by level, tint cycle, hits, breaking, sliding and the sweep record.
#include "board/numbered_block.h"

#include <gtest/gtest.h>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "support/controller_fixture.h"

namespace salvo {
namespace {

constexpr float kDt = 1.0f / 60.0f;
// A tint that none of the expected colours uses. Blocks start with it, so a test can tell a tint
// that was left alone from one that was set.
constexpr Color kMarker{10, 20, 30, 255};

struct BlockScene {
    Scene scene{makeBox2dWorld()};
    test::ControllerFixture ctl{scene};
    const Template* block = nullptr;
    const Template* sweep = nullptr;
    // Read by the template each time a block is spawned, so a test must set it before spawning.
    int colours = 4;

    BlockScene() {
        block = scene.addTemplate("block", [this](Object& o) {
            o.setTag("RacketRight");
            o.addSprite().tint = kMarker;
            BodyDesc d;
            d.type = BodyType::Kinematic;
            d.shapes.push_back({});
            o.addBody(d);
            Object& label = scene.create("Text", o.ref());
            label.addText();
            label.setScale({0.1f, 0.1f, 1});
            HP& hp = o.add<HP>();
            hp.Text = label.ref();
            hp.I顏色數量 = colours;
        });
        scene.wakeAll();
    }

    /// A block rebuilt from the saved board, as the restorer leaves it before its start step.
    ObjectRef restored(Vec3 at, int hp) {
        ObjectRef o = scene.spawn(block, at);
        o->get<HP>()->Save = true;
        // Save keeps these hit points from being replaced by the level's value, and Y equal to the
        // block's x keeps it from sliding.
        o->get<HP>()->Hp = hp;
        o->get<HP>()->Y = at.x;
        return o;
    }
    Object& ballTagged(const char* tag) {
        Object& b = scene.create(tag);
        b.setTag(tag);
        return b;
    }
    std::string label(const ObjectRef& block) { return block->get<HP>()->Text->text()->text; }
    void frames(int n) {
        for (int k = 0; k < n; ++k) scene.frame(kDt);
    }
};

// Pairs of level and expected hit points.
class HitPointsByLevel : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(HitPointsByLevel, NewBlockTakesThemFromTheControllersLevel) {
    BlockScene s;
    s.ctl.ctl->LV = GetParam().first;
    ObjectRef b = s.scene.spawn(s.block, {48, 0, 0});
    s.frames(1);
    EXPECT_EQ(b->get<HP>()->Hp, GetParam().second);
    EXPECT_EQ(s.label(b), std::to_string(GetParam().second));
}

// Up to level 100 a block gets three points per level: 99 gives 297 and 100 gives 300. Above that
// each level adds one, so 101 gives 301 and 150 gives 350. The cases sit on both sides of the
// change.
INSTANTIATE_TEST_SUITE_P(Levels, HitPointsByLevel,
                         ::testing::Values(std::pair{1, 3}, std::pair{99, 297}, std::pair{100, 300},
                                           std::pair{101, 301}, std::pair{150, 350}));

struct TintCase {
    int hp, colours;
    Color tint;
};

class TintTable : public ::testing::TestWithParam<TintCase> {};

// The tint depends on r, the remainder of hp divided by colours, and for r 0 also on the quotient
// q. A remainder outside 0 to 3 leaves the tint as it was.
TEST_P(TintTable, FirstFrameTintsFromTheRemainder) {
    BlockScene s;
    s.colours = GetParam().colours;
    ObjectRef b = s.restored({0, 0, 0}, GetParam().hp);
    s.frames(1);
    EXPECT_EQ(b->sprite()->tint, GetParam().tint);
}

// With r 0 the colour follows whether q is even or odd: 8/4 and 16/8 give q 2 and the yellow tint,
// 4/4 gives q 1 and 3/1 gives q 3, both blue. Hit points 5, 6 and 7 with 4 colours give r 1, 2 and
// 3. In C++ the remainder of -1 by 2 is -1, not 1, so that case matches no entry.
INSTANTIATE_TEST_SUITE_P(Cases, TintTable,
                         ::testing::Values(TintCase{8, 4, {255, 197, 0, 255}},   // r 0, q 2
                                           TintCase{4, 4, {47, 139, 255, 255}},  // r 0, q 1
                                           TintCase{5, 4, {47, 191, 255, 255}}, TintCase{6, 4, {47, 253, 255, 255}},
                                           TintCase{7, 4, {47, 255, 222, 255}}, TintCase{16, 8, {255, 197, 0, 255}},
                                           TintCase{9, 5, kMarker},   // r 4: kept
                                           TintCase{-1, 2, kMarker},  // r -1: kept
                                           TintCase{3, 1, {47, 139, 255, 255}}));

// One point less a double hit is -1. Its remainder by 2 is -1, which has no tint, so the old
// colour stays, and the label keeps the last number shown instead of a negative one.
TEST(NumberedBlock, DoubleHitOnOnePointBreaksKeepingTintAndLabel) {
    BlockScene s;
    s.colours = 2;
    ObjectRef b = s.restored({0, 0, 0}, 1);
    s.frames(1);
    const Color before = b->sprite()->tint;
    EXPECT_EQ(before, (Color{47, 191, 255, 255}));

    b->get<HP>()->contact(s.ballTagged("ballx2"));
    EXPECT_EQ(b->get<HP>()->Hp, -1);
    s.frames(1);
    EXPECT_FALSE(b->body()->colliderEnabled);
    EXPECT_EQ(b->sprite()->tint, before);
    EXPECT_EQ(s.label(b), "1");
    s.frames(8);
    EXPECT_FALSE(b) << "a broken block shrinks away in about 0.1 s";
}

// At first 2 % 3 gives r 2. After the hit, 0 has remainder 0 and quotient 0, so the tint changes
// even though the block is already breaking. The label is not rewritten and still shows 2.
TEST(NumberedBlock, StruckToExactlyZeroShowsTheZeroTintWhileBreaking) {
    BlockScene s;
    s.colours = 3;
    ObjectRef b = s.restored({0, 0, 0}, 2);
    s.frames(1);
    EXPECT_EQ(b->sprite()->tint, (Color{47, 253, 255, 255}));
    b->get<HP>()->contact(s.ballTagged("ballx2"));
    s.frames(1);
    EXPECT_EQ(b->sprite()->tint, (Color{255, 197, 0, 255}));
    EXPECT_EQ(s.label(b), "2");
}

// The plain ball takes one point, 5 to 4. The block's own tag takes none, so blocks touching each
// other do no damage.
TEST(NumberedBlock, OtherTagsDoNoDamage) {
    BlockScene s;
    ObjectRef b = s.restored({0, 0, 0}, 5);
    s.frames(1);
    b->get<HP>()->contact(s.ballTagged("ball"));
    b->get<HP>()->contact(s.ballTagged("RacketRight"));
    EXPECT_EQ(b->get<HP>()->Hp, 4);
}

TEST(NumberedBlock, SweepWhileSlidingInStopsAtFortyAndRecordsThere) {
    BlockScene s;
    s.ctl.ctl->LV = 2;
    ObjectRef b = s.scene.spawn(s.block, {48, -8, 0});
    s.frames(3);
    // Makes sure the block is still sliding in when the sweep arrives; otherwise the test would
    // prove nothing about that case.
    ASSERT_GT(b->position().x, 44);
    Object& sweep = s.ballTagged("addY");
    b->get<HP>()->overlap(sweep);
    // The new target is counted from the old target, 44 - 4, and not from the block's present x,
    // so the block stays on the column grid.
    EXPECT_EQ(b->get<HP>()->Y, 40);
    EXPECT_EQ(b->get<HP>()->NameSave, "X40Y-8");
    // Recorded at once with the current hit points, 6 at level 2, although the block has not yet
    // reached column 40.
    EXPECT_EQ(s.scene.store().getInt("X40Y-8"), 6);
    s.frames(60);
    EXPECT_EQ(b->position().x, 40);
}

// Long frames (a slow machine, the time booster) must not carry a block past its target: from 8 to
// 4 in a frame of 0.34 s it would stand at -2.2, in the game-over sensor, and end the game.
TEST(NumberedBlock, LongFramesStopTheSlideAtTheTarget) {
    // At 30 units a second even the shortest of these frames covers 10.2 units, more than the 4 to
    // travel, so the block must stand exactly at 4 after the first frame and stay there.
    for (const float dt : {0.34f, 1.0f, 3 * 0.34f}) {
        SCOPED_TRACE(dt);
        BlockScene s;
        ObjectRef b = s.restored({8, 0, 0}, 5);
        s.frames(1);
        b->get<HP>()->overlap(s.ballTagged("addY"));
        for (int k = 0; k < 3; ++k) {
            s.scene.frame(dt);
            EXPECT_EQ(b->position().x, 4) << "frame " << k;
        }
    }
}

// A new block at level 50 would get 150 hit points. The restored one keeps its 7 and its column,
// and being restored does not write its cell.
TEST(NumberedBlock, RestoredBlockStandsAtItsCellWhateverTheLevel) {
    BlockScene s;
    s.ctl.ctl->LV = 50;
    ObjectRef b = s.restored({12, 4, 0}, 7);
    for (int k = 0; k < 30; ++k) {
        s.frames(1);
        ASSERT_EQ(b->position().x, 12);
    }
    EXPECT_EQ(b->get<HP>()->Hp, 7);
    EXPECT_FALSE(s.scene.store().hasKey("X12Y4")) << "only a sweep records";
}

// Hit points do not matter here: 300 and 1 break alike. After 6 frames (0.1 s) the block is still
// shrinking, and after 8 (0.13 s) it is gone.
TEST(NumberedBlock, GameOverBreaksEveryBlock) {
    BlockScene s;
    ObjectRef a = s.restored({0, 0, 0}, 300);
    ObjectRef b = s.restored({4, 4, 0}, 1);
    s.frames(1);
    s.ctl.gameOver->gameoverB = true;
    s.frames(6);
    EXPECT_TRUE(a) << "still shrinking";
    s.frames(2);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
}

// The sweep sensor reaches pieces through the physics: a block that is breaking has its collider
// off, so the sweep that follows leaves its cell alone.
TEST(NumberedBlock, BreakingBlockIsNotRecordedBySweep) {
    // Both blocks stand in column 8 and the sensor covers x 6 to 10 over all rows, so the collider
    // alone decides which of them is recorded. The healthy one goes to X4Y0 with its 5 points.
    BlockScene s;
    s.restored({8, 0, 0}, 5);
    ObjectRef dying = s.restored({8, 4, 0}, 1);
    Object& sweep = s.ballTagged("addY");
    BodyDesc d;
    d.type = BodyType::Static;
    ShapeDesc sensor;
    sensor.sensor = true;
    sensor.halfExtents = {2, 30};
    d.shapes.push_back(sensor);
    sweep.addBody(d);
    sweep.setPosition({8, 0, 0});
    // Kept inactive until the second block has been hit and a frame has switched its collider off;
    // an earlier sweep would record both.
    sweep.setActive(false);
    s.frames(1);
    dying->get<HP>()->contact(s.ballTagged("ball"));
    s.frames(1);
    sweep.setActive(true);
    s.frames(2);
    EXPECT_EQ(s.scene.store().getInt("X4Y0"), 5);
    EXPECT_FALSE(s.scene.store().hasKey("X4Y4"));
}

}  // namespace
}  // namespace salvo
