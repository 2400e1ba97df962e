// Faults a player meets in the main scene: sounds, the recall, volleys and their levels, the launch
// rhythm, the x2 attack's damage, leaving mid-sweep, losing sight of the game, and test scores kept off the best level.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/autoplay.h"
#include "app/services_setup.h"
#include "board/numbered_block.h"
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "launcher/aim_pad.h"
#include "launcher/gun.h"
#include "platform/scene.h"
#include "scene/main_scene_fixture.h"
#include "scene/scenes.h"

namespace salvo {
namespace {

using namespace salvo::scenetest;

create& controller(Scene& s) { return *s.findWithTag("create")->get<create>(); }
Gun& launcher(Scene& s) { return *s.findByName("Gun")->get<Gun>(); }

bool active(Scene& s, const char* name) {
    const Object* o = s.findByName(name).get();
    return o && o->activeSelf();
}

/// A new game on a fresh store, run until the aim pad is shown and the first advance is over.
std::unique_ptr<Scene> gameReadyToAim(const std::shared_ptr<Disk>& disk) {
    auto s = openMainScene(disk);
    EXPECT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); }));
    click(*s, "Play4L");
    const create* c = nullptr;
    EXPECT_TRUE(runUntil(*s, 300, [&] {
        c = &controller(*s);
        return shown(*s, "Button1") && c->YI == 0 && c->I == 0 && !c->addY->activeSelf();
    }));
    return s;
}

/// Press the aim pad, drag down and to the left over a few frames, release.
void aimAndFire(Scene& s, int dragFrames = 4) {
    const ObjectRef control = s.findControl("Button1");
    ASSERT_TRUE(control) << "the aim pad is not shown";
    const Vec2 pad = s.canvasPosition(*control);
    const Camera& cam = s.camera();
    s.queueInput({InputEvent::Kind::PointerDown, pad, {}});
    run(s, 1);
    for (int k = 1; k <= dragFrames; ++k) {
        s.queueInput({InputEvent::Kind::PointerMove,
                      cam.worldToCanvas(cam.canvasToWorld(pad) + Vec2{-6.0f * k, -3.2f * k}),
                      {}});
        run(s, 1);
    }
    s.queueInput({InputEvent::Kind::PointerUp, s.input().pointer(), {}});
}

void key(Scene& s, const char* name) {
    s.queueInput({InputEvent::Kind::KeyDown, {}, name});
    s.queueInput({InputEvent::Kind::KeyUp, {}, name});
}

int started(Scene& s, const std::string& clip) {
    int n = 0;
    for (const Scene::SoundStarted& e : s.soundsStarted()) n += e.clip == clip;
    return n;
}

// --- Sounds --------------------------------------------------------------------------------------

struct SoundCase {
    const char* name;
    int bgm;  // the sound switch
    bool hits;
};

class MainSceneSounds : public ::testing::TestWithParam<SoundCase> {};

// Hits follow the switch; the pickup's and the pause sound play whatever it says. Every sound started
// also reaches the host's queue, which the window hands to the audio device.
TEST_P(MainSceneSounds, PlayWhenTheRulesSay) {
    const SoundCase& c = GetParam();
    auto disk = std::make_shared<Disk>();
    auto s = gameReadyToAim(disk);
    s->recordSounds(true);
    s->store().setInt("Bgm", c.bgm);
    std::vector<std::string> queued;
    auto bot = makeAutoplay(3);
    for (int f = 0; f < 1500 && started(*s, "hit") < 3; ++f) {
        bot(*s);
        s->frame(kDt);
        for (Sound& sound : s->takeSounds()) queued.push_back(std::move(sound.clip));
    }
    EXPECT_EQ(started(*s, "hit") > 0, c.hits);

    // A ball reaching a pickup.
    const int pickups = started(*s, "pickup");
    Object* pickup = named(*s, "GAdd").empty() ? nullptr : named(*s, "GAdd").front();
    ASSERT_TRUE(pickup);
    Object& ball = s->create("Ball");
    ball.setTag("ball");
    for (auto& b : pickup->behaviours()) b->overlap(ball);
    ball.remove();
    EXPECT_EQ(started(*s, "pickup"), pickups + 1);

    if (!shown(*s, "Stop")) {
        s->findByName("G2L")->setActive(false);
        run(*s, 1);
    }
    click(*s, "Stop");
    const long pausedAt = s->time().frame;
    run(*s, 1);
    for (Sound& sound : s->takeSounds()) queued.push_back(std::move(sound.clip));
    ASSERT_EQ(started(*s, "pause"), 1);
    EXPECT_EQ(s->soundsStarted().back().frame, pausedAt);

    std::vector<std::string> all;
    for (const Scene::SoundStarted& e : s->soundsStarted()) all.push_back(e.clip);
    EXPECT_EQ(queued, all);
}

INSTANTIATE_TEST_SUITE_P(Switch, MainSceneSounds,
                         ::testing::Values(SoundCase{"On", 1, true}, SoundCase{"Off", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The recall after a lone ball ----------------------------------------------------------------

class MainSceneLoneBallRecall : public ::testing::TestWithParam<const char*> {};

// T fires one ball outside a volley; once it has been called home, the next volley flies.
TEST_P(MainSceneLoneBallRecall, EndsWithItsBall) {
    auto disk = std::make_shared<Disk>();
    auto s = gameReadyToAim(disk);
    create& c = controller(*s);
    key(*s, "T");
    run(*s, 2);
    ASSERT_TRUE(s->findWithTag("ball"));
    ASSERT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "ButtonBack"); })) << "a lone ball in flight gets the recall";
    if (std::string(GetParam()) == "button")
        click(*s, "ButtonBack");
    else
        key(*s, "W");
    run(*s, 1);
    ASSERT_EQ(s->store().getInt("Back"), 1);
    ASSERT_TRUE(runUntil(*s, 600, [&] { return !s->findWithTag("ball") && !s->findWithTag("ballx2"); }));
    run(*s, 1);
    EXPECT_EQ(s->store().getInt("Back"), 0);
    EXPECT_FALSE(shown(*s, "ButtonBack"));
    EXPECT_EQ(c.LV, 1) << "a lone ball is no volley";

    c.Balls = 3;
    ASSERT_TRUE(runUntil(*s, 60, [&] { return shown(*s, "Button1"); })) << active(*s, "Button1") << " " << c.Addytrue;
    aimAndFire(*s);
    bool recallShownWhileFiring = false;
    ASSERT_TRUE(runUntil(*s, 60, [&] {
        recallShownWhileFiring |= launcher(*s).Balls > 0 && shown(*s, "ButtonBack");
        return launcher(*s).Balls == 0;
    }));
    EXPECT_FALSE(recallShownWhileFiring);
    EXPECT_EQ(s->store().getInt("Back"), 0) << "the volley flies instead of going straight home";
    ASSERT_TRUE(runUntil(*s, 1800, [&] { return c.LV == 2; }));
}

INSTANTIATE_TEST_SUITE_P(Recall, MainSceneLoneBallRecall, ::testing::Values("key", "button"),
                         [](const auto& info) { return std::string(info.param); });

// --- One volley, one level -----------------------------------------------------------------------

class MainSceneDoubleRelease : public ::testing::TestWithParam<int> {};

// A second release while the volley waits for its first ball (or fires it) starts nothing.
TEST_P(MainSceneDoubleRelease, RaisesTheLevelOnce) {
    auto disk = std::make_shared<Disk>();
    auto s = gameReadyToAim(disk);
    create& c = controller(*s);
    // After a first volley the launcher waits 0.1 s before the next one's first ball.
    aimAndFire(*s);
    ASSERT_TRUE(runUntil(*s, 1800, [&] { return c.LV == 2 && shown(*s, "Button1"); }));
    c.Balls = 2;
    aimAndFire(*s, 1);
    run(*s, GetParam());
    // The pad is still shown until the first ball is in play: a quick second drag reaches it.
    if (shown(*s, "Button1")) aimAndFire(*s, 1);
    ASSERT_TRUE(runUntil(*s, 1800, [&] { return c.LV > 2 && !s->findWithTag("ball"); }));
    run(*s, 120);
    EXPECT_EQ(c.LV, 3);
    EXPECT_EQ(launcher(*s).NexLvfa, 3);
    EXPECT_EQ(launcher(*s).NexLv, 3);
}

INSTANTIATE_TEST_SUITE_P(FramesBetween, MainSceneDoubleRelease, ::testing::Values(0, 1, 2, 3));

// --- The x2 attack -------------------------------------------------------------------------------

// The same volley on the same board, with and without the attack lit: every hit takes two points.
TEST(MainSceneAttack, TheLitVolleyDealsDoubleDamage) {
    int taken[2] = {0, 0};
    for (int lit = 0; lit < 2; ++lit) {
        auto s = gameReadyToAim(std::make_shared<Disk>());
        create& c = controller(*s);
        std::vector<Object*> blocks = named(*s, "G4");
        ASSERT_FALSE(blocks.empty());
        for (Object* b : blocks) b->get<HP>()->Hp = 1000;  // none breaks: every hit stays counted
        c.Balls = 5;
        c.Batkx2 = lit == 1;
        aimAndFire(*s);
        ASSERT_TRUE(runUntil(*s, 3000, [&] { return c.LV == 2; }));
        for (Object* b : blocks) taken[lit] += 1000 - b->get<HP>()->Hp;
    }
    ASSERT_GT(taken[0], 0) << "the volley hits the column";
    EXPECT_EQ(taken[1], 2 * taken[0]);
}

// --- The launch rhythm ---------------------------------------------------------------------------

class MainSceneLaunchRhythm : public ::testing::TestWithParam<int> {};

// At a steady frame rate a ball leaves every 0.1 s exactly: every 6th frame at 60 a second.
TEST_P(MainSceneLaunchRhythm, ABallLeavesEveryTenthOfASecond) {
    const int rate = GetParam();
    const float dt = 1.0f / static_cast<float>(rate);
    auto disk = std::make_shared<Disk>();
    auto s = gameReadyToAim(disk);
    controller(*s).Balls = 6;
    aimAndFire(*s);
    std::vector<long> launchedAt;
    std::vector<std::uint32_t> seen;
    for (int f = 0; f < 10 * rate && launchedAt.size() < 6; ++f) {
        s->frame(dt);
        for (Object* o : named(*s, "Ball"))
            if (std::find(seen.begin(), seen.end(), o->id()) == seen.end()) {
                seen.push_back(o->id());
                launchedAt.push_back(s->time().frame);
            }
    }
    ASSERT_EQ(launchedAt.size(), 6u);
    for (std::size_t k = 1; k < launchedAt.size(); ++k) EXPECT_EQ(launchedAt[k] - launchedAt[k - 1], rate / 10) << k;
}

INSTANTIATE_TEST_SUITE_P(FramesPerSecond, MainSceneLaunchRhythm, ::testing::Values(30, 60, 120));

// The board advance's steps come on the frames their times name: the sweep 30 frames after the
// column, its end 30 frames later.
TEST(MainSceneTimers, TheSweepComesOnItsFrame) {
    auto disk = std::make_shared<Disk>();
    auto s = openMainScene(disk);
    ASSERT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); }));
    click(*s, "Play4L");
    run(*s, 1);
    const create& c = controller(*s);
    ASSERT_EQ(c.YI, 1) << "the column was spawned in this frame";
    int shownAt = -1, endedAt = -1;
    for (int f = 1; f <= 90 && endedAt < 0; ++f) {
        run(*s, 1);
        if (shownAt < 0 && c.addY->activeSelf()) shownAt = f;
        if (c.YI == 0) endedAt = f;
    }
    // The spawn's own frame step counts the first frame time: 0.5 s is its 30th step, 1.0 s its 60th.
    EXPECT_EQ(shownAt, 29);
    EXPECT_EQ(endedAt, 59);
}

// --- Losing sight of the game --------------------------------------------------------------------

void loseSight(Scene& s) { s.queueInput({InputEvent::Kind::SightLost, {}, {}}); }

TEST(MainSceneSightLost, AVolleyWaitsOnThePauseScreen) {
    auto disk = std::make_shared<Disk>();
    auto s = gameReadyToAim(disk);
    s->recordSounds(true);
    controller(*s).Balls = 5;
    aimAndFire(*s);
    run(*s, 10);
    ASSERT_TRUE(s->findWithTag("ball"));
    loseSight(*s);
    run(*s, 2);
    EXPECT_TRUE(active(*s, "G2L"));
    EXPECT_EQ(s->time().timeScale, 0);
    EXPECT_EQ(started(*s, "pause"), 1);
    const int left = launcher(*s).Balls;
    run(*s, 30);
    EXPECT_EQ(launcher(*s).Balls, left) << "the volley does not play out unseen";

    // Losing sight again on the pause screen changes nothing.
    loseSight(*s);
    run(*s, 1);
    EXPECT_EQ(started(*s, "pause"), 1);
}

// A saved game resumes at once, under the splash: losing sight there or on the title pauses
// nothing, so the splash's game-time clock runs on and the title opens over the game.
TEST(MainSceneSightLost, UnderTheSplashOfAResumedGameTheTitleStillOpens) {
    auto disk = std::make_shared<Disk>();
    disk->rows["LV"] = StoreValue::ofInt(5);
    disk->rows["Balls"] = StoreValue::ofInt(3);
    disk->rows["X40Y0"] = StoreValue::ofInt(4);
    auto s = openMainScene(disk);
    run(*s, 2);
    ASSERT_TRUE(controller(*s).GamePlay) << "the saved game resumed";
    loseSight(*s);
    run(*s, 60);
    EXPECT_TRUE(active(*s, "G4L")) << "the splash gave way to the title";
    EXPECT_FALSE(active(*s, "G2L"));
    loseSight(*s);
    run(*s, 2);
    EXPECT_FALSE(active(*s, "G2L")) << "the title covers the game";
}

// A drag held when the player loses sight is let go: the release that comes later, or never, fires
// nothing, and the next tap does not fire the old aim.
TEST(MainSceneSightLost, AHeldDragIsDropped) {
    auto disk = std::make_shared<Disk>();
    auto s = gameReadyToAim(disk);
    Gun& g = launcher(*s);
    const int nexLvfa = g.NexLvfa;
    const Vec2 pad = s->canvasPosition(*s->findControl("Button1"));
    const Camera& cam = s->camera();
    s->queueInput({InputEvent::Kind::PointerDown, pad, {}});
    run(*s, 1);
    s->queueInput({InputEvent::Kind::PointerMove, cam.worldToCanvas(cam.canvasToWorld(pad) + Vec2{-12, -6}), {}});
    run(*s, 1);
    loseSight(*s);
    run(*s, 1);
    s->queueInput({InputEvent::Kind::PointerUp, s->input().pointer(), {}});
    run(*s, 1);
    EXPECT_EQ(s->findByName("Button1")->get<Button1>()->i, 0);
    EXPECT_EQ(g.Balls, 0);
    EXPECT_EQ(g.NexLvfa, nexLvfa);

    click(*s, "Play");
    run(*s, 1);
    ASSERT_TRUE(shown(*s, "Button1"));
    s->queueInput({InputEvent::Kind::PointerDown, pad, {}});
    run(*s, 1);
    s->queueInput({InputEvent::Kind::PointerUp, pad, {}});
    run(*s, 1);
    EXPECT_EQ(g.Balls, 0) << "a tap is no shot";
    EXPECT_EQ(g.NexLvfa, nexLvfa);
}

// A press and release inside one frame, right after a shot, must not fire that shot again.
TEST(MainSceneAimPad, ATapInOneFrameDoesNotRepeatTheLastShot) {
    auto disk = std::make_shared<Disk>();
    auto s = gameReadyToAim(disk);
    create& c = controller(*s);
    aimAndFire(*s);
    ASSERT_TRUE(runUntil(*s, 1800, [&] { return c.LV == 2 && shown(*s, "Button1"); }));
    const int nexLvfa = launcher(*s).NexLvfa;
    click(*s, "Button1");
    run(*s, 2);
    EXPECT_EQ(launcher(*s).Balls, 0);
    EXPECT_EQ(launcher(*s).NexLvfa, nexLvfa);
}

struct EscapeCase {
    const char* name;
    const char* open;    // the screen shown before Escape, beside the game ("" for the game alone)
    bool paused;         // the pause screen is shown afterwards
    const char* closed;  // the screen Escape closes, if any
};

class MainSceneEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(MainSceneEscape, PausesOrClosesTheTopmostScreen) {
    const EscapeCase& c = GetParam();
    auto disk = std::make_shared<Disk>();
    auto s = gameReadyToAim(disk);
    if (std::string(c.open) == "G2L") click(*s, "Stop");
    if (std::string(c.open) == "G5L") click(*s, "BSize");
    run(*s, 1);
    key(*s, "Escape");
    run(*s, 1);
    EXPECT_EQ(active(*s, "G2L"), c.paused);
    if (*c.closed) EXPECT_FALSE(active(*s, c.closed));
    EXPECT_TRUE(active(*s, "G1L"));
}

INSTANTIATE_TEST_SUITE_P(Screens, MainSceneEscape,
                         ::testing::Values(EscapeCase{"Playing", "", true, ""},
                                           EscapeCase{"Paused", "G2L", false, "G2L"},
                                           EscapeCase{"SizeScreen", "G5L", false, "G5L"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Escape on the title over a saved game leaves that game alone: PLAY goes back to it playing.
TEST(MainSceneEscape, OnTheTitleLeavesTheGameBehindIt) {
    auto disk = std::make_shared<Disk>();
    {
        auto s = gameReadyToAim(disk);
        aimAndFire(*s);
        ASSERT_TRUE(runUntil(*s, 1800, [&] { return controller(*s).LV == 2 && controller(*s).YI == 0; }));
    }
    auto s = openMainScene(disk);
    ASSERT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); }));
    ASSERT_TRUE(controller(*s).GamePlay) << "the saved game resumed behind the title";
    key(*s, "Escape");
    run(*s, 1);
    EXPECT_FALSE(active(*s, "G2L"));
    click(*s, "Play4L");
    run(*s, 2);
    EXPECT_FALSE(active(*s, "G2L"));
    EXPECT_EQ(controller(*s).timeSpeed, 1.0f);
    EXPECT_TRUE(shown(*s, "Button1"));
}

// --- Leaving during the advance ------------------------------------------------------------------

struct LeaveCase {
    const char* name;
    bool sweepShown;  // left once the sweep's sensor is out, else between the new column and it
    int framesAfter;
};

class MainSceneHomeDuringTheAdvance : public ::testing::TestWithParam<LeaveCase> {};

// Pause during the advance, home, play: the board and level of the advance the player saw, its new
// column in place.
TEST_P(MainSceneHomeDuringTheAdvance, ResumesTheAdvanceThePlayerSaw) {
    const LeaveCase& k = GetParam();
    auto disk = std::make_shared<Disk>();
    auto s = gameReadyToAim(disk);
    create& c = controller(*s);
    c.Balls = 3;
    aimAndFire(*s);
    ASSERT_TRUE(runUntil(*s, 1800, [&] { return c.LV == 2 && c.YI == 1; }));
    if (k.sweepShown) ASSERT_TRUE(runUntil(*s, 60, [&] { return c.addY->activeSelf(); }));
    run(*s, k.framesAfter);
    ASSERT_EQ(c.addY->activeSelf(), k.sweepShown);
    click(*s, "Stop");
    run(*s, 1);
    const int balls = c.Balls;
    click(*s, "Home5L");
    run(*s, 30);
    ASSERT_TRUE(shown(*s, "Play4L"));

    auto again = openMainScene(disk);
    create& resumed = controller(*again);
    run(*again, 1);
    EXPECT_EQ(resumed.LV, 2);
    EXPECT_EQ(resumed.Balls, balls);
    run(*again, 5);
    int at40 = 0;
    for (const char* name : {"G4", "GAdd"})
        for (Object* o : named(*again, name)) at40 += o->position().x == 40;
    EXPECT_GE(at40, 7) << "the column that came with level 2 stands at x = 40";
}

INSTANTIATE_TEST_SUITE_P(Moments, MainSceneHomeDuringTheAdvance,
                         ::testing::Values(LeaveCase{"RightAfterTheColumn", false, 1},
                                           LeaveCase{"BeforeTheSweep", false, 20},
                                           LeaveCase{"DuringTheSweep", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A game lost between its new column and the sweep stays lost, whatever the card's home does.
TEST(MainSceneHomeDuringTheAdvance, ALostGameIsNotSavedAgain) {
    auto disk = std::make_shared<Disk>();
    auto s = gameReadyToAim(disk);
    create& c = controller(*s);
    aimAndFire(*s);
    ASSERT_TRUE(runUntil(*s, 1800, [&] { return c.LV == 2 && c.YI == 1; }));
    s->findByName("GameOverCollider")->get<GameOverCollider>()->gameoverB = true;
    ASSERT_TRUE(runUntil(*s, 600, [&] { return reachable(*s, "Home3L"); }));
    click(*s, "Home3L");
    run(*s, 2);

    auto again = openMainScene(disk);
    run(*again, 2);
    EXPECT_FALSE(controller(*again).GamePlay) << "no board to resume";
}

// --- Test scores and the best level ----------------------------------------------------------------

// The lab's test submissions (29 and 30) on the player's own store: the next sign-in's
// synchronisation leaves the best level alone.
TEST(MainSceneTopScore, TheLabsTestScoresNeverBecomeTheBestLevel) {
    const auto dir = std::filesystem::temp_directory_path() / ("salvo-topscore-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string boards = (dir / "store.sqlite.leaderboards.sqlite").string();
    auto disk = std::make_shared<Disk>();
    {
        auto lab = openScene(disk, &buildLabScene);
        auto services = installOfflineServices(*lab, boards, true);
        run(*lab, 2);
        click(*lab, "LabTests");
        run(*lab, 1);
        click(*lab, "m_connect");
        run(*lab, 4);
        click(*lab, "m_sbmit");
        run(*lab, 2);
        click(*lab, "m_sbmitNoCB");
        run(*lab, 4);
    }
    auto s = openMainScene(disk);
    auto services = installOfflineServices(*s, boards, true);
    run(*s, 120);
    ASSERT_EQ(s->findByName("m_userName")->text()->text, "Player") << "the synchronisation ran";
    EXPECT_EQ(s->store().getReal("TopScore"), 0.0f);
    EXPECT_EQ(s->findByName("ScoreTop")->text()->text, "TOP:0");
    services.reset();
    s.reset();
    std::filesystem::remove_all(dir);
}

// --- Small ones ----------------------------------------------------------------------------------

struct SkinCase {
    const char* name;
    int chosen;  // "SpriteS"
    bool owned;  // its unlock key holds 1
    const char* picture;
};

class MainSceneSkinPictures : public ::testing::TestWithParam<SkinCase> {};

// The ball-count icon, the size screen's preview and the title's ball wear the chosen skin, and
// never one the player does not own.
TEST_P(MainSceneSkinPictures, WearTheChosenSkin) {
    const SkinCase& c = GetParam();
    auto disk = std::make_shared<Disk>();
    disk->rows["SpriteS"] = StoreValue::ofInt(c.chosen);
    disk->rows[std::to_string(c.chosen)] = StoreValue::ofInt(c.owned ? 1 : 0);
    auto s = openMainScene(disk);
    ASSERT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); }));
    run(*s, 1);
    EXPECT_EQ(s->findByName("TitleBall")->image()->picture, c.picture);
    click(*s, "Play4L");
    run(*s, 2);
    EXPECT_EQ(s->findByName("BallIcon")->image()->picture, c.picture);
    click(*s, "BSize");
    run(*s, 2);
    EXPECT_EQ(s->findByName("unadd510")->image()->picture, c.picture);
}

INSTANTIATE_TEST_SUITE_P(Skins, MainSceneSkinPictures,
                         ::testing::Values(SkinCase{"Owned", 3, true, "ball3"}, SkinCase{"Locked", 5, false, "ball0"},
                                           SkinCase{"TheFirst", 0, true, "ball0"},
                                           SkinCase{"NoSuchSkin", 40, true, "ball0"}),
                         [](const auto& info) { return std::string(info.param.name); });

class MainSceneBannerPosition : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(MainSceneBannerPosition, AnUnknownOneIsLoggedOnce) {
    auto disk = std::make_shared<Disk>();
    const std::string settings = std::string(R"({"ads": {"banner_position": ")") + GetParam().first + "\"}}";
    auto s = openMainScene(disk, settings.c_str());
    run(*s, 60);
    int lines = 0;
    for (const std::string& line : s->log().lines(LogChannel::General))
        lines += line.find("banner position") != std::string::npos;
    EXPECT_EQ(lines, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Positions, MainSceneBannerPosition,
                         ::testing::Values(std::pair<const char*, int>{"top", 0},
                                           std::pair<const char*, int>{"bottom", 0},
                                           std::pair<const char*, int>{"middle", 1},
                                           std::pair<const char*, int>{"", 1}));

}  // namespace
}  // namespace salvo
