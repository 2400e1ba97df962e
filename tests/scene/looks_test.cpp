// How the main scene shows what the rules decide: badges, hints, warnings and the game over's hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/services_setup.h"
#include "board/extra_ball_pickup.h"
#include "board/numbered_block.h"
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "launcher/gun.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "platform/sdl/synth.h"
#include "scene/effects.h"
#include "scene/hud_aim.h"
#include "scene/hud_banner.h"
#include "scene/hud_blocks.h"
#include "scene/hud_boosters.h"
#include "scene/hud_danger.h"
#include "scene/hud_hint.h"
#include "scene/layout.h"
#include "scene/main_scene_fixture.h"
#include "scene/main_templates.h"

namespace salvo {
namespace {

using namespace salvo::scenetest;

// Dereferences the lookup without a check, so it suits scenes that hold an object tagged "create"
// with that component, as the main scene does.
create& controller(Scene& s) { return *s.findWithTag("create")->get<create>(); }

std::string textOf(Scene& s, const char* name) {
    const Object* o = s.findByName(name).get();
    return o && o->text() ? o->text()->text : "<none>";
}

// A missing object counts as inactive, and so does one whose parent is switched off.
bool activeNamed(Scene& s, const char* name) {
    const Object* o = s.findByName(name).get();
    return o && o->activeInHierarchy();
}

/// A new game on a fresh store, its first column in place.
std::unique_ptr<Scene> newGame() {
    auto s = openMainScene(std::make_shared<Disk>());
    // EXPECT rather than ASSERT, because the ASSERT macros can return only from a void function
    // and this one hands back the scene.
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
    // The field holds the level at which the booster is available again, not a number of levels
    // left. The label shows the difference to LV, here 9. While the booster is on, the badge must
    // read "ON" in spite of that count.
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
    // Walks the countdown to its end: one level left takes the singular, and at CD == LV the
    // difference is zero and the badge goes.
    c.Batkx2CD = c.LV + 1;
    run(*s, 1);
    EXPECT_EQ(textOf(*s, "atkx2Status"), "1 level");
    c.Batkx2CD = c.LV;
    run(*s, 1);
    EXPECT_FALSE(activeNamed(*s, "atkx2Status"));
}

/// WCAG contrast ratio of two opaque colours.
double contrast(Color a, Color b) {
    // Each channel is made linear before weighting, because stored colour values do not grow in
    // step with light. The ratio runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on
    // white, and the order of the arguments does not matter.
    auto lum = [](Color c) {
        auto ch = [](std::uint8_t v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Both ways up, all three lit: each booster's icon and caption drawn undimmed and legible on its
// face, the faces no wider than the buttons (two lit ones keep their gap), the lit speed still a toggle.
TEST(BoosterLook, ALitBoosterIsLegibleAndKeepsItsGap) {
    for (bool upright : {false, true}) {
        auto s = newGame();
        // The turn is only queued here and is taken up by the frames run below, together with the
        // booster state set in between.
        if (upright) s->queueInput({InputEvent::Kind::Canvas, {kPortraitCanvas.width, kPortraitCanvas.height}, {}});
        create& c = controller(*s);
        c.Batkx2 = c.Bsx2 = true;
        c.timeSpeed = 3;
        for (const char* b : {"atkx2", "sx2"}) s->findByName(b)->button()->enabled = false;  // as when taken
        run(*s, 2);
        // Corners of a named object on the canvas, low corner first. Its rect is scaled by the
        // world scale, so a face and its button compare correctly even under differently scaled
        // parents.
        auto box = [&](const std::string& name) {
            const Object& o = *s->findByName(name);
            const Vec2 at = s->canvasPosition(o), k = o.worldScale();
            const Vec2 half{std::abs(o.rect()->size.x * k.x) / 2, std::abs(o.rect()->size.y * k.y) / 2};
            return std::pair{at - half, at + half};
        };
        for (const std::string name : {"atkx2", "sx2", "Timex3"}) {
            const Object& face = *s->findByName(name + "Lit");
            ASSERT_TRUE(face.activeInHierarchy()) << name;
            const auto [lo, hi] = box(name + "Lit");
            const auto [blo, bhi] = box(name);
            // The lit face may be at most half a unit wider than its button and must share its
            // centre. Together these keep it from growing towards its neighbour on either side.
            EXPECT_LE(hi.x - lo.x, bhi.x - blo.x + 0.5f) << name;
            EXPECT_NEAR((lo.x + hi.x) / 2, (blo.x + bhi.x) / 2, 0.5f) << name;
            ASSERT_TRUE(s->findByName(name + "LitIcon") && s->findByName(name + "LitCaption")) << name;
            const Object& icon = *s->findByName(name + "LitIcon");
            const Object& caption = *s->findByName(name + "LitCaption");
            EXPECT_GE(contrast(face.panel()->color, icon.image()->tint), 4.5) << name;
            EXPECT_GE(contrast(face.panel()->color, caption.text()->color), 4.5) << name;
            // Looks for a button on the caption and on each of its ancestors. Two of the boosters'
            // buttons were disabled above, and a caption hanging under one of those would be
            // dimmed with it.
            for (const Object* p = &caption; p; p = p->parent().get()) EXPECT_FALSE(p->button()) << name << " dimmed";
        }
        const auto [alo, ahi] = box("atkx2Lit");
        const auto [dlo, dhi] = box("sx2Lit");
        EXPECT_GT(dlo.x - ahi.x, 4) << (upright ? "upright" : "landscape") << ": the lit faces touch";
        // The speed booster's button was left enabled, and its lit face must not cover it, since
        // the player switches it off there.
        EXPECT_TRUE(reachable(*s, "Timex3"));
    }
}

TEST(BoosterLook, TintsTheBallsOfAnAttackVolleyOnly) {
    auto s = newGame();
    create& c = controller(*s);
    Gun& gun = *s->findByName("Gun")->get<Gun>();
    // Fires two balls by changing the gun's fields directly, then waits for a ball with the given
    // tag. The tag is what tells the volleys apart: "ballx2" while the attack booster is on,
    // "ball" otherwise.
    auto volley = [&](const char* tag) {
        gun.Balls = 2;
        ++gun.NexLvfa;
        return runUntil(*s, 60, [&] { return static_cast<bool>(s->findWithTag(tag)); });
    };
    ASSERT_TRUE(runUntil(*s, 300, [&] { return shown(*s, "Button1") && c.YI == 0; }));
    c.Batkx2 = true;
    ASSERT_TRUE(volley("ballx2"));
    run(*s, 2);
    EXPECT_EQ(s->findWithTag("ballx2")->sprite()->tint, kAttackBallTint);

    // The booster goes off by itself when the level advances. Waiting for that and for the pads
    // makes the second volley start as a plain one, whose balls must keep their untinted white.
    ASSERT_TRUE(runUntil(*s, 1200, [&] { return !c.Batkx2 && shown(*s, "Button1") && c.YI == 0; }));
    ASSERT_TRUE(volley("ball"));
    run(*s, 2);
    EXPECT_EQ(s->findWithTag("ball")->sprite()->tint, (Color{255, 255, 255, 255}));
}

/// Starts a volley of `balls` as a long release of the aim pad does, and waits for its end.
bool playVolley(Scene& s, int balls = 1) {
    create& c = controller(s);
    Gun& gun = *s.findByName("Gun")->get<Gun>();
    // A volley is started only from rest, with the aim pad showing and YI back at zero.
    if (!runUntil(s, 600, [&] { return shown(s, "Button1") && c.YI == 0; })) return false;
    gun.Balls = balls;
    ++gun.NexLvfa;
    // Read before another frame runs, so it is the level the volley started in. The volley counts
    // as over when LV rises, and a timeout in either wait returns false.
    const int level = c.LV;
    return runUntil(s, 3000, [&] { return c.LV > level; });
}

TEST(AimHint, StaysForTheFirstVolleysThenFadesOutUnderTheRows) {
    auto s = newGame();
    Object& hint = *s->findByName("AimHint");
    // Where no block goes: between the bottom row and the floor, clear of the game-over line.
    const Vec2 at = s->canvasPosition(hint);
    // The hint has to fit between the world heights -22 and -32. The text size is added on the
    // upper side so that the letters, not just their centre, stay below the rows.
    EXPECT_LT(at.y + hint.text()->size, s->camera().worldToCanvas({0, -22}).y);
    EXPECT_GT(at.y, s->camera().worldToCanvas({0, -32}).y);
    EXPECT_GT(at.x - 220, s->camera().worldToCanvas({-3, 0}).x);

    // The preview's dots cross its place: it steps aside while the pad is held, back after.
    ASSERT_TRUE(runUntil(*s, 600, [&] { return shown(*s, "Button1"); }));
    // The press point is taken from the pad itself once it shows, and the release happens at the
    // same point, so the drag has no length.
    const Vec2 press = s->canvasPosition(*s->findControl("Button1"));
    s->queueInput({InputEvent::Kind::PointerDown, press, {}});
    run(*s, 20);
    EXPECT_EQ(hint.text()->color.a, 0) << "while aiming";
    s->queueInput({InputEvent::Kind::PointerUp, press, {}});  // too short a drag to fire
    run(*s, 20);
    EXPECT_EQ(hint.text()->color.a, 255) << "after the release";
    // The aborted press must not use up one of the volleys during which the hint is shown.
    EXPECT_EQ(hint.get<AimHint>()->volleys, 0);

    for (int volley = 0; volley < AimHint::kFullVolleys; ++volley) {
        // Checked before each volley, so the hint is still fully opaque when the last of the
        // kFullVolleys is about to be played.
        EXPECT_EQ(hint.text()->color.a, 255) << "volley " << volley;
        ASSERT_TRUE(playVolley(*s));
    }
    EXPECT_EQ(hint.get<AimHint>()->volleys, AimHint::kFullVolleys);
    // It fades while it shows, with the pads.
    ASSERT_TRUE(runUntil(*s, 600, [&] { return shown(*s, "Button1"); }));
    run(*s, 90);
    EXPECT_EQ(hint.text()->color.a, 0) << "gone once the first volleys are played";
    // One more volley takes the pads away and brings them back, which would bring back a hint
    // whose fade was not remembered.
    ASSERT_TRUE(playVolley(*s));
    run(*s, 2);
    EXPECT_EQ(hint.text()->color.a, 0) << "and it stays gone";
}

TEST(AimLook, ShowsTheDragItsStrengthAndADirectionThePadDoesNotTake) {
    auto s = newGame();
    create& c = controller(*s);
    ASSERT_TRUE(runUntil(*s, 300, [&] { return shown(*s, "Button1") && c.YI == 0; }));
    const AimLook& look = *s->findByName("AimLook")->get<AimLook>();
    const Object& arrow = *s->findByName("AimArrow");
    Object& gun = *s->findByName("Gun");
    EXPECT_GT(look.dotsShown, 5) << "the path is dotted while the pads are up";
    // Counts the dot objects that are really switched on. Comparing this with dotsShown catches a
    // counter that is right while old dots stay lit.
    auto dotsLit = [&] {
        const auto dots = named(*s, "AimDot");
        return std::count_if(dots.begin(), dots.end(), [](const Object* d) { return d->activeSelf(); });
    };
    EXPECT_EQ(dotsLit(), look.dotsShown);

    const Vec2 press = s->canvasPosition(*s->findControl("Button1"));
    // The offset is in world units at ten canvas units each and is measured from the press, not
    // from the last move: {-6, -4} puts the pointer 60 left of and 40 below the press.
    auto dragTo = [&](Vec2 worldOffset) {
        s->queueInput({InputEvent::Kind::PointerMove, press + worldOffset * 10, {}});
        run(*s, 2);
    };
    s->queueInput({InputEvent::Kind::PointerDown, press, {}});
    run(*s, 2);
    dragTo({-6, -4});
    EXPECT_TRUE(look.dragging);
    EXPECT_FALSE(look.refused);
    EXPECT_TRUE(s->findByName("AimDrag")->activeSelf());
    // Kept from the weak drag as the measure for the next one, which goes three times as far in
    // the same direction, so that strength is what changes.
    const float shortArrow = arrow.sprite()->size.x;
    dragTo({-18, -12});
    EXPECT_GT(arrow.sprite()->size.x, shortArrow + 3) << "a stronger shot, a longer arrow";
    EXPECT_EQ(s->findByName("AimPower")->text()->text,
              std::to_string(static_cast<int>(std::lround(look.strength * 100))) + "%");
    // Taken while the drag still aims. The refused drag that follows must leave exactly this
    // angle.
    const float angle = gun.rotation().z;

    // Up and to the right: the launcher keeps its angle, and the look says the drag does not aim.
    dragTo({8, 6});
    EXPECT_TRUE(look.refused);
    EXPECT_EQ(gun.rotation().z, angle);
    EXPECT_TRUE(s->findByName("AimRefused")->activeSelf());
    EXPECT_EQ(look.dotsShown, 0);
    EXPECT_EQ(dotsLit(), 0) << "the dots a drag that aims showed go with it";
    dragTo({-6, -4});
    EXPECT_GT(look.dotsShown, 5);
    EXPECT_EQ(dotsLit(), look.dotsShown) << "and come back with a drag that aims again";
    dragTo({8, 6});
    // The release point equals the last move, {8, 6} times ten, so letting go adds no new
    // direction. Every mark of the drag must go with it, including the refusal.
    s->queueInput({InputEvent::Kind::PointerUp, press + Vec2{80, 60}, {}});
    run(*s, 2);
    EXPECT_FALSE(look.dragging);
    EXPECT_FALSE(s->findByName("AimRefused")->activeSelf());
}

TEST(BannerDim, TheBannerDimsWithTheGameUnderAPause) {
    auto s = openMainScene(std::make_shared<Disk>());
    auto services = installOfflineServices(*s, ":memory:", true);
    // Advances the services along with the scene, so that the banner keeps being updated while the
    // game is played and paused.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            s->frame(kDt);
            services->update(kDt);
        }
    };
    ASSERT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); }));
    click(*s, "Play4L");
    frames(5);
    const Object* banner = s->findByName("Banner").get();
    ASSERT_TRUE(banner);
    // The colour during play is the reference: under the pause its red must fall below it, and
    // after resuming the whole colour must match it exactly, so nothing of the dimming may remain.
    const Color lit = banner->panel()->color;
    EXPECT_FALSE(s->findByName("BannerDim")->get<BannerDim>()->dimmed);
    click(*s, "Stop");
    frames(2);
    EXPECT_TRUE(s->findByName("BannerDim")->get<BannerDim>()->dimmed);
    EXPECT_LT(banner->panel()->color.r, lit.r);
    click(*s, "Play");
    frames(2);
    EXPECT_EQ(banner->panel()->color, lit);
}

TEST(Sounds, EverySoundTheGameMakesIsAClipTheSynthesiserMakes) {
    // The templates are enough here. A bare scene avoids the sounds and the waiting of a running
    // game.
    Scene scene(makeBox2dWorld());
    const MainTemplates t = addMainTemplates(scene);
    for (const Template* sound :
         {t.hitSound, t.pickupSound, t.pauseSound, t.breakSound, t.levelSound, t.gameOverSound}) {
        ASSERT_TRUE(sound);
        const ObjectRef o = scene.spawn(sound, {});
        ASSERT_TRUE(o->sound()) << sound->name;
        // A clip is looked up by its name, so a misspelt one would otherwise go unnoticed until it
        // stayed silent in the game. Volume is checked as well, since a clip at zero is just as
        // silent.
        EXPECT_FALSE(synthesiseClip(o->sound()->clip, 44100).empty()) << o->sound()->clip;
        EXPECT_GT(o->sound()->volume, 0) << o->sound()->clip;
    }
}

TEST(Sounds, ABreakALevelAndTheGameOverSoundWhileTheSwitchIsOn) {
    // The loop value is both the stored switch and the expected number of sounds: one with the
    // switch on, none with it off. It is stored after the game has started, so the change has to
    // be honoured during play.
    for (int switchOn : {1, 0}) {
        auto s = newGame();
        s->store().setInt("Bgm", switchOn);
        auto count = [&](const std::vector<Sound>& sounds, const char* clip) {
            return std::count_if(sounds.begin(), sounds.end(), [&](const Sound& s) { return s.clip == clip; });
        };
        // Taking the sounds empties the list, which clears those from start-up and the click. The
        // same call after each later step limits the count to that step.
        s->takeSounds();
        // Two blocks broken in one frame: one crunch.
        int broken = 0;
        for (Object* o : named(*s, "G4"))
            if (broken < 2) o->get<HP>()->Hp = 0, ++broken;
        run(*s, 1);
        auto clips = s->takeSounds();
        EXPECT_EQ(count(clips, "break"), switchOn) << switchOn;

        ASSERT_TRUE(playVolley(*s));
        clips = s->takeSounds();
        EXPECT_EQ(count(clips, "level"), switchOn) << switchOn;

        s->findByName("GameOverCollider")->get<GameOverCollider>()->gameoverB = true;
        run(*s, 2);
        clips = s->takeSounds();
        EXPECT_EQ(count(clips, "gameover"), switchOn) << switchOn;
        // Ending the game clears the board as well, and those breaks must not be heard on top of
        // the game over sound.
        EXPECT_EQ(count(clips, "break"), 0) << "the pieces a loss breaks make no crunch";
    }
}

/// A saved game at level 11 whose board holds the given cells (x, y, value).
std::unique_ptr<Scene> resumedGame(std::initializer_list<std::tuple<int, int, int>> cells, float best = 20) {
    // The rows are written before the scene opens, because the board is resumed at start. A cell
    // is stored under its coordinates, so {8, -4, 7} becomes "X8Y-4" with value 7. A positive
    // value is a block with that many hits left, and -1 is a pickup. The default best of 20 lies
    // above level 11, so these games do not set a record unless a test asks for it.
    auto disk = std::make_shared<Disk>();
    disk->rows["LV"] = StoreValue::ofInt(11);
    disk->rows["Balls"] = StoreValue::ofInt(3);
    disk->rows["TopScore"] = StoreValue::ofReal(best);
    disk->rows["3L02Doyoulikethisgame"] = StoreValue::ofReal(0);
    for (auto [x, y, v] : cells) disk->rows["X" + std::to_string(x) + "Y" + std::to_string(y)] = StoreValue::ofInt(v);
    auto s = openMainScene(disk);
    run(*s, 3);
    EXPECT_TRUE(controller(*s).GamePlay) << "a saved board resumes at start";
    // The title opens over it; its play control goes back to the game.
    EXPECT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); }));
    click(*s, "Play4L");
    run(*s, 2);
    return s;
}

TEST(TitlePlay, SaysItResumesWhenThereIsAGameToGoBackTo) {
    auto fresh = openMainScene(std::make_shared<Disk>());
    ASSERT_TRUE(runUntil(*fresh, 120, [&] { return shown(*fresh, "Play4L"); }));
    run(*fresh, 1);
    EXPECT_EQ(textOf(*fresh, "Play4LCaption"), "PLAY");

    auto s = resumedGame({{20, 0, 3}});
    // Two ways home with opposite results: Home5L leaves the game resumable, so the caption names
    // its level, while after Home3L with the last cell at 0 there is nothing to continue.
    controller(*s).Home5L();  // the saved board stays
    run(*s, 2);
    EXPECT_EQ(textOf(*s, "Play4LCaption"), "CONTINUE \u00b7 LEVEL 11");
    click(*s, "Play4L");
    run(*s, 3);
    controller(*s).Home3L();  // as after a game over: nothing saved any more
    s->store().setInt("X20Y0", 0);
    run(*s, 2);
    EXPECT_EQ(textOf(*s, "Play4LCaption"), "PLAY");
}

TEST(DangerPulse, GlowsWhileABlockStandsInTheLastColumn) {
    struct Case {
        const char* what;
        std::initializer_list<std::tuple<int, int, int>> cells;
        bool danger;
    };
    // Column x = 0 is the one next to the line. The first two rows differ in what stands there, a
    // block of 5 or a pickup, and the third moves the block one column away to x = 4. The block at
    // x = 20 is far off and must not affect the result.
    for (const Case& k : {Case{"a block one advance from the line", {{0, 8, 5}, {20, 0, 3}}, true},
                          Case{"a pickup there ends nothing", {{0, 8, -1}, {20, 0, 3}}, false},
                          Case{"the board further right", {{4, 8, 5}, {20, 0, 3}}, false}}) {
        auto s = resumedGame(k.cells);
        Object& glow = *s->findByName("DangerColumn");
        // Started at opposite ends so that the first frame replaces both. Over 60 frames they give
        // the range of the pulse, and in the quiet cases a highest value of 0 means that it did
        // not light up in any of them.
        float low = 1, high = 0;
        for (int f = 0; f < 60; ++f) {
            run(*s, 1);
            low = std::min(low, glow.get<DangerPulse>()->glow);
            high = std::max(high, glow.get<DangerPulse>()->glow);
        }
        EXPECT_EQ(glow.get<DangerPulse>()->danger, k.danger) << k.what;
        if (k.danger) {
            EXPECT_GT(low, 0.2f) << "it never goes dark while it warns";
            EXPECT_GT(high - low, 0.5f) << "it pulses";
            EXPECT_GT(glow.sprite()->tint.a, 0);
        } else {
            EXPECT_EQ(high, 0.0f) << k.what;
            EXPECT_EQ(glow.sprite()->tint.a, 0) << k.what;
        }
    }
}

TEST(GameOverHold, HoldsTheBoardOfTheLastFrameOfPlayEvenWhenItChangedThen) {
    // The copy is made only while the game can be lost by the next frame; a block in the last column
    // means it can, and every frame's change reaches the held board.
    auto s = resumedGame({{0, 8, 5}, {8, -4, 7}});
    run(*s, 20);
    for (Object* o : named(*s, "G4"))
        if (o->position().x > 4) o->get<HP>()->Hp = 3;
    run(*s, 2);  // the label shows it by the second
    s->findByName("GameOverCollider")->get<GameOverCollider>()->gameoverB = true;
    run(*s, 1);
    std::vector<std::string> labels;
    for (Object* o : named(*s, "HeldLabel")) labels.push_back(o->text()->text);
    // The order in which the held labels are found is no part of the check, so they are sorted
    // before comparing.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"3", "5"}));
}

TEST(GameOverHold, TheRulesEndTheGameAtOnceWhileTheLostBoardStaysOnScreen) {
    auto s = resumedGame({{0, 8, 5}, {8, -4, 7}, {20, 0, -1}});
    create& c = controller(*s);
    run(*s, 20);
    ASSERT_EQ(named(*s, "G4").size(), 2u);
    s->findByName("GameOverCollider")->get<GameOverCollider>()->gameoverB = true;
    run(*s, 1);

    // The rules' outcome, in the very frame: the game is over and its board no longer saved.
    EXPECT_FALSE(c.GamePlay);
    EXPECT_TRUE(s->findByName("G3L")->activeSelf());
    // The cell may be gone from the store or be written as 0. Both mean that it is empty.
    EXPECT_FALSE(s->store().hasKey("X0Y8") && s->store().getInt("X0Y8") != 0);
    EXPECT_EQ(s->store().getInt("X8Y-4"), 0);

    // What shows: the board as it was, the card still below the screen.
    const GameOverHold& hold = *s->findByName("GameOverHold")->get<GameOverHold>();
    Object& card = *s->findByName("GameOverSlide");
    // The copies have to exist in the very frame of the loss: two blocks and the pickup, matching
    // the saved cells.
    EXPECT_EQ(named(*s, "HeldBlock").size(), 2u);
    EXPECT_EQ(named(*s, "HeldPickup").size(), 1u);
    EXPECT_TRUE(hold.holding);
    EXPECT_LT(s->canvasPosition(*s->findByName("Play3L")).y, -360) << "the card waits below the screen";

    // Stops three frames short of the end of the hold, the last stretch in which the copies must
    // still stand although the real blocks are gone.
    run(*s, static_cast<int>(GameOverHold::kHold / kDt) - 3);
    EXPECT_TRUE(hold.holding);
    EXPECT_EQ(named(*s, "G4").size(), 0u) << "the real pieces broke long ago";
    EXPECT_EQ(named(*s, "HeldBlock").size(), 2u);
    EXPECT_LT(card.localPosition().y, -700);

    // Makes up for the three frames held back above, then allows the slide and another 0.1
    // seconds, so that rounding in the frame count cannot stop it early.
    run(*s, static_cast<int>((GameOverHold::kSlide + 0.1f) / kDt) + 3);
    EXPECT_FALSE(hold.holding);
    EXPECT_EQ(card.localPosition().y, 0) << "the card is in";
    EXPECT_TRUE(named(*s, "HeldBlock").empty()) << "the held board goes with the hold";
    EXPECT_TRUE(reachable(*s, "Play3L"));

    // Play again: the next loss holds again.
    click(*s, "Play3L");
    run(*s, 5);
    EXPECT_EQ(card.localPosition().y, 0);
    EXPECT_EQ(hold.held, -1);
}

TEST(BestWatch, SaysNewBestOnlyWhenTheGamePassesTheBestItStartedWith) {
    // The saved game stands at level 11 and is moved to 12. Bests of 10 and 11 are passed and 20
    // is not, and 11 is the closest case that still counts.
    for (float best : {10.0f, 11.0f, 20.0f}) {
        auto s = resumedGame({{20, 0, 3}}, best);
        create& c = controller(*s);
        c.LV = 12;
        run(*s, 2);
        const bool expected = best < 12;
        EXPECT_EQ(s->findByName("BestWatch")->get<BestWatch>()->newBest, expected) << best;
        EXPECT_EQ(s->findByName("NewBestToast")->activeSelf(), expected) << best;
        s->findByName("GameOverCollider")->get<GameOverCollider>()->gameoverB = true;
        run(*s, 2);
        // The game over card has its own mark and must agree with the toast shown during play.
        EXPECT_EQ(s->findByName("NewBest3L")->activeSelf(), expected) << best;
    }
}

// A fresh install's first game has no earlier best: its level 2 beats only the 1 it started with.
TEST(BestWatch, TheFirstGameOfAnInstallHasNoBestToBeat) {
    auto s = newGame();
    create& c = controller(*s);
    ASSERT_TRUE(playVolley(*s));
    // Makes sure that the level really rose. Without a rise there would be nothing to report, and
    // the checks below would pass for the wrong reason.
    ASSERT_EQ(c.LV, 2);
    run(*s, 2);
    EXPECT_FALSE(s->findByName("BestWatch")->get<BestWatch>()->newBest);
    EXPECT_FALSE(s->findByName("NewBestToast")->activeSelf());
}

TEST(Effects, FlashesAHitBurstsABreakAndFliesAPlusOneOnlyForWhatHappensToAPiece) {
    auto s = resumedGame({{8, -4, 3}, {12, 4, 40}, {20, 0, -1}});
    run(*s, 20);
    const Effects& fx = *s->findByName("Effects")->get<Effects>();
    // Finds a block by its current hit count, so both are looked up before any hit changes the
    // numbers. Gives null when no block matches.
    auto blockWith = [&](int hp) -> HP* {
        for (Object* o : named(*s, "G4"))
            if (HP* h = o->get<HP>(); h->Hp == hp) return h;
        return nullptr;
    };
    HP* weak = blockWith(3);
    HP* strong = blockWith(40);
    ASSERT_TRUE(weak && strong);
    ASSERT_EQ(named(*s, "GAdd").size(), 1u);
    // Building the board and 20 frames of standing still must leave the counters at zero, so the
    // totals below come from the changes made here.
    EXPECT_EQ(fx.flashes + fx.bursts + fx.pluses, 0) << "pieces that only appear make nothing";

    strong->Hp -= 1;  // as a ball's contact takes it
    run(*s, 1);
    EXPECT_EQ(fx.flashes, 1);
    EXPECT_EQ(named(*s, "HitFlash").size(), 1u);
    weak->Hp = 0;
    // One block breaks while the other loses two points in the same frame. The flash total goes
    // from 1 to 2, which shows that a loss of two makes one flash and that the breaking block
    // bursts without flashing.
    strong->Hp -= 2;
    run(*s, 1);
    EXPECT_EQ(fx.flashes, 2) << "the block that stays flashes";
    EXPECT_EQ(fx.bursts, 1) << "the block that breaks bursts";
    EXPECT_EQ(named(*s, "Shard").size(), 9u);
    run(*s, 40);
    EXPECT_EQ(fx.flashes, 2) << "nothing more while nothing happens";
    EXPECT_EQ(fx.bursts, 1) << "a broken block bursts once";

    // A block that comes is new, not hit, whatever it starts with; from then on its hits show.
    s->findByName("G4")->remove();
    Object& fresh = *s->spawn(s->findTemplate("G4"), {16, 8, 0});
    run(*s, 3);
    EXPECT_EQ(fx.flashes, 2);
    fresh.get<HP>()->Hp -= 1;
    run(*s, 1);
    EXPECT_EQ(fx.flashes, 3);

    // Marks the pickup as collected without a ball. The total must then stay at 1 while the pickup
    // is on its way out.
    named(*s, "GAdd").front()->get<RacketRightadd>()->eat = true;
    run(*s, 1);
    EXPECT_EQ(fx.pluses, 1);
    EXPECT_EQ(named(*s, "PlusOne").size(), 1u);
    run(*s, 5);
    EXPECT_EQ(fx.pluses, 1) << "a pickup is collected once";
}

TEST(BlockLabelFit, TheNumberIsFittedAgainAsItPopsAndAsItsDigitsChange) {
    auto s = resumedGame({{12, 4, 100}});
    run(*s, 20);
    ASSERT_EQ(named(*s, "G4").size(), 1u);
    Object& block = *named(*s, "G4").front();
    HP& hp = *block.get<HP>();
    const BlockLabelFit& fit = *block.get<BlockLabelFit>();
    Object& label = *hp.Text;
    // Both start at the present size and are widened in each checked frame, so the end of the test
    // can tell whether the fit moved at all.
    float smallest = fit.drawnSize, largest = fit.drawnSize;
    auto check = [&](int frames, const char* what) {
        for (int i = 0; i < frames; ++i) {
            run(*s, 1);
            // The expected size is worked out anew each frame from the label's present scale and
            // digit count, because both change: the scale while the label pops, the digits when
            // 100 becomes 99. The stored drawnSize and the size on the label itself must both
            // match it.
            const float fitted = fittedLabelSize(layout::kBlockLabelSize, std::abs(label.scale().x),
                                                 static_cast<int>(label.text()->text.size()), layout::kBlockPicture);
            ASSERT_EQ(fit.drawnSize, fitted) << what << ", frame " << i;
            ASSERT_EQ(label.text()->size, fitted) << what << ", frame " << i;
            smallest = std::min(smallest, fit.drawnSize);
            largest = std::max(largest, fit.drawnSize);
        }
    };
    hp.Hp = 99;
    check(90, "a hit: the label pops and settles, one digit fewer");
    hp.Hp = 7;
    check(90, "one digit");
    hp.Hp = 1000;
    check(90, "four digits");
    // If the size had stayed the same throughout, the equalities above would say little about
    // refitting.
    EXPECT_LT(smallest, largest) << "the fit changed on the way";
}

}  // namespace
}  // namespace salvo
