// How the main scene shows what the rules decide: badges, hints, warnings and the game over's hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "flow/create.h"
#include "launcher/gun.h"
#include "platform/scene.h"
#include "scene/hud_boosters.h"
#include "scene/hud_hint.h"
#include "scene/main_scene_fixture.h"

namespace salvo {
namespace {

using namespace salvo::scenetest;

create& controller(Scene& s) { return *s.findWithTag("create")->get<create>(); }

std::string textOf(Scene& s, const char* name) {
    const Object* o = s.findByName(name).get();
    return o && o->text() ? o->text()->text : "<none>";
}

bool activeNamed(Scene& s, const char* name) {
    const Object* o = s.findByName(name).get();
    return o && o->activeInHierarchy();
}

/// A new game on a fresh store, its first column in place.
std::unique_ptr<Scene> newGame() {
    auto s = openMainScene(std::make_shared<Disk>());
    EXPECT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); }));
    click(*s, "Play4L");
    run(*s, 2);
    return s;
}

TEST(BoosterLook, ShowsEachBoosterOnCoolingOrAvailable) {
    auto s = newGame();
    create& c = controller(*s);
    run(*s, 1);
    EXPECT_FALSE(activeNamed(*s, "atkx2Status")) << "an available booster shows no badge";
    EXPECT_FALSE(activeNamed(*s, "atkx2Lit"));

    // Taken: lit and "ON", although its countdown label already counts.
    c.Batkx2 = true;
    c.Batkx2CD = c.LV + 9;
    c.timeSpeed = 3;
    run(*s, 1);
    EXPECT_TRUE(activeNamed(*s, "atkx2Lit"));
    EXPECT_EQ(textOf(*s, "atkx2Status"), "ON");
    EXPECT_EQ(textOf(*s, "Tatkx2"), "9") << "the controller's label is untouched";
    EXPECT_EQ(textOf(*s, "Timex3Status"), "ON");
    EXPECT_FALSE(activeNamed(*s, "sx2Status"));

    // After the level advance: cooling down, with the levels to go.
    c.Batkx2 = false;
    c.timeSpeed = 1;
    run(*s, 1);
    EXPECT_FALSE(activeNamed(*s, "atkx2Lit"));
    EXPECT_EQ(textOf(*s, "atkx2Status"), "9 levels");
    EXPECT_FALSE(activeNamed(*s, "Timex3Status"));
    c.Batkx2CD = c.LV + 1;
    run(*s, 1);
    EXPECT_EQ(textOf(*s, "atkx2Status"), "1 level");
    c.Batkx2CD = c.LV;
    run(*s, 1);
    EXPECT_FALSE(activeNamed(*s, "atkx2Status"));
}

TEST(BoosterLook, TintsTheBallsOfAnAttackVolleyOnly) {
    auto s = newGame();
    create& c = controller(*s);
    Gun& gun = *s->findByName("Gun")->get<Gun>();
    auto volley = [&] {
        gun.Balls = 2;
        ++gun.NexLvfa;
        return runUntil(*s, 60, [&] { return static_cast<bool>(s->findWithTag("ball")); });
    };
    ASSERT_TRUE(runUntil(*s, 300, [&] { return shown(*s, "Button1") && c.YI == 0; }));
    c.Batkx2 = true;
    ASSERT_TRUE(volley());
    run(*s, 2);
    EXPECT_EQ(s->findWithTag("ball")->sprite()->tint, kAttackBallTint);

    ASSERT_TRUE(runUntil(*s, 1200, [&] { return !c.Batkx2 && shown(*s, "Button1") && c.YI == 0; }));
    ASSERT_TRUE(volley());
    run(*s, 2);
    EXPECT_EQ(s->findWithTag("ball")->sprite()->tint, (Color{255, 255, 255, 255}));
}

/// Starts a volley of `balls` as a long release of the aim pad does, and waits for its end.
bool playVolley(Scene& s, int balls = 1) {
    create& c = controller(s);
    Gun& gun = *s.findByName("Gun")->get<Gun>();
    if (!runUntil(s, 600, [&] { return shown(s, "Button1") && c.YI == 0; })) return false;
    gun.Balls = balls;
    ++gun.NexLvfa;
    const int level = c.LV;
    return runUntil(s, 3000, [&] { return c.LV > level; });
}

TEST(AimHint, StaysForTheFirstVolleysThenFadesOutUnderTheRows) {
    auto s = newGame();
    Object& hint = *s->findByName("AimHint");
    // Where no block goes: between the bottom row and the floor, clear of the game-over line.
    const Vec2 at = s->canvasPosition(hint);
    EXPECT_LT(at.y + hint.text()->size, s->camera().worldToCanvas({0, -22}).y);
    EXPECT_GT(at.y, s->camera().worldToCanvas({0, -32}).y);
    EXPECT_GT(at.x - 220, s->camera().worldToCanvas({-3, 0}).x);

    for (int volley = 0; volley < AimHint::kFullVolleys; ++volley) {
        EXPECT_EQ(hint.text()->color.a, 255) << "volley " << volley;
        ASSERT_TRUE(playVolley(*s));
    }
    EXPECT_EQ(hint.get<AimHint>()->volleys, AimHint::kFullVolleys);
    run(*s, 90);
    EXPECT_EQ(hint.text()->color.a, 0) << "gone once the first volleys are played";
    ASSERT_TRUE(playVolley(*s));
    run(*s, 2);
    EXPECT_EQ(hint.text()->color.a, 0) << "and it stays gone";
}

}  // namespace
}  // namespace salvo
