// The second block kind: random colour, flash on hits, breaking and the slower slide.
#include "board/flashing_block.h"

#include <gtest/gtest.h>

#include <string>

#include "board/controller_fixture.h"
#include "platform/scene.h"

namespace salvo {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr Color kWhite{255, 255, 255, 255};

// This scene is built without a physics world; the tests call contact and overlap themselves.
// Members are initialised in order, so the scene comes first, then the controller that refers to
// it.
struct Hpg3Scene {
    Scene scene;
    test::ControllerFixture ctl{scene};
    const Template* block = scene.addTemplate("hpg3", [this](Object& o) {
        o.setTag("RacketRight");
        o.addSprite();
        o.addBody({});
        Object& label = scene.create("Text", o.ref());
        label.addText();
        o.add<Hpg3>().Text = label.ref();
    });
    Object& tagged(const char* tag) {
        Object& b = scene.create(tag);
        b.setTag(tag);
        return b;
    }
    void frames(int n) {
        for (int k = 0; k < n; ++k) scene.frame(kDt);
    }
    Hpg3Scene() {
        ctl.ctl->LV = 2;
        scene.wakeAll();
    }
};

// Looks up the expected colour and also fails the test if r has no colour.
Color colourOf(int r) {
    Color c{};
    EXPECT_TRUE(Hpg3::colourOf(r, c));
    return c;
}

// Level 2 gives 6 hit points. R is random, so the test checks its range and looks up the matching
// colour instead of naming one. The label shows "6" without decimals although Hp is a float.
TEST(FlashingBlock, StartsWithItsColourFlashesWhiteOnceThenShowsIt) {
    Hpg3Scene s;
    s.ctl.ctl->LV = 2;
    ObjectRef b = s.scene.spawn(s.block, {48, 0, 0});
    s.frames(1);
    Hpg3& h = *b->get<Hpg3>();
    EXPECT_EQ(h.Hp, 6.0f);
    EXPECT_GE(h.R, 1);
    EXPECT_LE(h.R, 3);
    EXPECT_EQ(b->sprite()->tint, kWhite) << "OX starts at 0: one white frame";
    s.frames(1);
    EXPECT_EQ(b->sprite()->tint, colourOf(h.R));
    EXPECT_EQ(b->get<Hpg3>()->Text->text()->text, "6");
}

// The hit points just before a single hit, the tag of what hits, and whether the block must break.
struct HitCase {
    float hp;
    const char* tag;
    bool breaks;
};

class FlashingBlockHits : public ::testing::TestWithParam<HitCase> {};

// A "ball" takes 1 point and a "ballx2" takes 2, and the block breaks when less than 1 is left: 2
// - 2 = 0 breaks, while 3 - 2 = 1 survives.
TEST_P(FlashingBlockHits, BreaksBelowOneAndShowsItsColourWhileShrinking) {
    Hpg3Scene s;
    ObjectRef b = s.scene.spawn(s.block, {44, 0, 0});
    // Lets the white frame at the start pass, so white seen later can come only from the hit.
    s.frames(10);
    Hpg3& h = *b->get<Hpg3>();
    h.Hp = GetParam().hp;
    h.contact(s.tagged(GetParam().tag));
    s.frames(1);
    if (GetParam().breaks) {
        EXPECT_EQ(b->sprite()->tint, colourOf(h.R)) << "the flash is cut short";
        EXPECT_FALSE(b->body()->colliderEnabled);
        s.frames(10);
        EXPECT_FALSE(b);
    } else if (std::string(GetParam().tag) != "ball" && std::string(GetParam().tag) != "ballx2") {
        EXPECT_EQ(h.Hp, GetParam().hp) << "other tags do nothing";
        EXPECT_EQ(b->sprite()->tint, colourOf(h.R));
    } else {
        EXPECT_EQ(b->sprite()->tint, kWhite);
        EXPECT_TRUE(b->body()->colliderEnabled);
        // The flash has ended by six frames after the hit, and the block shows its own colour
        // again.
        s.frames(5);
        EXPECT_EQ(b->sprite()->tint, colourOf(h.R));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashingBlockHits,
                         ::testing::Values(HitCase{2, "ballx2", true}, HitCase{3, "ballx2", false},
                                           HitCase{1, "ball", true}, HitCase{2, "ball", false},
                                           HitCase{2, "RacketRight", false}));

// The sweep moves the target from 44 to 40. Twelve frames at 10 units a second cover 2 units,
// giving 42; one frame is about 0.17 units, so the tolerance of 0.2 allows for a single frame more
// or less.
TEST(FlashingBlock, BreaksAtGameOverAndSlidesAtTenUnitsPerSecond) {
    Hpg3Scene s;
    ObjectRef b = s.scene.spawn(s.block, {44, 0, 0});
    s.frames(10);
    b->get<Hpg3>()->overlap(s.tagged("addY"));
    s.frames(12);  // 0.2 s at 10 units per second
    EXPECT_NEAR(b->position().x, 42, 0.2f);
    // In all 32 frames would cover 5.3 units, more than the 4 to go, so the exact 40 shows that
    // the slide stops at the target.
    s.frames(20);
    EXPECT_EQ(b->position().x, 40);
    s.ctl.gameOver->gameoverB = true;
    s.frames(8);
    EXPECT_FALSE(b);
}

}  // namespace
}  // namespace salvo
