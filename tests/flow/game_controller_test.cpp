// The game controller's loop: new and resumed games, columns, level advance, the board advance and
// its saved board, best level and submissions.
#include "flow/game_controller.h"

#include <gtest/gtest.h>

#include <limits>

#include <set>
#include <string>

#include "flow/flow_fixture.h"

namespace salvo::flow_test {
namespace {

/// A new game on a fresh install, with its first board advance done.
void newGameSettled(FlowScene& f) {
    // The order matters: `begin` runs the start step, `Play4L` starts a game only when none is
    // playing, and `settle` lets the first column finish its advance. Callers can then rely on the
    // pieces standing at x 40 with every cell recorded.
    f.begin();
    f.ctl->Play4L();
    f.settle();
}

// --- Columns -------------------------------------------------------------------------------

class ControllerNewGameColumn : public ::testing::TestWithParam<unsigned> {};

// The spawned column is examined after a single step, before the advance moves anything away from
// x 48. The pickup joins the block list so that the row check also catches a pickup sharing a row
// with a block.
TEST_P(ControllerNewGameColumn, OnePickupAndSixOrSevenBlocksOnDistinctRowsAtTheRightEdge) {
    FlowScene f(GetParam());
    f.begin();
    ASSERT_FALSE(f.ctl->GamePlay);
    f.ctl->Play4L();
    f.step();

    auto blocks = f.named("block");
    auto pickups = f.named("pickup");
    ASSERT_EQ(pickups.size(), 1u);
    // An `R` of 7 gives six blocks, while 8 and 9 both give seven, so with the pickup a column
    // holds seven or eight pieces.
    EXPECT_EQ(blocks.size(), f.ctl->R == 7 ? 6u : 7u);
    std::set<float> rows;
    blocks.push_back(pickups.front());
    for (Object* o : blocks) {
        EXPECT_EQ(o->position().x, 48);
        float y = o->position().y;
        // Rows lie 4 apart from -20 to 20, which leaves eleven possible places for at most eight
        // pieces.
        EXPECT_TRUE(y >= -20 && y <= 20 && static_cast<int>(y) % 4 == 0) << y;
        rows.insert(y);
    }
    // A set drops duplicates, so equal sizes prove that no two pieces share a row.
    EXPECT_EQ(rows.size(), blocks.size());
    // `X2[0]` is the pickup's row number counted from 1: row 1 gives 4 - 24 = -20 and row 11 gives
    // 44 - 24 = 20.
    EXPECT_EQ(pickups.front()->position().y, 4.0f * static_cast<float>(f.ctl->X2[0]) - 24);
    EXPECT_EQ(f.ctl->I, 0);
    EXPECT_EQ(f.ctl->YI, 1);

    f.step();  // the copies start: level 1 blocks
    EXPECT_EQ(f.named("block").front()->get<Piece>()->value, 3);
}

// The upper bound is exclusive, so the seeds are 1 to 12.
INSTANTIATE_TEST_SUITE_P(Seeds, ControllerNewGameColumn, ::testing::Range(1u, 13u));

TEST(ControllerColumns, RowCountTakesEachOfSevenEightAndNine) {
    std::set<int> seen;
    // The loop stops as soon as three different counts have turned up; 60 seeds is only the limit
    // after which the test fails.
    for (unsigned seed = 1; seed <= 60 && seen.size() < 3; ++seed) {
        FlowScene f(seed);
        f.begin();
        f.ctl->Play4L();
        f.step();
        seen.insert(f.ctl->R);
    }
    EXPECT_EQ(seen, (std::set<int>{7, 8, 9}));
}

TEST(ControllerResume, SavedGameComesBackWithoutANewColumn) {
    FlowScene f;
    // A cell's key is built from its position; a positive value is a block with that value and -1
    // is a pickup.
    f.disk->rows = {{"LV", StoreValue::ofInt(7)},
                    {"Balls", StoreValue::ofInt(12)},
                    {cellKey(40, 0), StoreValue::ofInt(5)},
                    {cellKey(36, -8), StoreValue::ofInt(-1)}};
    f.relaunch();
    f.begin();  // the start step resumes at once

    EXPECT_TRUE(f.ctl->GamePlay);
    EXPECT_EQ(f.ctl->LV, 7);
    EXPECT_EQ(f.ctl->Balls, 12);
    // Both gun counters must match the restored level. If they were ahead of `LV`, the next frame
    // would count as a level advance and add a column to the restored board.
    EXPECT_EQ(f.gun->NexLv, 7);
    EXPECT_EQ(f.gun->NexLvfa, 7);
    f.step(6);
    ASSERT_EQ(f.named("block").size(), 1u);
    ASSERT_EQ(f.named("pickup").size(), 1u);
    EXPECT_EQ(f.named("block").front()->position(), (Vec3{40, 0, 0}));
    EXPECT_EQ(f.named("block").front()->rotation(), (Vec3{0, 0, 30}));  // the controller's rotation
    EXPECT_EQ(f.named("block").front()->get<Piece>()->value, 5);
    EXPECT_TRUE(f.piecesAt(48).empty());
    EXPECT_EQ(f.ctl->YI, 0);

    f.finishVolley();  // the next volley raises the level by exactly one
    f.step();
    EXPECT_EQ(f.ctl->LV, 8);
    EXPECT_FALSE(f.piecesAt(48).empty());
}

TEST(ControllerFrame, BallCountIsCappedBeforeTheSweepStoresIt) {
    FlowScene f;
    f.begin();
    f.ctl->Play4L();
    f.step(3);  // ttime 0.375: the next frame step sweeps
    // The excess is set just before the sweeping frame, so the cap and the store happen in the
    // same step. If the store came first, it would hold 150 instead of 100.
    f.ctl->Balls = 150;
    f.step();
    EXPECT_EQ(f.ctl->YI, 2);
    EXPECT_EQ(f.ctl->Balls, 100);
    EXPECT_EQ(f.store().getInt("Balls"), 100);
}

TEST(ControllerLevelAdvance, JumpOfSeveralLevelsSpawnsOneColumn) {
    FlowScene f;
    newGameSettled(f);
    std::size_t before = f.named("block").size() + f.named("pickup").size();
    // Going from level 1 to 5 in one frame must not be treated as four separate advances, each
    // with its own column.
    f.gun->NexLvfa = f.gun->NexLv = 5;
    f.step();
    EXPECT_EQ(f.ctl->LV, 5);
    std::size_t column = f.piecesAt(48).size();
    EXPECT_TRUE(column == 7 || column == 8) << column;
    f.settle();
    // The extra steps give a wrongly queued second column time to appear before the pieces are
    // counted.
    f.step(10);
    EXPECT_EQ(f.named("block").size() + f.named("pickup").size(), before + column);
}

// One case for the level advance: an object with this tag is on the stage when the volley ends,
// and `holdsBack` says whether the level must wait for it to leave.
struct Holder {
    const char* tag;
    bool holdsBack;
};

class ControllerLevelAdvanceHeldBy : public ::testing::TestWithParam<Holder> {};

TEST_P(ControllerLevelAdvanceHeldBy, OnlyBallsHoldTheLevelBack) {
    FlowScene f;
    newGameSettled(f);
    Object& b = f.spawnBall(GetParam().tag);
    f.finishVolley();
    f.step(3);
    EXPECT_EQ(f.ctl->LV, GetParam().holdsBack ? 1 : 2);
    // The pad follows the same condition as the level: it stays hidden while a ball is out and is
    // back within three steps otherwise.
    EXPECT_EQ(f.pad1->activeSelf(), !GetParam().holdsBack);
    // Removing the object releases a held level, so both kinds of case must end at level 2. For
    // the spark this also shows that its removal does not advance the level a second time.
    b.remove();
    f.step(2);
    EXPECT_EQ(f.ctl->LV, 2);
}

INSTANTIATE_TEST_SUITE_P(Tags, ControllerLevelAdvanceHeldBy,
                         ::testing::Values(Holder{"ball", true}, Holder{"ballx2", true}, Holder{"spark", false}));

// --- Board advance ---------------------------------------------------------------------------

struct Stage {
    // Expected state after one frame step of a board advance.
    int frame;  ///< frame steps after the one that spawned the column (0 = that one)
    int YI;
    float ttime;
    bool sensor;
    bool stored;  ///< "Balls" holds the count set for this frame
};

TEST(ControllerBoardAdvance, StagesFollowTheClock) {
    // Each step adds 0.125 to the clock. `YI` turns from 1 to 2 on the step that takes `ttime`
    // from 0.375 to 0.5, and to 0 when it reaches 1.0. The sensor outlasts that change by one
    // frame. Multiples of 0.125 are exact in binary, so the times can be compared for equality.
    const Stage table[] = {
        {0, 1, 0.125f, false, false}, {1, 1, 0.25f, false, false}, {2, 1, 0.375f, false, false},
        {3, 2, 0.5f, true, true},     {4, 2, 0.625f, true, true},  {5, 2, 0.75f, true, true},
        {6, 2, 0.875f, true, true},   {7, 0, 1.0f, true, true},    {8, 0, 1.0f, false, false},
    };
    FlowScene f;
    f.begin();
    f.ctl->Play4L();
    f.backG->setActive(true);
    Object& ball = f.spawnBall("ball");  // a volley runs alongside the advance
    for (const Stage& s : table) {
        // A different count in each frame lets the stored value tell which frame wrote it last.
        f.ctl->Balls = 20 + s.frame;
        f.step();
        SCOPED_TRACE(s.frame);
        EXPECT_EQ(f.ctl->YI, s.YI);
        EXPECT_EQ(f.ctl->ttime, s.ttime);
        EXPECT_EQ(f.sweep->activeSelf(), s.sensor);
        EXPECT_FALSE(f.backG->activeSelf());
        if (s.stored) {
            EXPECT_EQ(f.store().getInt("Balls"), 20 + s.frame);
            EXPECT_EQ(f.store().getInt("LV"), 1);
        } else if (s.frame < 3) {
            EXPECT_FALSE(f.store().hasKey("Balls"));
        } else {
            EXPECT_EQ(f.store().getInt("Balls"), 27);  // last written in frame 7
        }
    }
    // Its last ball leaves: the pads come back 0.6 s after the sensor is gone.
    ball.remove();
    // The removal must take effect before the next step, or the ball would still be found and the
    // countdown would start a frame late.
    f.scene->flushRemovals();
    f.step();
    EXPECT_FALSE(f.pad1->activeSelf());
    // The countdown loses 0.125 per step: 0.475 after the first, 0.1 after three more, and below
    // zero on the fifth, which shows the pads.
    EXPECT_EQ(f.ctl->Addytrue, 0.6f - kDt);
    f.step(3);
    EXPECT_FALSE(f.pad1->activeSelf());
    f.step();
    EXPECT_TRUE(f.pad1->activeSelf());
    EXPECT_TRUE(f.pad2->activeSelf());
}

TEST(ControllerBoardAdvance, EveryPieceMovesOneColumnAndRecordsItself) {
    FlowScene f;
    newGameSettled(f);
    auto cells = f.savedCells();
    std::size_t pieces = f.named("block").size() + f.named("pickup").size();
    // Keys are cell positions, so equal counts mean that each piece wrote its own cell and no
    // entry was left over.
    EXPECT_EQ(cells.size(), pieces);
    EXPECT_EQ(f.piecesAt(40).size(), pieces);
    for (const auto& [key, v] : cells) EXPECT_TRUE(v == 3 || v == -1) << key;
}

// A volley that ends during the sweep advances the level, but the board being saved is still the
// old level's: a kill then must not resume a level ahead of its board.
TEST(ControllerBoardAdvance, LevelAdvanceDuringTheSweepIsNotSavedWithTheOldBoard) {
    FlowScene f;
    newGameSettled(f);
    f.finishVolley();
    f.step();  // level 2 and its column
    while (f.ctl->YI != 2) f.step();
    f.finishVolley();
    f.step();  // level 3 in the middle of the sweep
    ASSERT_EQ(f.ctl->LV, 3);
    while (f.ctl->YI != 0) f.step();
    // The controller is at level 3 by now, yet the value stored with this board must remain 2, the
    // level whose column is being swept.
    EXPECT_EQ(f.store().getInt("LV"), 2);
    EXPECT_EQ(durableInt(*f.disk, "LV"), 2);
    f.settle();  // the waiting column comes, and its own advance saves level 3
    EXPECT_EQ(durableInt(*f.disk, "LV"), 3);
}

// A level advance that comes while a board advance runs waits for it: one column at a time.
TEST(ControllerBoardAdvance, LevelAdvanceDuringAnAdvanceWaitsAndClearsTheRecall) {
    FlowScene f;
    newGameSettled(f);
    f.finishVolley();
    f.step();  // second column
    ASSERT_EQ(f.ctl->YI, 1);
    // A recall flag is planted so that the level advance can be seen to clear it at once, even
    // though its column has to wait.
    f.store().setInt("Back", 1);
    f.finishVolley();
    f.step();
    EXPECT_EQ(f.ctl->LV, 3);
    // `I` at 1 marks a column that is owed but not yet spawned; it returns to 0 when the column
    // appears.
    EXPECT_EQ(f.ctl->I, 1);
    EXPECT_EQ(f.store().getInt("Back"), 0);
    auto pieces = [&] { return f.named("block").size() + f.named("pickup").size(); };
    const std::size_t twoColumns = pieces();

    // The piece count is checked on every frame of the running advance, since a column spawned
    // early would be swept along with the one before it.
    while (f.ctl->YI != 0) {
        f.step();
        EXPECT_EQ(pieces(), twoColumns);
    }
    f.step();  // the sensor of the second advance is still shown; the column hides it
    EXPECT_EQ(f.ctl->I, 0);
    EXPECT_EQ(f.ctl->YI, 1);
    EXPECT_FALSE(f.sweep->activeSelf());
    f.settle();
    f.step();

    std::set<std::pair<float, float>> places;
    for (Object* o : f.scene->objects())
        if (Piece* p = o->get<Piece>()) {
            // `insert` reports false in `second` when the position is already taken, which would
            // mean that two columns had merged.
            EXPECT_TRUE(places.insert({o->position().x, o->position().y}).second) << "two pieces in one cell";
            // A piece is first swept from x 44, so its position tells how many sweeps it must have
            // seen: 1 at x 40, 2 at 36 and 3 at 32. A piece hit twice by one sweep, or missed by
            // it, breaks the match.
            EXPECT_EQ(p->sweeps, static_cast<int>((44 - o->position().x) / 4));
        }
    // Three advances fill exactly three columns; a piece anywhere else would make the sum fall
    // short of `places`.
    EXPECT_EQ(f.piecesAt(40).size() + f.piecesAt(36).size() + f.piecesAt(32).size(), places.size());
}

// --- The saved board is replaced in one commit ----------------------------------------------

/// Runs to the point of a second board advance where the sweep has been seen by the pieces.
struct TwoBoards {
    FlowScene f;
    std::map<std::string, int> first;

    TwoBoards() {
        newGameSettled(f);
        first = f.savedCells();
        f.finishVolley();
        // The first board was saved with one ball, so a count of 3 makes it possible to tell which
        // board's values a later check reads.
        f.ctl->Balls = 3;
        // This is the spawning frame, so the tests start with `YI` at 1 and `ttime` at 0.125.
        // Three more steps reach the sweep and seven finish the advance.
        f.step();  // level 2, second column
    }
};

TEST(ControllerSavedBoard, KilledAnywhereInAnAdvanceResumesThePreviousBoard) {
    TwoBoards t;
    FlowScene& f = t.f;
    EXPECT_EQ(f.durableCells(), t.first);
    // Six steps take the clock from 0.125 to 0.875, the last frame before the commit; a seventh
    // would set `YI` to 0.
    for (int i = 0; i < 6; ++i) {  // through the clearing and the pieces' writes, up to YI = 0
        f.step();
        SCOPED_TRACE(i);
        ASSERT_NE(f.ctl->YI, 0);
        EXPECT_EQ(f.durableCells(), t.first);
        EXPECT_EQ(durableInt(*f.disk, "LV"), 1);
        EXPECT_EQ(durableInt(*f.disk, "Balls"), 1);
    }
    EXPECT_NE(f.savedCells(), t.first);  // memory already holds the new board

    // Relaunching stands for the kill: what was only in memory is lost and the game starts from
    // the durable rows.
    f.relaunch();
    f.begin();
    EXPECT_EQ(f.ctl->LV, 1);
    EXPECT_EQ(f.ctl->Balls, 1);
    f.step(4);
    // Cells, level and ball count must all come from the same save, so the old board is compared
    // whole and not just by its size.
    EXPECT_EQ(f.savedCells(), t.first);
    EXPECT_EQ(f.piecesAt(40).size(), t.first.size());
}

TEST(ControllerSavedBoard, FinishedAdvanceCommitsExactlyTheNewBoard) {
    TwoBoards t;
    FlowScene& f = t.f;
    f.settle();
    auto second = f.savedCells();
    // The first board has moved on to x 36, so the pieces at x 40 are exactly the new column.
    EXPECT_EQ(second.size(), t.first.size() + f.piecesAt(40).size());
    EXPECT_EQ(f.durableCells(), second);
    EXPECT_EQ(durableInt(*f.disk, "LV"), 2);
    EXPECT_EQ(durableInt(*f.disk, "Balls"), 3);

    f.relaunch();
    f.begin();
    EXPECT_EQ(f.ctl->LV, 2);
    EXPECT_EQ(f.ctl->Balls, 3);
    f.step(4);
    EXPECT_EQ(f.savedCells(), second);
}

TEST(ControllerSavedBoard, GameOverInTheMiddleOfAnAdvanceIsNeverResumed) {
    TwoBoards t;
    FlowScene& f = t.f;
    f.step(5);  // sweep running, the new board written in memory only
    ASSERT_EQ(f.ctl->YI, 2);
    f.gameOver->gameoverB = true;
    f.step();
    EXPECT_FALSE(f.ctl->GamePlay);
    EXPECT_TRUE(f.g3->activeSelf());
    EXPECT_TRUE(f.savedCells().empty());
    EXPECT_TRUE(f.durableCells().empty());
    // An open group would keep the clearing from reaching the disk, and a relaunch would bring the
    // finished game back.
    EXPECT_FALSE(f.store().groupOpen());

    f.relaunch();
    f.begin();
    EXPECT_FALSE(f.ctl->GamePlay);
}

// The frame that sees the game over still runs its sweep; that clearing is not held either.
TEST(ControllerSavedBoard, GameOverInTheClearingFrameLeavesNothingHeld) {
    TwoBoards t;
    FlowScene& f = t.f;
    // Two steps bring `ttime` to 0.375, so the step that sees the flag is also the one that starts
    // the sweep.
    f.step(2);
    f.gameOver->gameoverB = true;
    f.step();
    EXPECT_EQ(f.ctl->YI, 2);
    EXPECT_TRUE(f.sweep->activeSelf());
    EXPECT_FALSE(f.store().groupOpen());
    EXPECT_TRUE(f.durableCells().empty());
}

TEST(ControllerSavedBoard, ClearingReachesTheColumnsLeftOfZero) {
    FlowScene f;
    f.disk->rows = {{cellKey(-4, 0), StoreValue::ofInt(5)}};
    f.relaunch();
    f.begin();
    EXPECT_FALSE(f.ctl->GamePlay);  // the record test looks at x 0..40 only

    // The cell at x 8 lies inside the tested range and triggers the resume, which then rebuilds
    // the cell at x -4 as well.
    f.disk->rows = {{cellKey(-4, 0), StoreValue::ofInt(5)}, {cellKey(8, 12), StoreValue::ofInt(3)}};
    f.relaunch();
    f.begin();
    ASSERT_TRUE(f.ctl->GamePlay);
    f.step(3);
    ASSERT_EQ(f.piecesAt(-4).size(), 1u);  // rebuilt inside the game-over sensor
    f.gameOver->gameoverB = true;
    f.step();
    EXPECT_TRUE(f.savedCells().empty());
    EXPECT_TRUE(f.durableCells().empty());
    // Clearing writes the cells instead of dropping their keys, so the presence of a key shows
    // that the clearing visited that column, from x -40 up to 40.
    for (int x = -40; x <= 40; x += 4) EXPECT_TRUE(f.store().hasKey(cellKey(x, -20)));

    f.relaunch();
    f.begin();
    f.ctl->Play4L();
    f.step(4);
    for (Object* o : f.scene->objects())
        if (o->get<Piece>()) {
            // A new game's pieces are all still near the right edge after four steps, so one at or
            // left of zero could only come from the old record.
            EXPECT_GT(o->position().x, 0);
        }
}

// --- Starting a game ------------------------------------------------------------------------

using Start = void (create::*)();

class ControllerGameStart : public ::testing::TestWithParam<Start> {};

// Runs once for each handler that can start a game. The game over is timed in mid-sweep so that
// clock, stage, sensor and background all hold values that the handler has to reset.
TEST_P(ControllerGameStart, ResetsAStageLeftByAGameOverBeforeAnythingIsSpawned) {
    FlowScene f;
    newGameSettled(f);
    f.finishVolley();
    f.step(5);
    ASSERT_EQ(f.ctl->YI, 2);
    f.gameOver->gameoverB = true;
    f.backG->setActive(true);
    f.ctl->showBackG = 0.7f;
    f.step();
    ASSERT_TRUE(f.sweep->activeSelf());  // a game over leaves the stage as it was
    // More steps show that nothing puts the stage right while no game is playing; the reset
    // depends on the handler alone.
    f.step(3);
    ASSERT_EQ(f.ctl->YI, 2);

    (f.ctl->*GetParam())();
    EXPECT_EQ(f.ctl->YI, 0);
    EXPECT_EQ(f.ctl->ttime, 0);
    EXPECT_EQ(f.ctl->showBackG, 0);
    EXPECT_FALSE(f.sweep->activeSelf());
    EXPECT_FALSE(f.backG->activeSelf());

    f.step();
    EXPECT_EQ(f.ctl->YI, 1);
    f.step(2);
    // A sensor or stage left over from the old game would sweep the new column during its first
    // frames, and `sweeps` would already be 1 here.
    for (Object* o : f.piecesAt(44)) EXPECT_EQ(o->get<Piece>()->sweeps, 0);
    EXPECT_FALSE(f.piecesAt(44).empty());
}

// The names are looked up by parameter index, so they must stay in the order of the handlers
// below, and a new handler needs a name too or the lookup runs past the array.
std::string startName(const ::testing::TestParamInfo<Start>& info) {
    static const char* const names[] = {"Play4L", "Play3L", "Continue3L"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Handlers, ControllerGameStart,
                         ::testing::Values(&create::Play4L, &create::Play3L, &create::Continue3L), startName);

TEST(ControllerPlay4L, WhilePlayingOnlyHidesTheTitleScreen) {
    FlowScene f;
    newGameSettled(f);
    f.ctl->LV = 4;
    f.ctl->Balls = 9;
    // The gun's counters are set along with `LV`, so the three agree and no level advance is
    // pending.
    f.gun->NexLv = f.gun->NexLvfa = 4;
    f.store().setInt("Back", 1);
    f.g4->setActive(true);
    std::size_t objects = f.scene->objectCount();

    f.ctl->Play4L();
    EXPECT_FALSE(f.g4->activeSelf());
    EXPECT_EQ(f.ctl->LV, 4);
    EXPECT_EQ(f.ctl->Balls, 9);
    EXPECT_EQ(f.ctl->I, 0);
    EXPECT_EQ(f.gun->NexLvfa, 4);
    EXPECT_EQ(f.store().getInt("Back"), 1);
    EXPECT_EQ(f.scene->objectCount(), objects);  // no restorer
}

class ControllerContinueOnPlay : public ::testing::TestWithParam<bool> {};

TEST_P(ControllerContinueOnPlay, NewGameEarnsItsContinueResumeKeepsItsState) {
    bool saved = GetParam();
    FlowScene f;
    f.disk->rows = {{"Continue", StoreValue::ofReal(1.0f)}};
    // With a saved cell `begin` has already resumed the game, so `Play4L` finds it playing and
    // leaves "Continue" at 1. Without one, `Play4L` starts a new game and sets it to 0.
    if (saved) f.disk->rows[cellKey(40, 4)] = StoreValue::ofInt(6);
    f.relaunch();
    f.begin();
    f.ctl->Play4L();
    EXPECT_EQ(f.store().getReal("Continue"), saved ? 1.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Record, ControllerContinueOnPlay, ::testing::Bool());

TEST(ControllerStart, FirstRunDefaultsAndKeptValues) {
    FlowScene fresh;
    fresh.begin();
    EXPECT_EQ(fresh.store().getReal("Size"), 0.1f);
    EXPECT_EQ(fresh.store().find("Continue")->type, StoreValue::Type::Real);
    EXPECT_EQ(fresh.store().getInt("0"), 1);
    EXPECT_EQ(fresh.store().getInt("Back"), 0);
    EXPECT_EQ(fresh.score->text()->text, "0");
    EXPECT_EQ(fresh.scoreTop->text()->text, "TOP:0");
    EXPECT_FALSE(fresh.ctl->GamePlay);

    FlowScene kept;
    kept.disk->rows = {
        {"Size", StoreValue::ofReal(0.3f)}, {"Back", StoreValue::ofInt(2)}, {"Continue", StoreValue::ofReal(1.0f)}};
    kept.relaunch();
    kept.begin();
    EXPECT_EQ(kept.store().getReal("Size"), 0.3f);
    // Unlike "Size" and "Continue", a leftover "Back" does not survive the start.
    EXPECT_EQ(kept.store().getInt("Back"), 0);
    EXPECT_EQ(kept.store().getReal("Continue"), 1.0f);
}

// --- Best level and submissions ---------------------------------------------------------------

struct Best {
    // One case for the best level: the stored value, the level reached, the value expected
    // afterwards and the text shown for it.
    float stored;
    int lv;
    float after;
    const char* label;
};

class ControllerBestLevel : public ::testing::TestWithParam<Best> {};

TEST_P(ControllerBestLevel, NeverFallsAndShowsInShortestForm) {
    FlowScene f;
    f.disk->rows = {{"TopScore", StoreValue::ofReal(GetParam().stored)}};
    f.relaunch();
    f.begin();
    f.ctl->LV = GetParam().lv;
    f.step();
    EXPECT_EQ(f.store().getReal("TopScore"), GetParam().after);
    for (Object* o : {f.scoreTop, f.scoreTop3, f.scoreTop5}) EXPECT_EQ(o->text()->text, GetParam().label);
    EXPECT_EQ(f.score3->text()->text, std::to_string(GetParam().lv));
}

// The fractional value shows both sides: level 58 replaces 57.5, while level 20 leaves it and
// keeps its decimal in the label. NaN compares false with every number, so a plain "is the level
// greater" test would keep it for good; it must give way to level 4.
INSTANTIATE_TEST_SUITE_P(Values, ControllerBestLevel,
                         ::testing::Values(Best{10, 3, 10, "TOP:10"}, Best{12, 12, 12, "TOP:12"},
                                           Best{57.5f, 58, 58, "TOP:58"}, Best{57.5f, 20, 57.5f, "TOP:57.5"},
                                           Best{std::numeric_limits<float>::quiet_NaN(), 4, 4, "TOP:4"}));

TEST(ControllerSubmissions, LevelAdvanceSendsTheBestBeforeThisFrameAndGameOverTheNew) {
    FlowScene f;
    std::string error;
    ASSERT_TRUE(f.scene->settings().merge(R"({"leaderboard": {"game": "LB-game"}})", error)) << error;
    f.signIn.account = Account{};
    f.signIn.account->displayName = "Ann";
    newGameSettled(f);
    f.ctl->LV = 9;
    // Level and counters move to 9 together, so this step raises the best without a level advance
    // and sends nothing.
    f.gun->NexLv = f.gun->NexLvfa = 9;
    f.step();  // "TopScore" becomes 9
    f.gun->NexLv = f.gun->NexLvfa = 10;
    f.step();
    ASSERT_EQ(f.boards.submitted.size(), 1u);
    EXPECT_EQ(f.boards.submitted[0].id, "LB-game");
    // The advance to level 10 submits before the best is updated in that frame, so the score sent
    // is still 9.
    EXPECT_EQ(f.boards.submitted[0].score, 9);
    EXPECT_EQ(f.boards.submitted[0].tag, "");

    f.gameOver->gameoverB = true;
    // The flag stays up for all three steps, yet only the first may submit, because the game is no
    // longer playing afterwards.
    f.step(3);
    ASSERT_EQ(f.boards.submitted.size(), 2u);  // the game ends once
    EXPECT_EQ(f.boards.submitted[1].score, 10);
}

TEST(ControllerSubmissions, NobodySignedInSendsNothingAndASceneIdIsKept) {
    FlowScene f;
    // The id is set before the start step, which must not overwrite it.
    f.ctl->leaderboard = "scene-board";
    newGameSettled(f);
    f.finishVolley();
    f.step();
    f.gameOver->gameoverB = true;
    f.step();
    EXPECT_TRUE(f.boards.submitted.empty());
    EXPECT_EQ(f.ctl->leaderboard, "scene-board");
}

TEST(ControllerGameOver, FlagWhileNotPlayingEndsNothing) {
    FlowScene f;
    f.begin();
    // The flag is raised with no game running, so the game-over screen must stay hidden.
    f.gameOver->gameoverB = true;
    f.step();
    EXPECT_FALSE(f.g3->activeSelf());
}

}  // namespace
}  // namespace salvo::flow_test
