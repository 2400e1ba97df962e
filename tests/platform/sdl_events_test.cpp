// SDL events to the scene's input: mouse and touch to one pointer in canvas units, keys by name,
// quit and background switches. Events are pushed into SDL's queue of an offscreen video.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "platform/sdl/events.h"
#include "platform/sdl/video.h"

namespace salvo {
namespace {

/// 640 x 360 pixels: a window point (x, y) is the canvas point (2x - 640, 360 - 2y).
class VideoEvents : public ::testing::Test {
protected:
    // Runs before each test, after the members below have been built, so `events` already exists
    // when the video opens.
    void SetUp() override {
        std::string error;
        video = Video::openHeadless(640, 360, error);
        // A fatal failure in SetUp keeps the test body from running, so no test meets a null
        // `video`.
        ASSERT_TRUE(video) << error;
        // Opening a video can queue window events of its own. They are dropped so that a test's
        // first poll sees just what the test pushed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Takes window pixels. `which` tells a real mouse (0) from the mouse events SDL makes out of
    // touches (SDL_TOUCH_MOUSEID).
    void mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        // SDL_Event is a union, so only the member that belongs to the type is filled; `button`
        // plays no part in a motion.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x, e.motion.y = y, e.motion.which = which;
        } else {
            e.button.x = x, e.button.y = y, e.button.button = button, e.button.which = which;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        SDL_PushEvent(&e);
    }
    // Finger positions are fractions of the window, not pixels: (0.25, 0.5) is the pixel (160,
    // 180) and so the canvas point (-320, 0).
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x, e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
    void key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    // Window events share the one type SDL_WINDOWEVENT; what happened to the window is told by the
    // `event` field inside.
    void window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }
    /// Polls, then runs a frame so the queued input is applied.
    SdlEvents::Result step() {
        // The result comes from the poll alone; what the tests read from `scene.input()` is the
        // state after the frame that follows.
        SdlEvents::Result ev = events->poll(scene, *video);
        scene.frame(1.0f / 60);
        return ev;
    }

    Scene scene{makeBox2dWorld()};
    std::unique_ptr<Video> video;
    // Opened once per test and kept across its steps, so what it remembers between polls, such as
    // being in the background, carries over.
    std::unique_ptr<SdlEvents> events = SdlEvents::open();
};

TEST_F(VideoEvents, MouseLeftButtonDrivesThePointerInCanvasUnits) {
    // By the mapping above, 2 x 160 - 640 = -320 and 360 - 2 x 90 = 180. Window y grows downwards
    // and canvas y upwards, hence the change of sign.
    mouse(SDL_MOUSEBUTTONDOWN, 160, 90);
    step();
    EXPECT_TRUE(scene.input().pointerHeld());
    EXPECT_EQ(scene.input().pointer(), (Vec2{-320, 180}));

    // A motion carries no button state here, so the hold must come from the press of the step
    // before.
    mouse(SDL_MOUSEMOTION, 480, 270);
    step();
    EXPECT_EQ(scene.input().pointer(), (Vec2{320, -180}));
    EXPECT_TRUE(scene.input().pointerHeld());

    // The pixel (10, 10) would be the canvas point (-620, 340). The pointer staying at (320, -180)
    // shows that another button neither releases nor moves it.
    mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);
    mouse(SDL_MOUSEBUTTONUP, 10, 10, SDL_BUTTON_RIGHT);
    step();
    EXPECT_TRUE(scene.input().pointerHeld()) << "other buttons are not the pointer";
    EXPECT_EQ(scene.input().pointer(), (Vec2{320, -180}));

    // No motion comes before this release, so the pointer can only reach (0, 0) by the position in
    // the release itself.
    mouse(SDL_MOUSEBUTTONUP, 320, 180);
    step();
    EXPECT_FALSE(scene.input().pointerHeld());
    EXPECT_EQ(scene.input().pointer(), (Vec2{0, 0}));
}

TEST_F(VideoEvents, WithMultiTouchTheFirstFingerIsThePointerAndTouchMiceAreIgnored) {
    scene.input().setMultiTouch(true);
    mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);  // SDL's copy of the touch
    // This finger gives (-320, 0), while the touch-made mouse press before it would give (-620,
    // 340), so the position tells which one was used.
    finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f);
    finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f);  // a second finger does not move the pointer
    step();
    EXPECT_TRUE(scene.input().pointerHeld());
    EXPECT_EQ(scene.input().pointer(), (Vec2{-320, 0}));

    // Finger 8 lifts while finger 7 is still down: the hold belongs to the first finger and must
    // outlast this.
    finger(SDL_FINGERUP, 8, 0.9f, 0.9f);
    finger(SDL_FINGERMOTION, 7, 0.75f, 0.5f);
    step();
    EXPECT_TRUE(scene.input().pointerHeld());
    EXPECT_EQ(scene.input().pointer(), (Vec2{320, 0}));

    // Released at the pixel (480, 90), which is the canvas point (320, 180): as with the mouse,
    // the release also moves the pointer.
    finger(SDL_FINGERUP, 7, 0.75f, 0.25f);
    step();
    EXPECT_FALSE(scene.input().pointerHeld());
    EXPECT_EQ(scene.input().pointer(), (Vec2{320, 180}));
}

TEST_F(VideoEvents, WithoutMultiTouchFingersComeThroughSdlsMouseCopy) {
    // Multi-touch is left off here, so the finger event alone must press nothing; the mouse copy
    // pushed next does.
    finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f);
    step();
    EXPECT_FALSE(scene.input().pointerHeld());
    mouse(SDL_MOUSEBUTTONDOWN, 160, 180, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
    step();
    EXPECT_TRUE(scene.input().pointerHeld());
    EXPECT_EQ(scene.input().pointer(), (Vec2{-320, 0}));
}

TEST_F(VideoEvents, KeysArriveByNameAndRepeatsAreNotNewPresses) {
    key(SDL_KEYDOWN, SDLK_w);
    key(SDL_KEYDOWN, SDLK_LEFT);
    step();
    EXPECT_TRUE(scene.input().keyPressed("W"));
    EXPECT_TRUE(scene.input().keyHeld("Left"));
    // W alone gives 1 on this axis; the Left key held with it must not disturb the value.
    EXPECT_EQ(scene.input().axis("Vertical"), 1);

    // A repeat leaves the key held but must not count as a press again, or holding a key would
    // fire its action over and over.
    key(SDL_KEYDOWN, SDLK_w, true);
    step();
    EXPECT_FALSE(scene.input().keyPressed("W"));
    EXPECT_TRUE(scene.input().keyHeld("W"));

    key(SDL_KEYUP, SDLK_w);
    step();
    EXPECT_FALSE(scene.input().keyHeld("W"));
    EXPECT_TRUE(scene.input().keyHeld("Left"));
}

TEST_F(VideoEvents, QuitAndBackgroundSwitchesAreReportedOnce) {
    // Two background events in one poll add up to a single `paused`.
    window(SDL_WINDOWEVENT_MINIMIZED);
    window(SDL_WINDOWEVENT_HIDDEN);
    SdlEvents::Result ev = step();
    EXPECT_TRUE(ev.paused);
    EXPECT_FALSE(ev.resumed);
    EXPECT_FALSE(ev.quit);

    // The window is already hidden from the step before, so the state is remembered between polls
    // and no second pause is told.
    window(SDL_WINDOWEVENT_HIDDEN);
    EXPECT_FALSE(step().paused) << "already in the background";

    window(SDL_WINDOWEVENT_RESTORED);
    ev = step();
    EXPECT_TRUE(ev.resumed);
    // The same holds on the way back: RESTORED has already resumed the game, so SHOWN adds
    // nothing.
    window(SDL_WINDOWEVENT_SHOWN);
    EXPECT_FALSE(step().resumed);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_TRUE(step().quit);
}

// The parameter is the window event's code, so the same test body runs for each way of losing
// sight.
class VideoEventsSightLost : public VideoEvents, public ::testing::WithParamInterface<Uint8> {};

// Hidden, minimised or unfocused, the game is out of the player's sight; a press held then is let go.
TEST_P(VideoEventsSightLost, TellsTheGameAndLetsGoOfThePointer) {
    Object& pad = scene.create("pad");
    pad.setOnCanvas(true);
    // The rect is centred on the canvas origin and reaches 320 units to each side and 180 up and
    // down. The press below, at the pixel (160, 90), is the canvas point (-320, 180), exactly its
    // top left corner.
    pad.addRect({{640, 360}});
    int ups = 0, cancels = 0;
    Button b;
    b.onUp = [&] { ++ups; };
    b.onCancel = [&] { ++cancels; };
    pad.addButton(std::move(b));
    mouse(SDL_MOUSEBUTTONDOWN, 160, 90);
    key(SDL_KEYDOWN, SDLK_a);
    step();
    ASSERT_TRUE(scene.input().pointerHeld());

    // Nothing is released before this, so the pointer and the key are let go by the window event
    // alone.
    window(GetParam());
    step();
    EXPECT_TRUE(scene.input().sightLost());
    EXPECT_FALSE(scene.input().pointerHeld());
    EXPECT_FALSE(scene.input().keyHeld("A"));
    EXPECT_EQ(cancels, 1);
    // The real release arrives after the press was cancelled. It must not reach `onUp`, or the
    // button would act on a press the player has lost.
    mouse(SDL_MOUSEBUTTONUP, 160, 90);
    step();
    EXPECT_EQ(ups, 0) << "the release belongs to no press";
    EXPECT_FALSE(scene.input().sightLost()) << "for one frame";
}

INSTANTIATE_TEST_SUITE_P(Windows, VideoEventsSightLost,
                         ::testing::Values(SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED,
                                           SDL_WINDOWEVENT_HIDDEN));

}  // namespace
}  // namespace salvo
