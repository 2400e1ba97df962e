/*
 * Checks the script language in two halves: the text accepted by parseScript, and what
 * ScriptPlayer then does to a scene. The parser tests compare exact error texts for bad lines, and
 * fields, order and line numbers of the events for good ones. The playback tests go through a
 * fixture whose play() parses a script, feeds it to a scene one frame at a time and calls a
 * per-test hook after each frame. Button callbacks and that hook record what happened, and the
 * tests compare the records with the script's frame numbers.
 */
#include "app/script.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

using Verb = ScriptEvent::Verb;

// A whole script, of one or more lines, and the exact error it must produce. The messages are
// compared in full, so rewording one in the parser means editing the matching rows.
struct BadLine {
    const char* text;
    const char* message;
};
class ScriptBadLine : public testing::TestWithParam<BadLine> {};

TEST_P(ScriptBadLine, StopsWithTheLineAndWhy) {
    std::string error;
    EXPECT_FALSE(parseScript(GetParam().text, error).has_value());
    EXPECT_EQ(error, GetParam().message);
}
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptBadLine,
    testing::Values(
        BadLine{"0 jump", "script:1: unknown verb 'jump'"},
        BadLine{"0 Click Button1", "script:1: unknown verb 'Click'"},
        BadLine{"# aim\n\n3 point 1 2\nx click Button1", "script:4: bad frame 'x' (expected a whole number from 0)"},
        BadLine{"-1 quit", "script:1: frame -1 is negative"},
        BadLine{"1.5 quit", "script:1: bad frame '1.5' (expected a whole number from 0)"},
        BadLine{"+2 quit", "script:1: bad frame '+2' (expected a whole number from 0)"},
        BadLine{"99999999999999999999 quit",
                "script:1: bad frame '99999999999999999999' (expected a whole number from 0)"},
        BadLine{"7", "script:1: missing verb after frame 7"},
        BadLine{"7   # only a frame", "script:1: missing verb after frame 7"},
        BadLine{"0 click", "script:1: missing NAME for click"}, BadLine{"0 press", "script:1: missing NAME for press"},
        BadLine{"0 click Button1 Button2", "script:1: extra argument 'Button2' for click"},
        BadLine{"0 point 1", "script:1: missing Y for point"}, BadLine{"0 point", "script:1: missing X for point"},
        BadLine{"0 point 1 2 3", "script:1: extra argument '3' for point"},
        BadLine{"0 point one 2", "script:1: bad number 'one' for X of point"},
        BadLine{"0 point 1 2y", "script:1: bad number '2y' for Y of point"},
        BadLine{"0 point nan 2", "script:1: bad number 'nan' for X of point"},
        BadLine{"0 drag 1e999 0", "script:1: bad number '1e999' for DX of drag"},
        BadLine{"0 drag 0", "script:1: missing DY for drag"},
        BadLine{"0 release now", "script:1: extra argument 'now' for release"},
        BadLine{"0 quit 5", "script:1: extra argument '5' for quit"}, BadLine{"0 key", "script:1: missing KEY for key"},
        BadLine{"0 key Jump", "script:1: unknown key 'Jump' (SDL key names: W, T, Left, Space, ...)"},
        BadLine{"0 key W W", "script:1: unknown key 'W W' (SDL key names: W, T, Left, Space, ...)"},
        BadLine{"0 hold W", "script:1: missing N for hold"},
        BadLine{"0 hold W 0", "script:1: bad frame count '0' for hold (expected a whole number from 1 to 1000000000)"},
        BadLine{"0 hold W -3",
                "script:1: bad frame count '-3' for hold (expected a whole number from 1 to 1000000000)"},
        BadLine{"0 hold W long",
                "script:1: bad frame count 'long' for hold (expected a whole number from 1 to 1000000000)"},
        BadLine{
            "10 hold W 9223372036854775807",
            "script:1: bad frame count '9223372036854775807' for hold (expected a whole number from 1 to 1000000000)"},
        BadLine{"9223372036854775000 hold W 1000", "script:1: frame 9223372036854775000 is too late for a hold"},
        BadLine{"0 hold Nokey 3", "script:1: unknown key 'Nokey' (SDL key names: W, T, Left, Space, ...)"},
        BadLine{"0 quit\r\n1 quit\r\n2 fly\r\n", "script:3: unknown verb 'fly'"}));

TEST(Script, ParsesEveryVerb) {
    std::string error;
    // Besides the verbs, this text covers a trailing comment, a tab as separator, an exponent, key
    // names in lower case and a last line without a newline.
    auto script = parseScript(
        "# a round\n"
        "\n"
        "0 click Button1   # start\n"
        "1 press 0\n"
        "2\tpoint -3.5 12\n"
        "3 drag 0 -4e1\n"
        "4 release\n"
        "5 key w\n"
        "6 hold left shift 30\n"
        "7 key Left\n"
        "8 quit",
        error);
    ASSERT_TRUE(script) << error;
    const auto& e = script->events;
    ASSERT_EQ(e.size(), 9u);
    EXPECT_EQ(e[0].verb, Verb::Click);
    EXPECT_EQ(e[0].name, "Button1");
    EXPECT_EQ(e[0].line, 3);
    EXPECT_EQ(e[1].verb, Verb::Press);
    EXPECT_EQ(e[1].name, "0");
    EXPECT_EQ(e[2].verb, Verb::Point);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(e[2].amount, (Vec2{-3.5f, 12}));
    EXPECT_EQ(e[3].verb, Verb::Drag);
    EXPECT_EQ(e[3].amount, (Vec2{0, -40}));
    EXPECT_EQ(e[4].verb, Verb::Release);
    // Keys take SDL's own spelling, as the window reports them.
    EXPECT_EQ(e[5].name, "W");
    // The last word is the count and everything between the verb and it is the key, so "left shift
    // 30" gives "Left Shift" and 30.
    EXPECT_EQ(e[6].verb, Verb::Hold);
    EXPECT_EQ(e[6].name, "Left Shift");
    EXPECT_EQ(e[6].frames, 30);
    EXPECT_EQ(e[7].name, "Left");
    EXPECT_EQ(e[8].verb, Verb::Quit);
    EXPECT_EQ(e[8].frame, 8);
}

TEST(Script, SortsByFrameKeepingTheOrderWithinAFrame) {
    std::string error;
    auto script = parseScript("9 quit\n2 point 1 1\n0 key T\n2 release\n2 point 2 2\n", error);
    ASSERT_TRUE(script) << error;
    std::vector<int> lines;
    for (const auto& e : script->events) lines.push_back(e.line);
    EXPECT_EQ(lines, (std::vector<int>{3, 2, 4, 5, 1}));
}

TEST(Script, EmptyOrCommentOnlyTextHasNoEvents) {
    std::string error;
    for (const char* text : {"", "\n\n", "# nothing\n   # at all\n"}) {
        auto script = parseScript(text, error);
        ASSERT_TRUE(script) << error;
        EXPECT_TRUE(script->events.empty());
    }
}

// A scene with one button, played frame by frame from a script.
class ScriptPlay : public testing::Test {
protected:
    void SetUp() override {
        Object& o = scene.create("Button1");
        o.setOnCanvas(true);
        o.setPosition({300, -200, 0});
        o.addRect({{120, 60}});
        Button& b = o.addButton();
        b.onDown = [this] { calls.push_back("down@" + std::to_string(scene.time().frame)); };
        b.onClick = [this] { calls.push_back("click@" + std::to_string(scene.time().frame)); };
        button = o.ref();
        scene.wakeAll();
    }
    // Runs frames 0 to frames - 1, or fewer if the script quits. The log gets its frame number
    // first so that messages from apply carry it, and apply comes before scene.frame so that the
    // input is seen in the same frame. A failed parse only returns from this function; the calling
    // test goes on.
    void play(const char* text, long frames) {
        std::string error;
        auto script = parseScript(text, error);
        ASSERT_TRUE(script) << error;
        ScriptPlayer player(std::move(*script));
        for (long f = 0; f < frames && !player.quitsAt(f); ++f) {
            scene.log().setFrame(f);
            player.apply(scene, f);
            scene.frame(1.0f / 60.0f);
            each(f);
        }
    }
    // Called after each played frame. The default does nothing because calling an empty
    // std::function would throw.
    std::function<void(long)> each = [](long) {};
    Scene scene{makeBox2dWorld()};
    ObjectRef button;
    std::vector<std::string> calls;
};

// A click is a press and a release within one frame: both callbacks report frame 2, and the
// pointer is already up when the frame ends.
TEST_F(ScriptPlay, ClickHitsTheControlInItsFrame) {
    play("2 click Button1\n", 4);
    EXPECT_EQ(calls, (std::vector<std::string>{"down@2", "click@2"}));
    EXPECT_FALSE(scene.input().pointerHeld());
}

TEST_F(ScriptPlay, PressHoldsUntilRelease) {
    std::vector<bool> held;
    // Sampled after the frame, so the press on 1 shows as held on 1 and 2, and the release on 3
    // already shows as up.
    each = [&](long) { held.push_back(scene.input().pointerHeld()); };
    play("1 press Button1\n3 release\n", 5);
    EXPECT_EQ(calls, (std::vector<std::string>{"down@1", "click@3"}));
    EXPECT_EQ(held, (std::vector<bool>{false, true, true, false, false}));
}

// A hidden control and a name that doesn't exist are treated alike: a log line naming the script
// line and frame, and playback continues.
TEST_F(ScriptPlay, AControlNotShownIsLoggedAndSkipped) {
    button->setActive(false);
    play("1 click Button1\n2 press Nothing\n", 3);
    EXPECT_TRUE(calls.empty());
    const auto lines = scene.log().lines(LogChannel::General);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "script:1: no control named 'Button1' is shown at frame 1; click skipped");
    EXPECT_EQ(lines[1], "script:2: no control named 'Nothing' is shown at frame 2; press skipped");
    EXPECT_EQ(scene.log().entries()[0].frame, 1);
}

TEST_F(ScriptPlay, PointAndDragMoveThePointerInWorldUnits) {
    std::vector<Vec2> world;
    // The input keeps the pointer in canvas units, so it is converted back before comparing. From
    // (4, -8), drags of (2, 3) and (1, 1) lead to (7, -4).
    each = [&](long) { world.push_back(scene.camera().canvasToWorld(scene.input().pointer())); };
    play("0 point 4 -8\n1 drag 2 3\n1 drag 1 1\n", 2);
    ASSERT_EQ(world.size(), 2u);
    EXPECT_NEAR(world[0].x, 4, 1e-4);
    EXPECT_NEAR(world[0].y, -8, 1e-4);
    EXPECT_NEAR(world[1].x, 7, 1e-4);  // drags of one frame add up
    EXPECT_NEAR(world[1].y, -4, 1e-4);
}

TEST_F(ScriptPlay, KeyIsPressedForOneFrameAndHoldForN) {
    std::vector<std::string> seen;
    each = [&](long f) {
        std::string s;
        if (scene.input().keyPressed("T")) s += "T";
        if (scene.input().keyHeld("W")) s += "W";
        if (scene.input().keyPressed("W")) s += "!";
        seen.push_back(s);
    };
    // The hold starts on frame 2 and covers 3 frames, so W is down on 2, 3 and 4 and up on 5. Only
    // frame 2 counts as the press, marked "!".
    play("1 key t\n2 hold W 3\n", 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"", "T", "W!", "W", "W", "", ""}));
}

// The quit frame itself isn't played: with quit on 5 the hook last sees 4, well before the limit
// of 100.
TEST_F(ScriptPlay, QuitEndsBeforeItsFrame) {
    long last = -1;
    each = [&](long f) { last = f; };
    play("5 quit\n", 100);
    EXPECT_EQ(last, 4);
}

}  // namespace
}  // namespace salvo
