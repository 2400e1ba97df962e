// The main scene held upright: the canvas a window shape picks, where the board and the controls
// go on it and back, and taps through a tall window's letter-box reaching what is drawn there.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/services_setup.h"
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "main_scene_fixture.h"
#include "platform/sdl/events.h"
#include "platform/sdl/text_cache.h"
#include "platform/sdl/video.h"
#include "scene/canvas_layout.h"
#include "scene/layout.h"

namespace salvo {
namespace {

using namespace scenetest;

// The rows on either side of the boundary carry the rule: 800x800 stays landscape, while 719x720,
// taller by a single pixel, is already portrait. So height must strictly exceed width, and a
// square window keeps the landscape canvas.
TEST(CanvasForWindow, PortraitOnlyWhenTallerThanWide) {
    struct Case {
        int w, h;
        CanvasShape canvas;
    };
    for (const Case& c :
         {Case{1280, 720, kLandscapeCanvas}, Case{720, 1280, kPortraitCanvas}, Case{800, 800, kLandscapeCanvas},
          Case{719, 720, kPortraitCanvas}, Case{390, 844, kPortraitCanvas}, Case{2560, 1080, kLandscapeCanvas}})
        EXPECT_EQ(canvasForWindow(c.w, c.h), c.canvas) << c.w << "x" << c.h;
}

// The shape goes in as an input event and is taken up during a frame, so one frame is run before
// returning. A caller can read canvas() straight afterwards, at the cost of one kDt of game time.
void setCanvas(Scene& s, CanvasShape c) {
    s.queueInput({InputEvent::Kind::Canvas, {c.width, c.height}, {}});
    s.frame(kDt);
}

TEST(SceneCanvas, AnyShapeIsTakenAsLandscapeOrPortraitAndOnlyWithALayout) {
    Scene s{makeBox2dWorld()};
    // Asked for before any layout callback is installed, the upright shape must be refused rather
    // than leave landscape positions on a tall canvas.
    setCanvas(s, kPortraitCanvas);
    EXPECT_EQ(s.canvas(), kLandscapeCanvas);  // nothing to lay it out upright

    int layouts = 0;
    s.setCanvasLayout([&](Scene&) { ++layouts; });
    struct Case {
        CanvasShape asked, taken;
        int layouts;
    };
    const float nan = std::nanf("");
    // The layouts column is a running total, so the order of the rows matters. The callback runs
    // when the taken shape changes, not per request: 500x900 turns the scene upright (1), 720x1280
    // is upright again (still 1), 0x0 turns it back (2). The NaN row lands on landscape because a
    // comparison with NaN is false, and the last two rows show that negative and huge sizes still
    // resolve to one of the two shapes.
    for (const Case& c : {Case{{500, 900}, kPortraitCanvas, 1}, Case{{720, 1280}, kPortraitCanvas, 1},
                          Case{{0, 0}, kLandscapeCanvas, 2}, Case{{nan, nan}, kLandscapeCanvas, 2},
                          Case{{-5, 1e30f}, kPortraitCanvas, 3}, Case{{1e30f, 5}, kLandscapeCanvas, 4}}) {
        setCanvas(s, c.asked);
        EXPECT_EQ(s.canvas(), c.taken) << c.asked.width << "x" << c.asked.height;
        EXPECT_EQ(s.camera().canvas, c.taken);
        EXPECT_EQ(layouts, c.layouts) << c.asked.width << "x" << c.asked.height;
    }
}

TEST(SceneCanvas, OverlaysKeptAcrossLoadsKeepToTheirEdgesAndALoadKeepsTheCanvas) {
    Scene s{makeBox2dWorld()};
    // The layout does nothing on purpose. Having one is enough to allow the portrait canvas, and
    // any move of the overlays below must then come from the scene itself.
    auto build = [](Scene& scene) { scene.setCanvasLayout([](Scene&) {}); };
    build(s);
    auto overlay = [&](const char* name, Vec2 at, Vec2 size) {
        Object& o = s.create(name);
        o.setOnCanvas(true);
        // keepAlive carries the object through the reload further down, after which these same
        // references are still read.
        o.keepAlive = true;
        o.setLocalPosition({at.x, at.y, 0});
        o.addRect({size});
        return o.ref();
    };
    const ObjectRef banner = overlay("Banner", {0, 335}, {320, 50});
    const ObjectRef corner = overlay("Corner", {530, -310}, {180, 64});
    const ObjectRef cover = overlay("Cover", {0, 0}, {1280, 720});

    setCanvas(s, kPortraitCanvas);
    // An overlay keeps its distance to the nearest edge while the half sizes swap from 640x360 to
    // 360x640. The banner sits 25 below the top (360 - 335), hence 640 - 25 = 615. The corner is
    // 110 from the right and 50 from the bottom, hence 360 - 110 = 250 and -640 + 50 = -590. The
    // cover spans the whole canvas, so it is resized instead of moved.
    EXPECT_EQ(banner->localPosition(), (Vec3{0, 615, 0}));
    EXPECT_EQ(corner->localPosition(), (Vec3{250, -590, 0}));
    EXPECT_EQ(cover->rect()->size, (Vec2{720, 1280}));
    s.reload(build);
    EXPECT_EQ(s.canvas(), kPortraitCanvas);
    // The kept overlays are already in their upright places, so the reload must not shift them
    // again: a second shift of 280 would put the banner at 895.
    EXPECT_EQ(banner->localPosition(), (Vec3{0, 615, 0}));
    EXPECT_EQ(corner->localPosition(), (Vec3{250, -590, 0}));
    setCanvas(s, kLandscapeCanvas);
    EXPECT_EQ(banner->localPosition(), (Vec3{0, 335, 0}));
    EXPECT_EQ(corner->localPosition(), (Vec3{530, -310, 0}));
    EXPECT_EQ(cover->rect()->size, (Vec2{1280, 720}));
}

/// Into the game: past the splash, PLAY on the title.
void startGame(Scene& s) {
    // The long limit covers the splash. A failed ASSERT leaves just this helper, which has to
    // return void for that, and the calling test goes on.
    ASSERT_TRUE(runUntil(s, 600, [&] { return reachable(s, "Play4L"); }));
    const ObjectRef play = s.findControl("Play4L");
    const Vec2 at = s.canvasPosition(*play);
    // Press and release at one point make a click. The point is taken after the control has become
    // reachable, so it holds for whichever canvas is in use.
    s.queueInput({InputEvent::Kind::PointerDown, at, {}});
    s.queueInput({InputEvent::Kind::PointerUp, at, {}});
    ASSERT_TRUE(runUntil(s, 120, [&] { return reachable(s, "Stop"); }));
}

// What a relayout may change on one object. A missing rect, sprite or text is stored as zeros, so
// two snapshots of an object that lacks one still compare equal.
struct Placed {
    std::string name;
    Vec3 local, scale;
    Vec2 rect, sprite;
    float text;
};

/// Every canvas object of the scene, and the backdrop, by id with its place and sizes.
std::map<std::uint32_t, Placed> places(Scene& s) {
    std::map<std::uint32_t, Placed> out;
    // The id is the key because names can repeat. The backdrop has to be asked for by name, since
    // the onCanvas() test alone need not let it in.
    for (Object* o : s.objects())
        if (o->onCanvas() || o->name() == "Background")
            out[o->id()] = {o->name(),
                            o->localPosition(),
                            o->scale(),
                            o->rect() ? o->rect()->size : Vec2{},
                            o->sprite() ? o->sprite()->size : Vec2{},
                            o->text() ? o->text()->size : 0};
    return out;
}

// Each test gets a new disk and a freshly opened main scene, so nothing saved leaks from one test
// into another. disk must stay declared before scene, because members are initialised in that
// order and the scene is opened on the disk. The tests turn the canvas themselves.
class Portrait : public testing::Test {
protected:
    std::shared_ptr<Disk> disk = std::make_shared<Disk>();
    std::unique_ptr<Scene> scene = openMainScene(disk);
};

TEST_F(Portrait, TheBoardTakesTheWidthAndTheWorldStaysAsItIs) {
    // Read before the turn: going upright may change the camera but must not move the walls, on
    // which the physics depends.
    const Vec3 wallLeft = scene->findByName("WallLeft")->position();
    const Vec3 wallRight = scene->findByName("WallRight")->position();
    setCanvas(*scene, kPortraitCanvas);
    ASSERT_EQ(scene->canvas(), kPortraitCanvas);

    EXPECT_EQ(scene->findByName("WallLeft")->position(), wallLeft);
    EXPECT_EQ(scene->findByName("WallRight")->position(), wallRight);
    const Camera& cam = scene->camera();
    // Wall to wall across nearly the whole width, none of it cut.
    const float left = cam.worldToCanvas({layout::kLeftWallInner - layout::kWallThickness, 0}).x;
    // The thickness is added to reach the outer face of the wall. The canvas origin is its centre,
    // so the edges lie at -360 and 360, and the walls must span more than 0.95 * 720 = 684 units
    // between them.
    const float right = cam.worldToCanvas({layout::kRightWallInner + layout::kWallThickness, 0}).x;
    EXPECT_GE(left, -360);
    EXPECT_LE(right, 360);
    EXPECT_GT(right - left, 0.95f * 720);
    // The top wall and the floor inside the canvas, with bands above and below.
    const float top = cam.worldToCanvas({0, layout::kTopWallInner + layout::kWallThickness}).y;
    // With the top edge at 640 and the bottom at -640, the two limits leave more than 200 units
    // free above the board and more than 300 below it.
    const float floor = cam.worldToCanvas({0, layout::kFloorTop - layout::kWallThickness}).y;
    EXPECT_LT(top, 640 - 200);
    EXPECT_GT(floor, -640 + 300);
}

TEST_F(Portrait, EveryShownControlLiesInsideTheTallCanvas) {
    setCanvas(*scene, kPortraitCanvas);
    auto expectInside = [&](const char* screen) {
        std::vector<Object*> order;
        scene->canvasOrder(order);
        int controls = 0;
        for (Object* o : order) {
            if (!o->activeInHierarchy() || !o->button() || !o->rect()) continue;
            ++controls;
            const Vec2 c = scene->canvasPosition(*o);
            const Vec2 s = o->worldScale();
            // canvasPosition gives the centre, so half the scaled size reaches the edges. The
            // absolute value keeps a mirrored object with a negative scale from getting a negative
            // size. The limits below allow half a unit for rounding.
            const Vec2 half{std::abs(o->rect()->size.x * s.x) / 2, std::abs(o->rect()->size.y * s.y) / 2};
            EXPECT_LE(c.x + half.x, 360.5f) << screen << ": " << o->name();
            EXPECT_GE(c.x - half.x, -360.5f) << screen << ": " << o->name();
            EXPECT_LE(c.y + half.y, 640.5f) << screen << ": " << o->name();
            EXPECT_GE(c.y - half.y, -640.5f) << screen << ": " << o->name();
        }
        // Guards against an empty pass: if the filter let nothing through, none of the checks
        // above would have run.
        EXPECT_GT(controls, 3) << screen;
    };
    ASSERT_TRUE(runUntil(*scene, 600, [&] { return reachable(*scene, "Play4L"); }));
    expectInside("title");
    // The screen is opened by activating it directly, and closed again before startGame, which
    // needs PLAY to be reachable.
    scene->findByName("SkinScreen")->setActive(true);
    expectInside("skins");
    scene->findByName("SkinScreen")->setActive(false);
    startGame(*scene);
    expectInside("in game");
}

TEST_F(Portrait, BackToLandscapeEverythingStandsWhereItWasBuilt) {
    const auto built = places(*scene);
    const Camera cam = scene->camera();
    setCanvas(*scene, kPortraitCanvas);
    // Proves that the portrait layout really moved something. Without it, a layout that did
    // nothing would pass the comparison below.
    ASSERT_NE(scene->findByName("Stop")->position(), (Vec3{596, 316, 0}));
    // A second round trip, so that an error adding up from turn to turn would show. The
    // comparisons are exact, which leaves no room for positions that come back slightly rounded.
    setCanvas(*scene, kLandscapeCanvas);
    setCanvas(*scene, kPortraitCanvas);
    setCanvas(*scene, kLandscapeCanvas);

    EXPECT_EQ(scene->camera().center, cam.center);
    EXPECT_EQ(scene->camera().halfHeight, cam.halfHeight);
    const auto back = places(*scene);
    int compared = 0;
    for (const auto& [id, was] : built) {
        // The title bobs by itself.
        if (was.name == "TitleGroup" || !back.count(id)) continue;
        const Placed& now = back.at(id);
        EXPECT_EQ(now.local, was.local) << was.name;
        EXPECT_EQ(now.scale, was.scale) << was.name;
        EXPECT_EQ(now.text, was.text) << was.name;
        EXPECT_EQ(now.rect, was.rect) << was.name;
        EXPECT_EQ(now.sprite, was.sprite) << was.name;
        ++compared;
    }
    EXPECT_GT(compared, 150);
}

// On a phone 360 CSS pixels wide the portrait canvas's 720 units are two to a pixel: a finger's
// 44 pixels are 88 units, a readable 12-pixel caption 24.
constexpr float kFinger = 88, kReadable = 24;

/// Every shown control under `root` smaller than a finger and every shown caption smaller than readable.
std::vector<std::string> tooSmall(Scene& s, const char* root) {
    std::vector<Object*> order;
    s.canvasOrder(order);
    std::vector<std::string> out;
    // Climbs from the object itself through its parents, so the root counts as lying under itself.
    auto under = [&](Object* o) {
        for (; o; o = o->parent().get())
            if (o->name() == root) return true;
        return false;
    };
    for (Object* o : order) {
        if (!o->activeInHierarchy() || !under(o)) continue;
        const Vec2 ws = o->worldScale();
        if (o->button() && o->rect()) {
            const Vec2 size{std::abs(o->rect()->size.x * ws.x), std::abs(o->rect()->size.y * ws.y)};
            if (size.x < kFinger || size.y < kFinger)
                out.push_back(o->name() + " " + std::to_string(size.x) + "x" + std::to_string(size.y));
        }
        // A caption's height is its text size times the vertical scale: size 30 at scale 0.75
        // gives 22.5 and is reported. Empty labels draw nothing and are passed over.
        if (const TextLabel* t = o->text(); t && !t->text.empty() && t->size * std::abs(ws.y) < kReadable)
            out.push_back(o->name() + " \"" + t->text + "\" " + std::to_string(t->size * std::abs(ws.y)));
    }
    return out;
}

TEST_F(Portrait, EveryScreenFitsAFingerAndReadsOnAPhone) {
    auto services = installOfflineServices(*scene, ":memory:", true);
    setCanvas(*scene, kPortraitCanvas);
    // The services have an update of their own, which scene->frame is not relied on to call, so
    // both are advanced together here.
    auto step = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            scene->frame(kDt);
            services->update(kDt);
        }
    };
    auto expectFits = [&](const char* screen) {
        ASSERT_TRUE(shown(*scene, screen) || scene->findByName(screen)) << screen;
        // ADD_FAILURE does not stop the test, so one run lists everything too small on a screen
        // instead of the first find.
        for (const std::string& small : tooSmall(*scene, screen)) ADD_FAILURE() << screen << ": " << small;
    };
    ASSERT_TRUE(runUntil(*scene, 600, [&] { return reachable(*scene, "Play4L"); }));
    step(30);  // the banner and the sign-in card settle
    expectFits("G4L");
    const Object* banner = scene->findByName("Banner").get();
    ASSERT_TRUE(banner && banner->activeInHierarchy());
    EXPECT_FALSE(boxOf(*scene, "Banner").meets(boxOf(*scene, "SignInCard")));
    // From here each screen is reached by clicks from the one before. Closing a screen is part of
    // the path, since the next control has to be uncovered before it can be clicked.
    click(*scene, "Skins");
    step(2);
    ASSERT_TRUE(reachable(*scene, "SkinsClose"));
    expectFits("SkinScreen");
    click(*scene, "SkinsClose");
    step(2);
    click(*scene, "m_nativeUI");
    step(3);
    ASSERT_TRUE(reachable(*scene, "LeaderboardClose"));
    expectFits("LeaderboardScreen");
    click(*scene, "LeaderboardClose");
    step(2);
    click(*scene, "Play4L");
    ASSERT_TRUE(runUntil(*scene, 120, [&] { return reachable(*scene, "Stop"); }));
    step(2);
    expectFits("G1L");
    click(*scene, "Stop");
    step(2);
    ASSERT_TRUE(reachable(*scene, "Play"));
    expectFits("G2L");
    click(*scene, "Play");
    step(2);
    click(*scene, "BSize");
    step(2);
    ASSERT_TRUE(reachable(*scene, "Close5L"));
    expectFits("G5L");
    click(*scene, "Close5L");
    step(2);
    // Raises the loss flag directly instead of playing until a block gets through.
    scene->findWithTag("create")->get<create>()->GGameOverCollider->get<GameOverCollider>()->gameoverB = true;
    // The condition itself calls step(1) so that the services advance too while waiting. The card
    // counts as in once its slide has also come to rest at y 0.
    ASSERT_TRUE(runUntil(*scene, 600, [&] {
        step(1);
        return reachable(*scene, "Play3L") && scene->findByName("GameOverSlide")->localPosition().y == 0;
    }));
    expectFits("G3L");
}

// The title's PLAY over a saved game names its level: four digits still fit on one line, clear of the icon.
TEST_F(Portrait, AFourDigitLevelKeepsPlayOnOneLine) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    {
        // The inner block matters for teardown: the cache goes first, then the renderer, then the
        // surface it draws into, and all of them before TTF_Quit.
        sdl::SurfacePtr surface{SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888)};
        sdl::RendererPtr renderer{SDL_CreateSoftwareRenderer(surface.get())};
        ASSERT_TRUE(renderer);
        sdl::TextCache fonts(renderer.get(), sdl::fontCandidates(false), sdl::fontCandidates(true));
        ASSERT_TRUE(fonts.available()) << fonts.describe();
        setCanvas(*scene, kPortraitCanvas);
        const Object& caption = *scene->findByName("Play4LCaption");
        const TextLabel& t = *caption.text();
        // Laid out with the caption's own size, style and wrap width, so a text too long for the
        // rect would break into a second line. That shows in the height, which must stay under 1.5
        // times the text size.
        const sdl::TextCache::Line line = fonts.get("CONTINUE \u00b7 LEVEL 1200", t.size, t.bold, t.align,
                                                    caption.rect()->size.x);
        ASSERT_TRUE(line.texture);
        EXPECT_LT(static_cast<float>(line.height) * line.scale, 1.5f * t.size) << "one line";
        // The text is centred on the caption, so its left end is the centre less half the drawn
        // width. The icon must end at or before it.
        const float textLeft = scene->canvasPosition(caption).x - static_cast<float>(line.width) * line.scale / 2;
        EXPECT_LE(boxOf(*scene, "Play4LIcon").hi.x, textLeft);
        EXPECT_TRUE(boxOf(*scene, "Play4L").holds(boxOf(*scene, "Play4LCaption")));
    }
    TTF_Quit();
}

// A tall window, letter-boxed or not: the pixel drawn for a control or a world point is where a
// tap reaches it.
class TallWindow : public testing::TestWithParam<std::pair<int, int>> {
protected:
    void SetUp() override {
        std::string error;
        video = Video::openHeadless(GetParam().first, GetParam().second, error);
        ASSERT_TRUE(video) << error;
        // Opening the window can queue events of its own. They are dropped so that the first poll
        // sees what the test pushed. The canvas shape is queued after that and needs a frame to
        // take effect, so the tests begin with step().
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        scene->queueInput({InputEvent::Kind::Canvas, {kPortraitCanvas.width, kPortraitCanvas.height}, {}});
    }
    /// The window pixel of a canvas point: the 720 x 1280 canvas scaled to fit, centred.
    SDL_Point pixel(Vec2 canvas) const {
        const auto [w, h] = video->windowSize();
        // The smaller ratio makes the whole canvas fit, and the rest is split into equal bars. At
        // 500x640 the scale is min(0.69, 0.5) = 0.5, which leaves (500 - 360) / 2 = 70 pixels on
        // either side, so the canvas centre lands on pixel (250, 320). The y axis is flipped
        // because canvas y grows upwards and window y downwards.
        const float s = std::min(w / 720.0f, h / 1280.0f);
        const float x = (w - 720 * s) / 2 + (canvas.x + 360) * s, y = (h - 1280 * s) / 2 + (640 - canvas.y) * s;
        return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
    }
    void mouse(Uint32 type, SDL_Point at) {
        SDL_Event e{};
        e.type = type;
        // SDL_Event is a union, so the position has to go into the member that matches the type.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = at.x, e.motion.y = at.y;
        } else {
            e.button.x = at.x, e.button.y = at.y, e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        SDL_PushEvent(&e);
    }
    void step() {
        // Polling comes before the frame, so events pushed beforehand act in this same step.
        events->poll(*scene, *video);
        scene->frame(kDt);
    }
    void tap(const char* control) {
        const ObjectRef c = scene->findControl(control);
        ASSERT_TRUE(c) << control;
        const SDL_Point at = pixel(scene->canvasPosition(*c));
        mouse(SDL_MOUSEBUTTONDOWN, at);
        mouse(SDL_MOUSEBUTTONUP, at);
        step();
    }

    std::shared_ptr<Disk> disk = std::make_shared<Disk>();
    std::unique_ptr<Scene> scene = openMainScene(disk);
    std::unique_ptr<Video> video;
    // Declared last, so it is destroyed before the video and the scene it is polled with.
    std::unique_ptr<SdlEvents> events = SdlEvents::open();
};

TEST_P(TallWindow, ATapOnAControlReachesIt) {
    step();
    ASSERT_EQ(scene->canvas(), kPortraitCanvas);
    ASSERT_TRUE(runUntil(*scene, 600, [&] { return reachable(*scene, "Play4L"); }));
    tap("Play4L");
    ASSERT_TRUE(runUntil(*scene, 120, [&] { return reachable(*scene, "Stop"); }));
    tap("Stop");
    EXPECT_TRUE(scene->findByName("G2L")->activeSelf());
}

TEST_P(TallWindow, APressOnTheBoardMeetsTheWorldPointDrawnThere) {
    step();
    const Vec2 world{30, -10};
    mouse(SDL_MOUSEMOTION, pixel(scene->camera().worldToCanvas(world)));
    step();
    const Scene::SurfaceHit hit = scene->pointerRay();
    ASSERT_TRUE(hit.hit);
    // The tolerance is about one window pixel in world units. pixel() rounds by at most half a
    // pixel, which at scale 0.5 is one canvas unit. The tightest window, 360x900, allows 1280 /
    // 900 = 1.42 canvas units, so rounding alone cannot fail the test.
    const float pixelInWorld = scene->camera().unitsPerCanvas() * 1280 / static_cast<float>(GetParam().second);
    EXPECT_NEAR(hit.point.x, world.x, pixelInWorld);
    EXPECT_NEAR(hit.point.y, world.y, pixelInWorld);
}

// The three sizes share the scale 0.5 and differ in their bars: none at 360x640, 70 pixels left
// and right at 500x640, 130 above and below at 360x900.
INSTANTIATE_TEST_SUITE_P(Sizes, TallWindow,
                         testing::Values(std::pair{360, 640}, std::pair{500, 640}, std::pair{360, 900}));

}  // namespace
}  // namespace salvo
