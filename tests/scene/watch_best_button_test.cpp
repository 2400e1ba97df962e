// WATCH BEST on the title and the game-over card: shown only while the host's viewer has a best game,
// a click asks the viewer for it, and the control is no part of the game a replay plays again.
#include "scene/watch_best_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/dump.h"
#include "app/replay.h"
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "scene/main_scene_fixture.h"

namespace salvo {
namespace {

using namespace salvo::scenetest;

struct FakeViewer final : ReplayViewer {
    bool available = false;
    int asked = 0;
    bool bestGameAvailable() override { return available; }
    void watchBestGame() override { ++asked; }
};

create& controller(Scene& s) { return *s.findWithTag("create")->get<create>(); }

void toTitle(Scene& s) {
    ASSERT_TRUE(runUntil(s, 240, [&] { return reachable(s, "Play4L"); }));
}

void toGameOver(Scene& s) {
    toTitle(s);
    click(s, "Play4L");
    run(s, 2);
    controller(s).GGameOverCollider->get<GameOverCollider>()->gameoverB = true;  // a block reached the line
    ASSERT_TRUE(runUntil(s, 20, [&] { return reachable(s, "Play3L"); }));
}

struct ScreenCase {
    const char* name;
    void (*reach)(Scene&);
    const char* screen;  ///< the screen the control is on
};

class WatchBest : public testing::TestWithParam<ScreenCase> {};

TEST_P(WatchBest, ShowsWhileTheViewerHasABestGameAndAClickAsksForIt) {
    auto disk = std::make_shared<Disk>();
    auto s = openMainScene(disk);
    GetParam().reach(*s);
    EXPECT_FALSE(shown(*s, "WatchBest")) << "a host without a viewer shows no control";

    FakeViewer viewer;
    s->services().replays = &viewer;
    run(*s, 1);
    EXPECT_FALSE(shown(*s, "WatchBest")) << "no best game kept yet";

    viewer.available = true;
    run(*s, 1);
    ASSERT_TRUE(reachable(*s, "WatchBest"));
    EXPECT_TRUE(s->findByName(GetParam().screen)->activeSelf());

    run(*s, 1);
    const auto storeBefore = dumpScene(*s, 0)["store"];
    click(*s, "WatchBest");
    run(*s, 1);
    EXPECT_EQ(viewer.asked, 1);
    EXPECT_TRUE(s->findByName(GetParam().screen)->activeSelf()) << "the game stays where it was";
    EXPECT_EQ(dumpScene(*s, 0)["store"], storeBefore);

    viewer.available = false;  // the kept game went away (or the viewer refused it)
    run(*s, 1);
    EXPECT_FALSE(shown(*s, "WatchBest"));
    s->services().replays = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Screens, WatchBest,
                         testing::Values(ScreenCase{"Title", &toTitle, "G4L"},
                                         ScreenCase{"GameOver", &toGameOver, "G3L"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WatchBestOnTheTitle, TheSkinScreenCoversIt) {
    auto s = openMainScene(std::make_shared<Disk>());
    FakeViewer viewer;
    viewer.available = true;
    s->services().replays = &viewer;
    toTitle(*s);
    run(*s, 1);
    ASSERT_TRUE(reachable(*s, "WatchBest"));
    click(*s, "Skins");
    run(*s, 2);
    EXPECT_FALSE(reachable(*s, "WatchBest"));
    s->services().replays = nullptr;
}

// Two games on the same input, one whose host offers the viewer (with a best game) and one whose
// host has none, clicked where the control is: the same digests and the same dump of objects.
TEST(WatchBestOutsideTheGame, AGameIsTheSameWhetherOrNotItsHostShowsTheControl) {
    FakeViewer viewer;
    viewer.available = true;
    auto shownTo = openMainScene(std::make_shared<Disk>());
    auto hidden = openMainScene(std::make_shared<Disk>());
    shownTo->services().replays = &viewer;
    const Vec2 watchBest{0, -316}, play{0, -40};
    auto both = [&](auto&& f) {
        f(*shownTo);
        f(*hidden);
    };
    auto clickAt = [](Scene& s, Vec2 at) {
        s.queueInput({InputEvent::Kind::PointerDown, at, {}});
        s.queueInput({InputEvent::Kind::PointerUp, at, {}});
    };
    for (int frame = 0; frame < 600; ++frame) {
        if (frame == 200 || frame == 400) both([&](Scene& s) { clickAt(s, watchBest); });
        if (frame == 300) both([&](Scene& s) { clickAt(s, play); });
        both([](Scene& s) { s.frame(kDt); });
        if (frame % 60 == 59) ASSERT_EQ(stateDigest(*shownTo), stateDigest(*hidden)) << "frame " << frame;
    }
    EXPECT_EQ(viewer.asked, 1) << "the click on the title reached the control, the one in play did not";
    EXPECT_TRUE(controller(*shownTo).GamePlay);
    EXPECT_EQ(dumpScene(*shownTo, 600)["objects"], dumpScene(*hidden, 600)["objects"]);
    shownTo->services().replays = nullptr;
}

}  // namespace
}  // namespace salvo
