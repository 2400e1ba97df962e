// The controller's handlers: boosters, pause, play again, continue, home and quit.
#include <gtest/gtest.h>

#include <string>

#include "flow/flow_fixture.h"
#include "flow/game_controller.h"

namespace salvo::flow_test {
namespace {

// Calls the controller's handlers directly on a FlowScene, then steps frames and reads what
// followed in the store, the screens, the launcher and the pieces. Most tests start from
// newGameSettled, which plays a new game until its board is saved; lostAtLevel goes on from there
// to a game over. Levels advance through the launcher, either by finishVolley or by raising NexLv
// and NexLvfa together, and the controller takes the new level in the next step. What a handler
// does at once is therefore checked before a step, and what the controller has to carry out is
// checked after one.
void newGameSettled(FlowScene& f) {
    f.begin();
    f.ctl->Play4L();
    f.settle();
}

/// Plays on to a game over after a few levels, with a board saved.
void lostAtLevel(FlowScene& f, int level) {
    newGameSettled(f);
    // With both counters set to the same level, the controller goes straight to it in the next
    // step, without a volley being fired.
    f.gun->NexLv = f.gun->NexLvfa = level;
    f.step();
    f.settle();
    // Set by hand in place of a block reaching the sensor; the controller ends the game in the
    // step that follows.
    f.gameOver->gameoverB = true;
    f.step();
    // A failed ASSERT returns from this helper only, so the calling test would still run on.
    ASSERT_FALSE(f.ctl->GamePlay);
}

// --- Paid boosters ------------------------------------------------------------------------

struct Booster {
    const char* name;
    // Pointers to members let one test body serve both boosters: the handler is called, and its
    // flag and counters read, through the same row.
    void (create::*take)();
    bool create::*flag;
    int create::*timesOfUse;
    int create::*cooldown;
    // Points to a FlowScene member that is itself an Object*, hence the double access in
    // (f.*b.button)->button().
    Object* FlowScene::*button;
};

const Booster kAttack{"atkx2",           &create::atkx2,       &create::Batkx2, &create::atkx2TimesOfUse,
                      &create::Batkx2CD, &FlowScene::buttonAtk};
const Booster kDouble{"sx2", &create::sx2, &create::Bsx2, &create::x2TimesOfUse, &create::Bsx2CD, &FlowScene::buttonSx};

// Each case runs on a settled new game moved to level 3, so the first cooldown ends at level 3 + 9
// = 12.
class ControllerPaidBooster : public ::testing::TestWithParam<Booster> {
protected:
    FlowScene f;
    // Can be bound here because GoogleTest sets the parameter before it constructs the fixture.
    const Booster& b = GetParam();
    void SetUp() override {
        newGameSettled(f);
        // Written straight into the controller; the launcher's counters are not touched.
        f.ctl->LV = 3;
    }
    // The inner brackets are needed, as a call binds tighter than ->*.
    void take() { (f.ctl->*b.take)(); }
};

TEST_P(ControllerPaidBooster, CooldownShrinksWithEachVideoThenStaysAtSix) {
    // Counted from level 3, the six uses give cooldown levels 12, 11, 10, 9, 9 and 9.
    const int levelsLeft[] = {9, 8, 7, 6, 6, 6};
    // The fifth and sixth uses show no further video, yet still set the flag and the cooldown.
    const int videos[] = {1, 2, 3, 4, 4, 4};
    for (int use = 0; use < 6; ++use) {
        SCOPED_TRACE(use);
        // The handler is called directly, so the button disabled by the first use does not hold
        // back the later ones.
        take();
        EXPECT_TRUE(f.ctl->*b.flag);
        // The cooldown is stored as the level at which it ends, not as a number of levels, so LV
        // is subtracted.
        EXPECT_EQ(f.ctl->*b.cooldown - f.ctl->LV, levelsLeft[use]);
        EXPECT_EQ(f.videos.count("video"), videos[use]);
        EXPECT_FALSE((f.*b.button)->button()->enabled);
    }
}

TEST_P(ControllerPaidBooster, LabelCountsDownAndTheButtonComesBackAtTheCooldownLevel) {
    take();
    // The row holds no label, so the handler pointer decides which one belongs to the booster.
    Object* label = b.take == &create::atkx2 ? f.tatk : f.tsx;
    f.step();
    EXPECT_EQ(label->text()->text, "9");
    EXPECT_FALSE((f.*b.button)->button()->enabled);
    // The label reads 12 - 4 = 8 at level 4 and "1" at level 11; at level 12 it is empty and the
    // button is enabled again.
    for (int level = 4; level <= 12; ++level) {
        f.gun->NexLv = f.gun->NexLvfa = level;
        f.step();
        EXPECT_FALSE(f.ctl->*b.flag);  // the level advance ends it
        EXPECT_EQ(label->text()->text, level < 12 ? std::to_string(12 - level) : "");
        EXPECT_EQ((f.*b.button)->button()->enabled, level >= 12);
    }
}

TEST_P(ControllerPaidBooster, NewGameResetsCooldownsButNotAFlagTakenBeforeTheGameOver) {
    take();
    // A second use makes sure that both the use counter and the cooldown have something to lose in
    // the reset.
    take();
    f.gameOver->gameoverB = true;
    f.step();
    f.ctl->Home3L();
    // No step runs between the handlers and the checks, so the reset is done by the handlers
    // themselves. The flag survives it; a level advance is what ends it.
    f.ctl->Play4L();
    EXPECT_EQ(f.ctl->*b.cooldown, 0);
    EXPECT_EQ(f.ctl->*b.timesOfUse, 0);
    EXPECT_TRUE(f.ctl->*b.flag);
}

// The grounds for refusing a booster: no video ready, no video service at all, or a ball of either
// tag in play.
enum class Refusal { NotReady, NoService, BallInPlay, BallX2InPlay };

// Every booster is paired with every refusal, which makes eight cases.
class ControllerBoosterRefused : public ::testing::TestWithParam<std::tuple<Booster, Refusal>> {};

TEST_P(ControllerBoosterRefused, ChangesNothing) {
    auto [b, why] = GetParam();
    FlowScene f;
    newGameSettled(f);
    if (why == Refusal::NotReady) f.videos.ready = false;
    // The handler must cope with a null service. The fixture's own videos object lives on, so its
    // list of shown videos can still be checked.
    if (why == Refusal::NoService) f.scene->services().videos = nullptr;
    if (why == Refusal::BallInPlay) f.spawnBall("ball");
    if (why == Refusal::BallX2InPlay) f.spawnBall("ballx2");
    // Gives the controller a frame in which to notice the spawned ball before the handler is
    // called.
    f.step();
    (f.ctl->*b.take)();
    EXPECT_FALSE(f.ctl->*b.flag);
    EXPECT_EQ(f.ctl->*b.timesOfUse, 0);
    EXPECT_EQ(f.ctl->*b.cooldown, 0);
    EXPECT_TRUE(f.videos.shown.empty());
    // The button stays enabled, so the player can try again once the obstacle has gone.
    EXPECT_TRUE((f.*b.button)->button()->enabled);
}

// The generator names the cases after the handler instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Boosters, ControllerPaidBooster, ::testing::Values(kAttack, kDouble),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Boosters, ControllerBoosterRefused,
                         ::testing::Combine(::testing::Values(kAttack, kDouble),
                                            ::testing::Values(Refusal::NotReady, Refusal::NoService,
                                                              Refusal::BallInPlay, Refusal::BallX2InPlay)));

TEST(ControllerPaidBoosters, BothTogetherKeepTheirOwnCountersAndCooldowns) {
    FlowScene f;
    newGameSettled(f);
    f.ctl->atkx2();
    f.ctl->atkx2();
    f.ctl->sx2();
    EXPECT_TRUE(f.ctl->Batkx2 && f.ctl->Bsx2);
    EXPECT_EQ(f.ctl->atkx2TimesOfUse, 2);
    EXPECT_EQ(f.ctl->x2TimesOfUse, 1);
    // Two uses at level 1 give 1 + 8 = 9, while the single use of the other booster still gets the
    // full nine levels: 1 + 9 = 10.
    EXPECT_EQ(f.ctl->Batkx2CD, 1 + 8);
    EXPECT_EQ(f.ctl->Bsx2CD, 1 + 9);
}

// One row for Xx2: cooldown level, current level, flag and button state before the call, then the
// label and button state expected after it. Both boosters get the same values and must give the
// same result.
struct Labels {
    int cd, lv;
    bool flag, enabledBefore;
    const char* text;
    bool enabledAfter;
};

class ControllerBoosterLabels : public ::testing::TestWithParam<Labels> {};

TEST_P(ControllerBoosterLabels, FollowCooldownAndLevel) {
    const Labels& l = GetParam();
    FlowScene f;
    f.begin();
    f.ctl->Bsx2CD = f.ctl->Batkx2CD = l.cd;
    f.ctl->LV = l.lv;
    f.ctl->Bsx2 = f.ctl->Batkx2 = l.flag;
    f.buttonSx->button()->enabled = f.buttonAtk->button()->enabled = l.enabledBefore;
    // Called without a frame step, so nothing but this method can have changed the labels and
    // buttons.
    f.ctl->Xx2();
    for (Object* label : {f.tatk, f.tsx}) EXPECT_EQ(label->text()->text, l.text);
    for (Object* button : {f.buttonAtk, f.buttonSx}) EXPECT_EQ(button->button()->enabled, l.enabledAfter);
}

// The label is the cooldown minus the level, 12 - 3 = 9, and empty once the level has reached the
// cooldown, so 12 against 15 never shows -3. With the flag off, the button follows the cooldown;
// with the flag on, it keeps its earlier state, as the last two rows show for both states.
INSTANTIATE_TEST_SUITE_P(Rows, ControllerBoosterLabels,
                         ::testing::Values(Labels{12, 3, false, true, "9", false},
                                           Labels{12, 12, false, false, "", true},
                                           Labels{12, 15, false, false, "", true}, Labels{0, 1, false, false, "", true},
                                           Labels{12, 3, true, true, "9", true}, Labels{4, 5, true, false, "", false}));

// --- Time booster and size screen --------------------------------------------------------------

struct Toggle {
    float before, after;
};

class ControllerTimeBooster : public ::testing::TestWithParam<Toggle> {};

TEST_P(ControllerTimeBooster, TogglesOneAndThreeOnly) {
    FlowScene f;
    newGameSettled(f);
    f.ctl->timeSpeed = GetParam().before;
    f.ctl->Timex3();
    EXPECT_EQ(f.ctl->timeSpeed, GetParam().after);
    // timeSpeed reaches the scene's clock in the controller's step, which also runs when the speed
    // is 0.
    f.step();
    EXPECT_EQ(f.scene->time().timeScale, GetParam().after);
}

// Speeds other than 1 and 3 pass through unchanged; in particular, a speed of 0 must not be turned
// into a running clock.
INSTANTIATE_TEST_SUITE_P(Speeds, ControllerTimeBooster,
                         ::testing::Values(Toggle{1, 3}, Toggle{3, 1}, Toggle{0, 0}, Toggle{2, 2}));

TEST(ControllerTimeBoosterEnd, EndsAtTheNextLevelAdvance) {
    FlowScene f;
    newGameSettled(f);
    f.ctl->Timex3();
    f.step();
    EXPECT_EQ(f.scene->time().timeScale, 3);
    f.finishVolley();
    // The level advance is taken in this step and puts the speed back to 1.
    f.step();
    EXPECT_EQ(f.ctl->timeSpeed, 1);
}

TEST(ControllerSizeButton, OpensTheSizeScreen) {
    FlowScene f;
    newGameSettled(f);
    f.ctl->BSize();
    EXPECT_TRUE(f.g5->activeSelf());
}

// --- Pause ---------------------------------------------------------------------------------

TEST(ControllerPause, StopsGameTimeWithASoundAndResumeRunsAtNormalSpeed) {
    FlowScene f;
    newGameSettled(f);
    f.finishVolley();
    f.step();  // a board advance has begun
    // Tripled before the pause, so that a resume at speed 1 can be told from a return to the
    // earlier speed.
    f.ctl->Timex3();
    f.ctl->Stop();
    // An ASSERT, because front() on an empty list would be undefined.
    ASSERT_EQ(f.named("pauseSound").size(), 1u);
    EXPECT_EQ(f.named("pauseSound").front()->position(), (Vec3{1, 2, 2}));
    EXPECT_EQ(f.named("pauseSound").front()->rotation(), (Vec3{0, 0, 0}));
    EXPECT_TRUE(f.g2->activeSelf());
    f.step();  // this frame's time was already running
    EXPECT_EQ(f.scene->time().timeScale, 0);
    // Read only now, since the step above still added its time.
    const float frozen = f.ctl->ttime;
    f.step(20);
    EXPECT_EQ(f.ctl->YI, 1);  // the advance waits with the clock
    EXPECT_EQ(f.ctl->ttime, frozen);

    f.ctl->Play();
    EXPECT_FALSE(f.g2->activeSelf());
    // The first step still runs on the stopped clock and sets the scale to 1; the second is the
    // first to add time. That is why ttime grows by one kDt and not two.
    f.step(2);
    EXPECT_EQ(f.scene->time().timeScale, 1);
    EXPECT_EQ(f.ctl->ttime, frozen + kDt);
}

// --- After a game over ---------------------------------------------------------------------

TEST(ControllerGameOverScreen, PlayAgainStartsAtLevelOneOnAClearedBoard) {
    FlowScene f;
    lostAtLevel(f, 6);
    // The cooldown, the use counter and "Continue" get non-zero values first, so that their reset
    // shows.
    f.ctl->Batkx2CD = 14;
    f.ctl->x2TimesOfUse = 3;
    f.store().setReal("Continue", 1.0f);
    f.ctl->Play3L();
    EXPECT_EQ(f.store().getReal("Continue"), 0.0f);
    EXPECT_EQ(f.videos.count("rewardedVideo"), 1);
    EXPECT_TRUE(f.ctl->GamePlay);
    EXPECT_TRUE(f.g1->activeSelf());
    EXPECT_FALSE(f.g3->activeSelf());
    EXPECT_FALSE(f.gameOver->gameoverB);
    EXPECT_EQ(f.ctl->LV, 1);
    EXPECT_EQ(f.ctl->Balls, 1);
    EXPECT_EQ(f.ctl->Batkx2CD, 0);
    EXPECT_EQ(f.ctl->x2TimesOfUse, 0);
    EXPECT_EQ(f.gun->NexLv, 1);
    EXPECT_EQ(f.gun->NexLvfa, 1);
    // A column is requested but not yet made, which is why the saved cells are still empty until
    // the next step.
    EXPECT_EQ(f.ctl->I, 1);
    EXPECT_TRUE(f.savedCells().empty());
    f.step();
    // The new column may stand at 48 or already at 44, so both places are counted. It has seven
    // pieces when R is 7 and eight otherwise.
    EXPECT_EQ(f.piecesAt(48).size() + f.piecesAt(44).size(), f.ctl->R == 7 ? 7u : 8u);
}

TEST(ControllerGameOverScreen, ContinueOnceKeepsLevelAndBoostersWithANewColumn) {
    FlowScene f;
    lostAtLevel(f, 14);
    // The cooldown and the ball count differ from a new game's values, so a reset by mistake would
    // show.
    f.ctl->Bsx2CD = 20;
    f.ctl->Balls = 7;
    f.ctl->Continue3L();
    EXPECT_EQ(f.store().getReal("Continue"), 1.0f);
    EXPECT_EQ(f.videos.count("rewardedVideo"), 1);
    EXPECT_TRUE(f.ctl->GamePlay);
    EXPECT_FALSE(f.gameOver->gameoverB);
    EXPECT_FALSE(f.g3->activeSelf());
    EXPECT_EQ(f.ctl->LV, 14);
    EXPECT_EQ(f.ctl->Balls, 7);
    EXPECT_EQ(f.ctl->Bsx2CD, 20);
    EXPECT_EQ(f.gun->NexLv, 14);
    f.step(2);
    for (Object* o : f.piecesAt(44))
        if (!o->get<Piece>()->pickup) {
            // Blocks of the new column carry 42 at level 14; pickups are left out of the check.
            EXPECT_EQ(o->get<Piece>()->value, 42);
        }
    // Without this the loop above would also pass on an empty column.
    EXPECT_FALSE(f.piecesAt(44).empty());
}

TEST(ControllerGameOverScreen, HomeLeavesForTheTitleAndEmptiesTheBoard) {
    FlowScene f;
    lostAtLevel(f, 3);
    Object& ball = f.spawnBall("ball");
    f.gun->Balls = 4;
    f.store().setReal("Continue", 1.0f);
    // Left at triple speed to show that going home puts it back to 1.
    f.ctl->timeSpeed = 3;
    f.ctl->Home3L();
    EXPECT_EQ(f.store().getReal("Continue"), 0.0f);
    EXPECT_EQ(f.videos.count("rewardedVideo"), 1);
    EXPECT_EQ(f.store().getInt("Back"), 2);
    EXPECT_EQ(f.gun->Balls, 0);
    EXPECT_TRUE(f.gameOver->gameoverB);
    EXPECT_FALSE(f.ctl->GamePlay);
    for (Object* s : {f.g1, f.g2, f.g3, f.g5}) EXPECT_FALSE(s->activeSelf());
    EXPECT_TRUE(f.g4->activeSelf());
    EXPECT_EQ(f.ctl->timeSpeed, 1);
    EXPECT_TRUE(ball.ref());  // the balls remove themselves ("Back" = 2)

    f.ctl->Play4L();
    // Has to be cleared for the new game, as balls remove themselves while it is 2.
    EXPECT_EQ(f.store().getInt("Back"), 0);
    EXPECT_EQ(f.ctl->LV, 1);
}

TEST(ControllerGameOverScreen, QuitResetsTheGameAndClearsTheBoard) {
    FlowScene f;
    lostAtLevel(f, 5);
    f.ctl->atkx2TimesOfUse = 2;
    f.ctl->Quit3L();
    EXPECT_EQ(f.store().getReal("Continue"), 0.0f);
    EXPECT_EQ(f.store().getInt("Back"), 2);
    EXPECT_TRUE(f.gameOver->gameoverB);
    EXPECT_FALSE(f.ctl->GamePlay);
    EXPECT_TRUE(f.g4->activeSelf());
    EXPECT_FALSE(f.g3->activeSelf());
    // Quitting resets level, balls and counters at once, without waiting for the next Play4L.
    EXPECT_EQ(f.ctl->LV, 1);
    EXPECT_EQ(f.ctl->Balls, 1);
    EXPECT_EQ(f.ctl->I, 1);
    EXPECT_EQ(f.ctl->atkx2TimesOfUse, 0);
    EXPECT_EQ(f.gun->NexLvfa, 1);
    EXPECT_TRUE(f.savedCells().empty());
    // The saved cells are empty straight away, but the durable copy is checked only after a step.
    f.step();
    EXPECT_TRUE(f.durableCells().empty());
}

TEST(ControllerGameOverScreen, ContinueIsOfferedAgainAfterPlayAgain) {
    FlowScene f;
    lostAtLevel(f, 2);
    f.ctl->Continue3L();
    f.gameOver->gameoverB = true;
    f.step();
    // 1 marks the continue as used. A second game over leaves it so, and playing again clears it.
    EXPECT_EQ(f.store().getReal("Continue"), 1.0f);
    f.ctl->Play3L();
    EXPECT_EQ(f.store().getReal("Continue"), 0.0f);
}

// --- Leaving a game ------------------------------------------------------------------------

// Left between a level's new column and its sweep: the board the player saw, that column and level
// with it, is the one the next play resumes.
TEST(ControllerHome5L, LeavingMidGameKeepsTheBoardOnScreenForTheNextPlay) {
    FlowScene f;
    newGameSettled(f);
    f.finishVolley();
    // Level 2 gets 4 balls and level 3 gets 9, so the count restored at the end tells which level
    // was resumed.
    f.ctl->Balls = 4;
    f.step();
    f.settle();  // level 2 saved with its board
    auto board = f.savedCells();
    f.finishVolley();
    f.ctl->Balls = 9;
    f.step();  // level 3, its column in but not yet swept
    ASSERT_EQ(f.ctl->YI, 1);
    f.ctl->Home5L();
    EXPECT_TRUE(f.g4->activeSelf());
    EXPECT_FALSE(f.ctl->GamePlay);
    EXPECT_TRUE(f.gameOver->gameoverB);
    EXPECT_EQ(f.store().getInt("Back"), 2);
    f.step(3);
    // The board of level 2 must have been replaced by the one with level 3's column.
    EXPECT_NE(f.savedCells(), board);
    EXPECT_EQ(f.durableCells(), f.savedCells());

    f.ctl->Play4L();
    EXPECT_EQ(f.ctl->LV, 3);
    EXPECT_EQ(f.ctl->Balls, 9);
    EXPECT_EQ(f.gun->NexLv, 3);
}

// A level advance that came during an advance leaves its column waiting; leaving then must not
// carry that column into the resumed game.
TEST(ControllerHome5L, ResumeAfterLeavingWithAColumnStillWaitingSpawnsNone) {
    FlowScene f;
    newGameSettled(f);
    auto board = f.savedCells();
    f.finishVolley();
    f.step();  // level 2, its advance waits for the sweep
    f.finishVolley();
    f.step();  // level 3: its column waits for that advance
    ASSERT_EQ(f.ctl->I, 1);
    f.ctl->Home5L();
    f.step(3);

    f.ctl->Play4L();
    // Neither advance had got as far as the saved board, so the game resumes at level 1 with the
    // board saved there.
    EXPECT_EQ(f.ctl->LV, 1);
    f.step();
    EXPECT_TRUE(f.piecesAt(48).empty());
    // Both the running advance and the waiting column must be gone, or a later step would bring
    // the column in.
    EXPECT_EQ(f.ctl->YI, 0);
    EXPECT_EQ(f.ctl->I, 0);
    EXPECT_EQ(f.savedCells(), board);
}

struct MidSweep {
    const char* name;
    int frames;  // after the level advance's frame
    bool kept;   // the advance the player saw is the one resumed
};

// Each case leaves a given number of frames after the level advance and checks the board, level
// and ball count as one set.
class ControllerHome5LMidSweep : public ::testing::TestWithParam<MidSweep> {};

// Leaving in the frame of the clearing gives back the board before it; once the pieces have written
// their new cells, the advance the player saw is kept with its level and ball count.
TEST_P(ControllerHome5LMidSweep, LeavingKeepsTheAdvanceOnceThePiecesHaveWritten) {
    const MidSweep& c = GetParam();
    FlowScene f;
    newGameSettled(f);
    const auto before = f.savedCells();
    f.finishVolley();
    f.ctl->Balls = 6;
    f.step();
    f.step(c.frames);
    ASSERT_EQ(f.ctl->YI, 2);
    // In every case the saved cells have changed by now, so where the advance is not kept, leaving
    // has to put the earlier board back.
    ASSERT_NE(f.savedCells(), before);
    const auto written = f.savedCells();
    f.ctl->Home5L();
    const auto board = c.kept ? written : before;
    // An advance that is kept resumes at level 2 with 6 balls; one that is dropped resumes at
    // level 1 with 1 ball.
    const int level = c.kept ? 2 : 1, balls = c.kept ? 6 : 1;
    EXPECT_EQ(f.savedCells(), board);
    EXPECT_EQ(f.store().getInt("Balls"), balls);
    EXPECT_FALSE(f.sweep->activeSelf());
    // Further frames must not let a late write from the sweep or the pieces change the board that
    // was settled on leaving.
    f.step(4);
    EXPECT_EQ(f.savedCells(), board);
    EXPECT_EQ(f.durableCells(), board);

    // After a relaunch the level, balls and board have to come from what was stored, not from the
    // controller's memory.
    f.relaunch();
    f.begin();
    EXPECT_EQ(f.ctl->LV, level);
    EXPECT_EQ(f.ctl->Balls, balls);
    f.step(3);
    EXPECT_EQ(f.savedCells(), board);
}

// Frames 3 and 4 lie on either side of the change: one frame decides whether the advance is
// dropped or kept.
INSTANTIATE_TEST_SUITE_P(Frames, ControllerHome5LMidSweep,
                         ::testing::Values(MidSweep{"TheClearingFrame", 3, false},
                                           MidSweep{"ThePiecesHaveWritten", 4, true},
                                           MidSweep{"LateInTheSweep", 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvo::flow_test
