// Drawing a scene offscreen and reading the screenshot back by region: tints, layers, the canvas,
// control states, trails, previews, overlays and the letter-box. Glyph shapes differ between FreeType
// versions, so text is only checked for ink inside its box.
#include "platform/box2d/box2d_physics.h"
#include "platform/sdl/video.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include <unistd.h>

#include "platform/scene.h"
#include "scene/art.h"

namespace salvo {
namespace {

constexpr Color kBackdrop{16, 18, 28, 255};  // the frame's colour where nothing is drawn

// Channels run from 0 to 255 but are floats, so means and differences need no rounding.
struct Rgb {
    float r = 0, g = 0, b = 0;
    // The weights add up to 1, so white gives 255. The button face (80, 160, 255) used below gives
    // about 146.
    float luminance() const { return 0.3f * r + 0.59f * g + 0.11f * b; }
    // The spread between the strongest and the weakest channel: 0 for any grey, 175 for (80, 160,
    // 255).
    float saturation() const { return std::max({r, g, b}) - std::min({r, g, b}); }
};

/// A drawn frame, read back from its PNG.
class Frame {
public:
    // Takes ownership of `s`: it keeps a 32-bit copy, whatever layout the PNG was loaded in, and
    // frees the original. A null `s` stays null, which `ok` reports; the other readers need a
    // surface.
    explicit Frame(SDL_Surface* s) : s_(s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr) {
        if (s) SDL_FreeSurface(s);
    }
    ~Frame() {
        if (s_) SDL_FreeSurface(s_);
    }
    bool ok() const { return s_ != nullptr; }
    int width() const { return s_->w; }
    int height() const { return s_->h; }
    // Does no bounds check, so (x, y) must lie inside the picture, counted from the top left.
    Rgb at(int x, int y) const {
        // `pitch` is in bytes and can be more than 4 x width, so the row is found through a byte
        // pointer before pixels are read from it.
        auto* row = static_cast<const std::uint8_t*>(s_->pixels) + y * s_->pitch;
        std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {static_cast<float>(v >> 16 & 255), static_cast<float>(v >> 8 & 255), static_cast<float>(v & 255)};
    }
    /// Mean colour of the square of half-size `r` around (x, y).
    Rgb mean(int x, int y, int r) const {
        // Averages (2r + 1) squared pixels, 81 for r = 4, so shading or a single odd pixel in a
        // picture does not decide a test. The whole square must lie inside the frame.
        Rgb sum;
        int n = 0;
        for (int j = y - r; j <= y + r; ++j)
            for (int i = x - r; i <= x + r; ++i) {
                Rgb c = at(i, j);
                sum.r += c.r, sum.g += c.g, sum.b += c.b;
                ++n;
            }
        return {sum.r / n, sum.g / n, sum.b / n};
    }
    /// Pixels in the rectangle that differ clearly from the backdrop.
    int inked(int x0, int y0, int x1, int y1) const {
        // The right and bottom bounds are left out, so regions that touch do not count a pixel
        // twice.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Rgb c = at(x, y);
                // The three channel differences are added up. (40, 40, 40) comes to 24 + 22 + 12 =
                // 58 and is not counted, so faint edges of glyphs are left out.
                if (std::abs(c.r - kBackdrop.r) + std::abs(c.g - kBackdrop.g) + std::abs(c.b - kBackdrop.b) > 60) ++n;
            }
        return n;
    }

private:
    SDL_Surface* s_;
};

// Allows a difference of less than 4 in each channel, much stricter than `inked`: a pixel can fail
// here and still not count as ink.
bool isBackdrop(Rgb c) {
    return std::abs(c.r - kBackdrop.r) < 4 && std::abs(c.g - kBackdrop.g) < 4 && std::abs(c.b - kBackdrop.b) < 4;
}

/// A 640 x 360 offscreen video over a scene with the game's art. The default camera shows 128 x 72
/// world units, so one world unit is 5 pixels and one canvas unit half a pixel; the world origin is
/// the pixel (320, 180).
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fills the scene with the pictures that the sprites and images below refer to by name.
        makeArt(scene.art());
        std::string error;
        video = Video::openHeadless(width, height, error);
        ASSERT_TRUE(video) << error;
        // The test's name and the process id make the path unique, so tests running side by side
        // do not overwrite each other's screenshot.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised names have slashes
        path = (std::filesystem::temp_directory_path() /
                ("salvo_video_test_" + std::to_string(::getpid()) + "_" + name + ".png"))
                   .string();
    }
    // The result is ignored, as a skipped test may have written no file.
    void TearDown() override { std::remove(path.c_str()); }

    std::unique_ptr<Frame> drawn() {
        // Draws the scene as it stands, without running a frame, so states that a test has set by
        // hand are still there. The picture goes through the PNG file, so saving is tested as
        // well.
        video->draw(scene);
        std::string error;
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns nothing.
        EXPECT_TRUE(video->saveScreenshot(path, error)) << error;
        auto f = std::make_unique<Frame>(IMG_Load(path.c_str()));
        EXPECT_TRUE(f->ok()) << IMG_GetError();
        return f;
    }

    // Works in world units; `canvasObject` below works in canvas units. In both, `at` is the
    // centre, counted from the middle of the picture with y upwards.
    Object& sprite(const char* picture, Vec2 at, Vec2 size, Color tint, int layer = 0) {
        Object& o = scene.create(picture);
        o.setPosition({at.x, at.y, 0});
        o.addSprite({picture, tint, size, layer});
        return o;
    }
    Object& canvasObject(const char* name, Vec2 at, Vec2 size) {
        Object& o = scene.create(name);
        o.setOnCanvas(true);
        o.setPosition({at.x, at.y, 0});
        o.addRect({size});
        return o;
    }

    int width = 640, height = 360;
    Scene scene{makeBox2dWorld()};
    std::unique_ptr<Video> video;
    std::string path;
};

// --- Tints ------------------------------------------------------------------------------------

struct TintCase {
    const char* name;
    Color tint;
};
// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of its
// raw bytes.
void PrintTo(const TintCase& c, std::ostream* os) { *os << c.name; }

class SpriteTint : public VideoTest, public ::testing::WithParamInterface<TintCase> {};

TEST_P(SpriteTint, ColoursTheSpriteByItsTintOverTheBackdrop) {
    const Color tint = GetParam().tint;
    sprite("block", {-40, 10}, {8, 8}, tint);  // centred on the pixel (120, 130), 40 pixels wide
    auto f = drawn();

    // The block picture is light grey at its centre; the tint multiplies it, alpha blends it.
    const Picture* block = scene.art().find("block");
    // Row 48, column 48 of a picture 96 pixels wide. One channel is enough because the picture is
    // grey there.
    const float shade = static_cast<float>(block->pixels[48 * 96 + 48] >> 16 & 255) / 255;
    const float a = tint.a / 255.0f;
    Rgb c = f->mean(120, 130, 4);
    // For "halfSeen", `a` is 128 / 255, about 0.5: red should be 90 x shade x 0.5 from the sprite
    // plus 16 x 0.5 = 8 from the backdrop. With a full alpha the backdrop's share is 0.
    EXPECT_NEAR(c.r, tint.r * shade * a + kBackdrop.r * (1 - a), 10);
    EXPECT_NEAR(c.g, tint.g * shade * a + kBackdrop.g * (1 - a), 10);
    EXPECT_NEAR(c.b, tint.b * shade * a + kBackdrop.b * (1 - a), 10);
    // The sprite reaches 20 pixels from its centre, so 30 is clear of it.
    EXPECT_TRUE(isBackdrop(f->at(120 - 30, 130))) << "nothing drawn beside the sprite";
}

// The names from the generator become part of the test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Tints, SpriteTint,
                         ::testing::Values(TintCase{"red", {230, 40, 40, 255}}, TintCase{"green", {40, 220, 90, 255}},
                                           TintCase{"gold", {255, 197, 0, 255}},
                                           TintCase{"halfSeen", {90, 140, 255, 128}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoTest, InvisibleTintAndInactiveParentsDrawNothing) {
    // Fully transparent at the pixel (120, 130); the child of the inactive parent would be at
    // (520, 130).
    sprite("block", {-40, 10}, {8, 8}, {255, 0, 0, 0});
    Object& parent = scene.create("hidden");
    parent.setActive(false);
    Object& child = sprite("block", {40, 10}, {8, 8}, {255, 0, 0, 255});
    // The child itself stays active and opaque, so only its parent can hide it.
    child.setParent(parent.ref());
    auto f = drawn();
    EXPECT_TRUE(isBackdrop(f->at(120, 130)));
    EXPECT_TRUE(isBackdrop(f->at(520, 130)));
}

TEST_F(VideoTest, SizeFollowsTheWorldScaleOfParents) {
    Object& parent = scene.create("board");
    // Without this scale the sprite would be 20 pixels wide and end 10 from the centre, short of
    // the check at 17.
    parent.setScale({2, 2, 1});
    Object& child = sprite("block", {0, 0}, {4, 4}, {255, 255, 255, 255});
    child.setParent(parent.ref());
    auto f = drawn();
    // 4 units x 2 = 8 units = 40 pixels: drawn at 17 pixels from the centre, not at 23.
    EXPECT_FALSE(isBackdrop(f->at(320 + 17, 180)));
    EXPECT_TRUE(isBackdrop(f->at(320 + 23, 180)));
}

TEST_F(VideoTest, TurnsSpritesByTheirWorldAngle) {
    Object& arrow = sprite("aim_arrow", {0, 0}, {12, 6}, {255, 255, 255, 255});
    // The sprite is 60 x 30 pixels. Turned upright it reaches 30 up and down but only 15 to the
    // sides, so 20 above the centre is covered and 24 to the right is not, the reverse of the
    // unturned picture.
    arrow.setRotation({0, 0, 90});  // the arrow points along +x: now straight up
    auto f = drawn();
    EXPECT_FALSE(isBackdrop(f->at(320, 180 - 20))) << "the head is above the centre";
    EXPECT_TRUE(isBackdrop(f->at(320 + 24, 180))) << "nothing is left to the right";
}

// --- Order --------------------------------------------------------------------------------------

struct OrderCase {
    const char* name;
    // The first sprite is the blue one and the second the red one, in order of creation.
    int firstLayer, secondLayer;
    bool firstOnTop;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class SpriteOrder : public VideoTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SpriteOrder, LayerFirstThenCreationOrder) {
    const OrderCase& c = GetParam();
    // Both sprites cover the same pixels, so the colour left at the centre is that of the one
    // drawn last.
    sprite("block", {0, 0}, {8, 8}, {0, 0, 255, 255}, c.firstLayer);
    sprite("block", {0, 0}, {8, 8}, {255, 0, 0, 255}, c.secondLayer);
    Rgb centre = drawn()->mean(320, 180, 3);
    if (c.firstOnTop) {
        EXPECT_GT(centre.b, 150);
        EXPECT_LT(centre.r, 20);
    } else {
        EXPECT_GT(centre.r, 150);
        EXPECT_LT(centre.b, 20);
    }
}

// Equal layers fall back on creation order. With 2 against 1, and with -1 against 0, the higher
// layer wins whether it was created first or second.
INSTANTIATE_TEST_SUITE_P(Layers, SpriteOrder,
                         ::testing::Values(OrderCase{"sameLayerLaterOnTop", 0, 0, false},
                                           OrderCase{"higherLayerFirst", 2, 1, true},
                                           OrderCase{"higherLayerSecond", -1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoTest, CanvasDrawsOverTheWorld) {
    // A high layer on purpose: layers order sprites within the world and must not lift one above
    // the canvas. The sprite is 100 pixels wide and the panel 40, so the centre has both.
    sprite("block", {0, 0}, {20, 20}, {255, 0, 0, 255}, 50);
    Object& panel = canvasObject("panel", {0, 0}, {80, 80});
    panel.addPanel({{0, 255, 0, 255}, true, 0});
    Rgb c = drawn()->mean(320, 180, 5);
    EXPECT_GT(c.g, 200);
    EXPECT_LT(c.r, 30);
}

// --- The canvas ----------------------------------------------------------------------------------

TEST_F(VideoTest, LabelInksItsBoxOnly) {
    Object& label = canvasObject("label", {300, -200}, {300, 80});  // the pixel box (395..545, 260..300)
    label.addText({"SALVO 123", 48, {255, 255, 255, 255}});
    // Asked before drawing, since without a font there would be no ink to find.
    if (!video->hasText()) GTEST_SKIP() << "no font on this machine";
    auto f = drawn();
    // Only an amount of ink is asked for, not its shape, because glyphs differ from font to font.
    EXPECT_GT(f->inked(395, 260, 545, 300), 200);
    // The strips start 10 pixels outside the box, so edges smoothed by a pixel or so do not count.
    EXPECT_EQ(f->inked(395, 200, 545, 250), 0) << "nothing above the label";
    EXPECT_EQ(f->inked(395, 310, 545, 355), 0) << "nothing below the label";
}

TEST_F(VideoTest, LabelTakesItsColourAndWorldLabelsFollowTheCamera) {
    if (!video->hasText()) GTEST_SKIP() << "no font on this machine";
    // The box covers the pixels 120 to 220 across and 60 to 100 down, which holds the region
    // searched below.
    Object& canvasLabel = canvasObject("label", {-300, 200}, {200, 80});
    canvasLabel.addText({"8888", 60, {255, 40, 40, 255}});
    Object& worldLabel = scene.create("number");
    worldLabel.setPosition({20, -20, 0});  // the pixel (420, 280)
    worldLabel.addText({"8888", 3, {40, 255, 40, 255}});
    auto f = drawn();
    // Returns the strongest lead of one channel over the other: red over green for channel 0,
    // green over red for channel 1. The maximum is taken, not the mean, as strokes may be thin and
    // most of the box is backdrop.
    auto reddest = [&](int x0, int y0, int x1, int y1, int channel) {
        float best = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Rgb c = f->at(x, y);
                best = std::max(best, channel == 0 ? c.r - c.g : c.g - c.r);
            }
        return best;
    };
    // Full ink leads by 255 - 40 = 215, so 150 leaves room for smoothed strokes.
    EXPECT_GT(reddest(120, 60, 200, 100, 0), 150) << "red ink on the canvas label";
    EXPECT_GT(reddest(395, 270, 445, 290, 1), 150) << "green ink at the world label";
}

struct ButtonCase {
    const char* name;
    bool enabled, held;
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class ButtonLook : public VideoTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonLook, DisabledIsDarkerAndGreyerPressedIsDarker) {
    const Color face{80, 160, 255, 255};
    // `enabled` and `held` are set directly, not through the pointer, and no frame runs before the
    // drawing that could change them.
    auto makeButton = [&](const char* name, Vec2 at, bool enabled, bool held) {
        Object& o = canvasObject(name, at, {160, 60});
        o.addImage({"button", face});
        Button& b = o.addButton();
        b.enabled = enabled;
        b.held = held;
        return &o;
    };
    makeButton("normal", {-300, -250}, true, false);                        // the pixel (170, 305)
    makeButton("other", {100, -250}, GetParam().enabled, GetParam().held);  // the pixel (370, 305)
    auto f = drawn();
    Rgb normal = f->mean(170, 305, 6), other = f->mean(370, 305, 6);
    // Being disabled is checked first, so "disabledAndHeld" has to look disabled and not merely
    // pressed.
    if (!GetParam().enabled) {
        EXPECT_LT(other.luminance(), normal.luminance() * 0.6f);
        EXPECT_LT(other.saturation(), normal.saturation() * 0.4f);
    } else {
        // A press darkens too but less is asked of it, and the colour must stay; losing it is the
        // mark of a disabled button.
        EXPECT_LT(other.luminance(), normal.luminance() * 0.85f);
        EXPECT_GT(other.saturation(), normal.saturation() * 0.6f) << "pressed keeps its colour";
    }
}

INSTANTIATE_TEST_SUITE_P(States, ButtonLook,
                         ::testing::Values(ButtonCase{"disabled", false, false}, ButtonCase{"pressed", true, true},
                                           ButtonCase{"disabledAndHeld", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoTest, DisabledButtonGreysItsChildren) {
    Object& button = canvasObject("button", {0, 0}, {200, 80});
    // Only the parent is disabled. The icon has no button of its own, so any greying must come
    // down from the parent.
    button.addButton().enabled = false;
    Object& icon = canvasObject("icon", {0, 0}, {60, 60});
    // The tint's channels are 195 apart, so a spread below 60 needs real greying and not just
    // darkening by a little.
    icon.addImage({"block", {255, 60, 60, 255}});
    icon.setParent(button.ref());
    Rgb c = drawn()->mean(320, 180, 4);
    EXPECT_LT(c.saturation(), 60);
}

TEST_F(VideoTest, SliderKnobSitsAtItsValue) {
    Object& slider = canvasObject("slider", {0, 0}, {400, 40});  // pixels 220..420 across, 20 high
    Slider& s = slider.addSlider();
    s.min = 0.1f;
    s.max = 0.5f;
    // (0.4 - 0.1) / (0.5 - 0.1) = 0.75 of the way. The knob's centre travels 180 pixels, so it is
    // at 230 + 135 = 365.
    s.value = 0.4f;  // three quarters along the knob's travel
    auto f = drawn();
    // The knob (20 pixels) travels from 230 to 410: at 365 for this value.
    EXPECT_GT(f->at(365, 180 - 8).luminance(), 200) << "the knob reaches above the track";
    // The slider's box reaches 10 pixels above its middle, so 8 above is inside the box but beyond
    // the track; only the knob fills that height.
    EXPECT_TRUE(isBackdrop(f->at(260, 180 - 8))) << "only the track, thinner, elsewhere";
    EXPECT_FALSE(isBackdrop(f->at(260, 180)));
}

// --- Trails and previews ------------------------------------------------------------------------

TEST_F(VideoTest, TrailFadesFromItsHead) {
    Object& trail = scene.create("trail");
    // 2 world units wide, so at most 5 pixels to either side of the line; the check 8 pixels above
    // must find the backdrop.
    Trail& t = trail.addTrail({{255, 255, 255, 255}, 2, 12, {}});
    // Eleven points, 4 units or 20 pixels apart; the first one in the list is the head.
    for (int i = 0; i <= 10; ++i) t.points.push_back({-20.0f + 4 * static_cast<float>(i), 0});  // head at x = -20
    auto f = drawn();
    // Head at the pixel 220, tail at 420.
    EXPECT_GT(f->at(225, 180).luminance(), 150);
    // Compares two places on the same trail, so the test asks for a clear fade without fixing its
    // curve.
    EXPECT_LT(f->at(400, 180).luminance(), f->at(240, 180).luminance() * 0.5f);
    EXPECT_TRUE(isBackdrop(f->at(320, 180 - 8))) << "no wider than its width";
}

struct PreviewCase {
    const char* name;
    // How many seconds before the current time the preview was last predicted.
    double age;
    float lifetime;
    bool shown;
};
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class PreviewLine : public VideoTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewLine, ShownWhileItsLastPredictionIsFresh) {
    const PreviewCase& c = GetParam();
    // Set by hand, and no frame runs before the drawing, so the ages below are exact.
    scene.time().unscaledTime = 10;
    Object& gun = scene.create("gun");
    TrajectoryPreview& tp = gun.addTrajectory();
    tp.points = {{-30, 25}, {0, 25}, {30, 25}};  // the pixel row 55, from 170 to 470
    tp.lineLifetime = c.lifetime;
    // For "withinLifetime" this is 9.95, an age of 0.05 against a lifetime of 0.1. For
    // "neverPredicted" it is -1, a time before the start, which must stay hidden although the age
    // of 11 is far below the lifetime of 100.
    tp.drawnAt = 10 - c.age;
    auto f = drawn();
    float brightest = 0;
    // Looks at 3 rows on either side of the line's row 55, so the test does not depend on the
    // line's exact thickness or rounding.
    for (int y = 52; y <= 58; ++y) brightest = std::max(brightest, f->at(320, y).luminance());
    if (c.shown)
        EXPECT_GT(brightest, 90);
    else
        EXPECT_LT(brightest, 30);
}

// A lifetime of 0 still shows a prediction made at this very time, but not one made a frame
// earlier.
INSTANTIATE_TEST_SUITE_P(Ages, PreviewLine,
                         ::testing::Values(PreviewCase{"thisFrame", 0, 0, true},
                                           PreviewCase{"lastFrameNoLifetime", 1.0 / 60, 0, false},
                                           PreviewCase{"withinLifetime", 0.05, 0.1f, true},
                                           PreviewCase{"pastLifetime", 0.2, 0.1f, false},
                                           PreviewCase{"neverPredicted", 11, 100, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Rounded panels, debug buttons, letter-box -----------------------------------------------------

TEST_F(VideoTest, RoundedCornersAreCutAndEdgesStayStraight) {
    // The radius is in canvas units: 40 is 20 pixels.
    canvasObject("panel", {0, 0}, {400, 200}).addPanel({{255, 255, 255, 255}, true, 40});
    auto f = drawn();
    // The pixel box is 220..420 x 130..230 with a corner radius of 20 pixels.
    EXPECT_TRUE(isBackdrop(f->at(221, 131))) << "the corner is cut";
    EXPECT_GT(f->at(221, 180).luminance(), 240) << "the edge is filled";
    EXPECT_GT(f->at(320, 131).luminance(), 240);
    EXPECT_GT(f->at(320, 180).luminance(), 240);
}

TEST_F(VideoTest, DebugButtonsAreDrawnInCanvasPixelsFromTheTopLeft) {
    // Unlike canvas objects, y runs downwards here. The right edge is at 20 + 200 = 220 and the
    // bottom at 80 canvas units, which halve to 110 and 40 pixels.
    scene.debugUi().button(20, 20, 200, 60, "Debug");  // canvas pixels: the frame's pixels (10..110, 10..40)
    auto f = drawn();
    EXPECT_FALSE(isBackdrop(f->at(30, 20)));
    EXPECT_TRUE(isBackdrop(f->at(130, 20)));
}

TEST_F(VideoTest, MissingPictureIsLoggedOnce) {
    // The object exists but names a picture the art does not have, so each drawing runs into it.
    sprite("no_such_picture", {0, 0}, {4, 4}, {});
    drawn();
    // The second drawing would log the name again if the first miss were not remembered.
    drawn();
    int lines = 0;
    for (const auto& line : scene.log().lines(LogChannel::General))
        if (line.find("no_such_picture") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
}

TEST(VideoLetterbox, WiderOrTallerSurfacesKeepTheCanvasAt16By9) {
    Scene scene{makeBox2dWorld()};
    std::string error;
    // The width allows a canvas of 640 x 360, which leaves 480 - 360 = 120 rows, half above and
    // half below.
    auto video = Video::openHeadless(640, 480, error);  // 4:3: bars of 60 pixels above and below
    ASSERT_TRUE(video) << error;
    Vec2 centre = video->windowToCanvas(320, 240);
    EXPECT_NEAR(centre.x, 0, 0.01);
    EXPECT_NEAR(centre.y, 0, 0.01);
    // The canvas starts below the bar, at row 60. Mapping from the window's own top would put the
    // pointer off by the height of a bar.
    Vec2 topLeft = video->windowToCanvas(0, 60);
    EXPECT_NEAR(topLeft.x, -kCanvasWidth / 2, 0.01);
    EXPECT_NEAR(topLeft.y, kCanvasHeight / 2, 0.01);
    Vec2 bottomRight = video->windowToCanvas(640, 420);
    EXPECT_NEAR(bottomRight.x, kCanvasWidth / 2, 0.01);
    EXPECT_NEAR(bottomRight.y, -kCanvasHeight / 2, 0.01);

    // The scene is empty, so the canvas area shows only the backdrop, and the bars can be told
    // from it.
    video->draw(scene);
    std::string path =
        (std::filesystem::temp_directory_path() / ("salvo_letterbox_" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(video->saveScreenshot(path, error)) << error;
    Frame f(IMG_Load(path.c_str()));
    // Removed as soon as it is loaded and before the next check, so a failure leaves no file
    // behind.
    std::remove(path.c_str());
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.width(), 640);
    EXPECT_EQ(f.height(), 480);
    // Exactly 0 is asked for because the backdrop is itself dark, with a luminance of about 18.5;
    // a loose limit could take one for the other.
    EXPECT_EQ(f.at(320, 30).luminance(), 0) << "the bar is black";
    EXPECT_TRUE(isBackdrop(f.at(320, 240)));
}

TEST(VideoOpen, RefusesBadSizesAndUnwritableScreenshots) {
    std::string error;
    EXPECT_FALSE(Video::openHeadless(0, 360, error));
    // The message has to name the cause, not just be there.
    EXPECT_NE(error.find("size"), std::string::npos);
    // Cleared before each attempt, so the text of an earlier failure cannot satisfy the next
    // check.
    error.clear();
    EXPECT_FALSE(Video::openHeadless(640, -1, error));
    EXPECT_FALSE(error.empty());

    auto video = Video::openHeadless(64, 36, error);
    ASSERT_TRUE(video) << error;
    Scene scene{makeBox2dWorld()};
    // Draws first, so the saving below has a frame to write and can only fail because of the path.
    video->draw(scene);
    error.clear();
    EXPECT_FALSE(video->saveScreenshot("/nonexistent-dir/for/sure/shot.png", error));
    // The path has to be in the message, so that the user learns which file could not be written.
    EXPECT_NE(error.find("/nonexistent-dir/for/sure/shot.png"), std::string::npos);
    error.clear();
    // An empty path must fail with a message too, and not pass for a saved picture.
    EXPECT_FALSE(video->saveScreenshot("", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace salvo
