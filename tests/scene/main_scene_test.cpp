#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/autoplay.h"
#include "app/services_setup.h"
#include "board/extra_ball_pickup.h"
#include "board/numbered_block.h"
#include "board/store_layout.h"
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "launcher/gun.h"
#include "platform/scene.h"
#include "scene/main_scene_fixture.h"
#include "scene/scenes.h"

namespace salvo {
namespace {

using namespace salvo::scenetest;

create& controller(Scene& s) { return *s.findWithTag("create")->get<create>(); }
Gun& launcher(Scene& s) { return *s.findByName("Gun")->get<Gun>(); }

/// A piece on the board as the saved board sees it: cell and value (-1 for a pickup).
using Cell = std::tuple<int, int, int>;

std::multiset<Cell> boardCells(Scene& s) {
    std::multiset<Cell> out;
    for (Object* o : named(s, "G4"))
        if (const HP* hp = o->get<HP>(); hp->Hp > 0)
            out.insert({static_cast<int>(o->position().x), static_cast<int>(o->position().y), hp->Hp});
    for (Object* o : named(s, "GAdd"))
        if (!o->get<RacketRightadd>()->eat)
            out.insert({static_cast<int>(o->position().x), static_cast<int>(o->position().y), -1});
    return out;
}

bool advanceOver(Scene& s) {
    const create& c = controller(s);
    return c.YI == 0 && c.I == 0 && !c.addY->activeSelf();
}

// --- A volley, its board advance, and the resumed board --------------------------------------

TEST(MainScene, VolleyAdvancesTheBoardAndTheSavedBoardResumesIt) {
    auto disk = std::make_shared<Disk>();
    auto s = openMainScene(disk);
    ASSERT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); })) << "the splash never opened the title";

    click(*s, "Play4L");
    run(*s, 1);
    // The first frame of the game spawns a column at the right edge: one pickup, six or seven
    // blocks, on distinct rows.
    std::set<float> rows;
    for (const char* name : {"G4", "GAdd"})
        for (Object* o : named(*s, name)) {
            EXPECT_EQ(o->position().x, 48);
            rows.insert(o->position().y);
        }
    EXPECT_EQ(named(*s, "GAdd").size(), 1u);
    EXPECT_GE(named(*s, "G4").size(), 6u);
    EXPECT_LE(named(*s, "G4").size(), 7u);
    EXPECT_EQ(rows.size(), named(*s, "G4").size() + 1);
    for (float y : rows) EXPECT_TRUE(y >= -20 && y <= 20);

    ASSERT_TRUE(runUntil(*s, 300, [&] { return shown(*s, "Button1") && advanceOver(*s); }));
    create& c = controller(*s);
    ASSERT_EQ(c.LV, 1);
    // Four balls this volley (as after three pickups), so the launch rhythm shows.
    c.Balls = 4;
    std::vector<std::pair<ObjectRef, int>> hpBefore;
    for (Object* o : named(*s, "G4")) {
        EXPECT_EQ(o->position().x, 40) << "the first sweep moves the new column to x = 40";
        hpBefore.emplace_back(o->ref(), o->get<HP>()->Hp);
    }

    // Press the aim pad, drag down and to the left, release.
    const Vec2 pad = s->canvasPosition(*s->findControl("Button1"));
    const Camera& cam = s->camera();
    s->queueInput({InputEvent::Kind::PointerDown, pad, {}});
    run(*s, 1);
    for (int k = 1; k <= 4; ++k) {
        s->queueInput({InputEvent::Kind::PointerMove,
                       cam.worldToCanvas(cam.canvasToWorld(pad) + Vec2{-6.0f * k, -3.2f * k}),
                       {}});
        run(*s, 1);
    }
    s->queueInput({InputEvent::Kind::PointerUp, s->input().pointer(), {}});

    std::set<std::uint32_t> seen;
    std::vector<double> launchedAt;
    int lostHp = 0;
    const bool over = runUntil(*s, 1800, [&] {
        for (Object* o : named(*s, "Ball"))
            if (seen.insert(o->id()).second) launchedAt.push_back(s->time().time);
        return !launchedAt.empty() && !s->findWithTag("ball") && c.LV == 2;
    });
    ASSERT_TRUE(over) << "the volley never ended";
    for (const auto& [block, hp] : hpBefore) lostHp += block ? hp - block->get<HP>()->Hp : hp;

    ASSERT_EQ(launchedAt.size(), 4u);
    for (std::size_t k = 1; k < launchedAt.size(); ++k) {
        const double gap = launchedAt[k] - launchedAt[k - 1];
        EXPECT_GE(gap, 0.1 - 1e-4) << "ball " << k;
        EXPECT_LE(gap, 0.1 + kDt + 1e-4) << "ball " << k;
    }
    EXPECT_GT(lostHp, 0) << "no ball touched a block";
    EXPECT_EQ(c.LV, 2);
    EXPECT_EQ(launcher(*s).NexLv, 2);

    // The level advance spawned the next column at the right edge, in the same frame step.
    int atEdge = 0;
    for (const char* name : {"G4", "GAdd"})
        for (Object* o : named(*s, name)) atEdge += o->position().x == 48;
    EXPECT_GE(atEdge, 7);

    ASSERT_TRUE(runUntil(*s, 240, [&] { return advanceOver(*s); }));
    run(*s, 30);  // the pieces slide to their new columns
    for (const auto& [block, hp] : hpBefore) {
        if (block && block->get<HP>()->Hp > 0) {
            EXPECT_EQ(block->position().x, 36) << "the board moved one column left";
        }
    }

    // The saved board: level, ball count and every piece in its cell, already on the file.
    const std::multiset<Cell> board = boardCells(*s);
    Store& store = s->store();
    EXPECT_EQ(store.getInt("LV"), 2);
    EXPECT_EQ(store.getInt("Balls"), c.Balls);
    int recorded = 0;
    for (int x = 0; x <= 40; x += 4)
        for (int y = -20; y <= 20; y += 4) recorded += store.getInt(cellKey(x, y)) != 0;
    EXPECT_EQ(static_cast<std::size_t>(recorded), board.size());
    for (const auto& [x, y, v] : board) {
        EXPECT_EQ(store.getInt(cellKey(x, y)), v) << cellKey(x, y);
        ASSERT_TRUE(disk->rows.count(cellKey(x, y)));
        EXPECT_EQ(disk->rows.at(cellKey(x, y)).i, v) << cellKey(x, y) << " not committed";
    }
    EXPECT_EQ(disk->rows.at("LV").i, 2);

    // A second run on the same file resumes that board at once.
    auto again = openMainScene(disk);
    run(*again, 3);
    const create& c2 = controller(*again);
    EXPECT_TRUE(c2.GamePlay);
    EXPECT_EQ(c2.LV, 2);
    EXPECT_EQ(c2.Balls, c.Balls);
    EXPECT_EQ(launcher(*again).NexLv, 2);
    EXPECT_EQ(boardCells(*again), board);
}

// --- Screens: the scene binds each control to its handler -----------------------------------

struct ScreenCase {
    const char* open;    ///< control that opens the screen
    const char* screen;  ///< the screen it opens
    const char* leave;   ///< control on that screen
    const char* after;   ///< screen shown after it
};

class MainSceneScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(MainSceneScreens, ControlsOpenAndLeaveTheirScreens) {
    const ScreenCase& k = GetParam();
    auto s = openMainScene(std::make_shared<Disk>());
    ASSERT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); }));
    click(*s, "Play4L");
    run(*s, 2);
    click(*s, k.open);
    run(*s, 1);
    EXPECT_TRUE(s->findByName(k.screen)->activeSelf());
    click(*s, k.leave);
    run(*s, 1);
    EXPECT_FALSE(s->findByName(k.screen)->activeSelf());
    EXPECT_TRUE(s->findByName(k.after)->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Cases, MainSceneScreens,
                         ::testing::Values(ScreenCase{"Stop", "G2L", "Play", "G1L"},
                                           ScreenCase{"Stop", "G2L", "Home5L", "G4L"},
                                           ScreenCase{"BSize", "G5L", "Close5L", "G1L"},
                                           ScreenCase{"BSize", "G5L", "Home5L", "G4L"}));

struct GameOverCase {
    const char* control;
    bool playing;       ///< a game runs afterwards
    const char* shows;  ///< the screen shown afterwards
};

class MainSceneGameOver : public ::testing::TestWithParam<GameOverCase> {};

TEST_P(MainSceneGameOver, GameOverScreenActions) {
    const GameOverCase& k = GetParam();
    auto s = openMainScene(std::make_shared<Disk>());
    ASSERT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); }));
    click(*s, "Play4L");
    run(*s, 2);
    // As when a block reaches the game-over sensor.
    controller(*s).GGameOverCollider->get<GameOverCollider>()->gameoverB = true;
    // The first game over of an install also asks for a rating, beside the screen's buttons.
    ASSERT_TRUE(runUntil(*s, 10, [&] { return shown(*s, "Play3L") && shown(*s, "C_3L02DoyoulikethisgameButton"); }));
    click(*s, k.control);
    run(*s, 2);
    EXPECT_EQ(controller(*s).GamePlay, k.playing);
    EXPECT_FALSE(s->findByName("G3L")->activeSelf());
    EXPECT_TRUE(s->findByName(k.shows)->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Cases, MainSceneGameOver,
                         ::testing::Values(GameOverCase{"Play3L", true, "G1L"}, GameOverCase{"Continue3L", true, "G1L"},
                                           GameOverCase{"Home3L", false, "G4L"}, GameOverCase{"Quit3L", false, "G4L"}));

struct BestGameKept final : ReplayViewer {
    bool bestGameAvailable() override { return true; }
    void watchBestGame() override {}
};

class MainSceneGameOverCard : public ::testing::TestWithParam<bool> {};

// Both ways up: the card holds its buttons, WATCH BEST among them, with the rating prompt clear of it,
// and nothing of the board (the aim's preview, the count beside the launcher) shows through or beside it.
TEST_P(MainSceneGameOverCard, HoldsItsButtonsAndNothingOfTheBoardShows) {
    const bool upright = GetParam();
    auto s = openMainScene(std::make_shared<Disk>());
    BestGameKept viewer;
    s->services().replays = &viewer;
    if (upright) s->queueInput({InputEvent::Kind::Canvas, {kPortraitCanvas.width, kPortraitCanvas.height}, {}});
    ASSERT_TRUE(runUntil(*s, 120, [&] { return shown(*s, "Play4L"); }));
    click(*s, "Play4L");
    run(*s, 2);
    controller(*s).GGameOverCollider->get<GameOverCollider>()->gameoverB = true;
    ASSERT_TRUE(runUntil(
        *s, 600, [&] { return reachable(*s, "Play3L") && s->findByName("GameOverSlide")->localPosition().y == 0; }));
    ASSERT_TRUE(shown(*s, "C_3L02DoyoulikethisgameButton"));
    const Box card = boxOf(*s, "GameOverCard");
    for (const char* control : {"Continue3L", "Play3L", "Home3L", "Quit3L", "m_nativeUI2", "WatchBest"}) {
        EXPECT_TRUE(reachable(*s, control)) << control;
        EXPECT_TRUE(card.holds(boxOf(*s, control))) << control;
    }
    EXPECT_FALSE(card.meets(boxOf(*s, "G_3L02Doyoulikethisgame")));
    EXPECT_EQ(s->findByName("GameOverCard")->panel()->color.a, 255);
    EXPECT_FALSE(s->findByName("Gun")->trajectory()->drawOnPredict);
    EXPECT_EQ(s->findByName("LauncherCount")->text()->text, "");
    s->services().replays = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Orientations, MainSceneGameOverCard, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Upright" : "Landscape"); });

// --- Decorative motion ------------------------------------------------------------------------

TEST(MainSceneDecor, TheTitleFloatsInItsBandAndPickupsSpin) {
    auto s = openMainScene(std::make_shared<Disk>());
    ASSERT_TRUE(runUntil(*s, 120, [&] { return reachable(*s, "Play4L"); }));
    const Object& title = *s->findByName("Title");
    float low = 1e9f, high = -1e9f;
    for (int f = 0; f < 200; ++f) {
        run(*s, 1);
        low = std::min(low, s->canvasPosition(title).y);
        high = std::max(high, s->canvasPosition(title).y);
    }
    // PosY's 85 local units, at the frame's scale: a gentle float that stays clear of the
    // subtitle below (y 50) and the top row of controls.
    EXPECT_NEAR(high - low, 0.3f * 85, 2.0f);
    EXPECT_GT(low, 120);
    EXPECT_LT(high, 190);

    click(*s, "Play4L");
    run(*s, 2);
    ASSERT_EQ(named(*s, "GAdd").size(), 1u);
    Object& pickup = *named(*s, "GAdd")[0];
    Object& ringPicture = *pickup.findChild("PickupRing");
    const float before = ringPicture.rotation().z;
    run(*s, 30);
    EXPECT_NEAR(ringPicture.rotation().z - before, 90 * 0.5f, 1.0f) << "90 degrees a second";
    EXPECT_EQ(pickup.rotation().z, 0) << "the \"+1\" stays upright";
}

// --- The title's leaderboard button ---------------------------------------------------------

TEST(MainSceneLeaderboard, TheTitleOpensTheLeaderboardScreenAndItCloses) {
    auto s = openMainScene(std::make_shared<Disk>());
    auto services = installOfflineServices(*s, ":memory:", true);
    ASSERT_TRUE(runUntil(*s, 120, [&] { return reachable(*s, "m_nativeUI"); }));
    click(*s, "m_nativeUI");
    run(*s, 3);
    EXPECT_EQ(requestCount(*s, "showAllLeaderboards"), 1);
    ASSERT_TRUE(reachable(*s, "LeaderboardClose")) << "the signed-in player sees the screen";
    EXPECT_FALSE(reachable(*s, "Play4L"));
    click(*s, "LeaderboardClose");
    run(*s, 2);
    EXPECT_FALSE(shown(*s, "LeaderboardClose"));
    EXPECT_TRUE(reachable(*s, "Play4L"));
}

// --- The bot --------------------------------------------------------------------------------

TEST(MainSceneAutoplay, PlaysToAGameOverAndOnIntoANewGame) {
    auto s = openMainScene(std::make_shared<Disk>());
    // As in a headless run: the banner, the sign-in and the videos of play-again are all there.
    auto services = installOfflineServices(*s, ":memory:", true);
    auto bot = makeAutoplay(7);
    int gameOvers = 0;
    bool wasOver = false;
    int levelAfterFirstOver = 0;
    for (int f = 0; f < 20000 && levelAfterFirstOver < 3; ++f) {
        bot(*s);
        s->frame(kDt);
        services->update(kDt);
        const bool over = s->findByName("G3L")->activeSelf();
        if (over && !wasOver) ++gameOvers;
        wasOver = over;
        const create& c = controller(*s);
        if (gameOvers > 0 && c.GamePlay) levelAfterFirstOver = std::max(levelAfterFirstOver, c.LV);
    }
    EXPECT_GE(gameOvers, 1);
    // The new game is played, not lost at once: it reaches level 3.
    EXPECT_GE(levelAfterFirstOver, 3);

    int videos = 0, submissions = 0;
    for (const ServiceRequest& r : s->requests().all()) {
        videos += r.kind == "showVideo" && r.args == std::vector<std::string>{"rewardedVideo"};
        submissions += r.kind == "submitScore" && !r.args.empty() && r.args[0] == controller(*s).leaderboard;
    }
    EXPECT_GE(videos, 1) << "play again shows the rewarded video";
    EXPECT_GE(submissions, 1) << "the signed-in player's best level reaches the leaderboard";
}

TEST(MainSceneAutoplay, SameSeedPlaysTheSameGame) {
    auto play = [](std::uint32_t seed) {
        auto s = openMainScene(std::make_shared<Disk>());
        auto bot = makeAutoplay(seed);
        for (int f = 0; f < 3000; ++f) {
            bot(*s);
            s->frame(kDt);
        }
        return std::make_tuple(controller(*s).LV, controller(*s).Balls, boardCells(*s));
    };
    EXPECT_EQ(play(3), play(3));
}

}  // namespace
}  // namespace salvo
