// Text textures: found fonts, the cache that renders a text once, and the size ladder.
#include "platform/sdl/text_cache.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>

namespace salvo::sdl {
namespace {

/// A software renderer on a small surface, with SDL_ttf started.
class TextCacheTest : public ::testing::Test {
protected:
    // The software renderer draws straight into `surface`, which therefore has to exist first.
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        surface.reset(SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888));
        ASSERT_TRUE(surface);
        renderer.reset(SDL_CreateSoftwareRenderer(surface.get()));
        ASSERT_TRUE(renderer);
    }
    void TearDown() override {
        // The tests keep their TextCache as a local, so its textures are gone by now; the renderer
        // goes next and SDL_ttf last.
        renderer.reset();
        TTF_Quit();
    }
    // Declared before `renderer` so that it outlives it: members are destroyed in reverse order,
    // and the renderer draws into this surface.
    SurfacePtr surface;
    RendererPtr renderer;
};

TEST_F(TextCacheTest, WithoutAFontNothingIsDrawnAndTheLogLineSaysWhy) {
    // No path can be opened, yet the cache must still be built and answer `get` with a null
    // texture.
    TextCache cache(renderer.get(), {"/nonexistent/font.ttf"}, {});
    EXPECT_FALSE(cache.available());
    EXPECT_NE(cache.describe().find("no font"), std::string::npos);
    EXPECT_EQ(cache.get("12", 24, false, TextLabel::Align::Center).texture, nullptr);
}

TEST_F(TextCacheTest, SameTextAndSizeReuseOneTextureUntilIdle) {
    TextCache cache(renderer.get(), fontCandidates(false), fontCandidates(true));
    // Fonts depend on the machine; without one there is nothing to test here, so the test is
    // skipped and not failed.
    if (!cache.available()) GTEST_SKIP() << cache.describe();
    auto a = cache.get("42", 24, false, TextLabel::Align::Center);
    ASSERT_NE(a.texture, nullptr);
    EXPECT_GT(a.width, 0);
    EXPECT_EQ(cache.get("42", 24, false, TextLabel::Align::Center).texture, a.texture);
    // 23.5 is rounded up to the same font size as 24, so a text whose size drifts slightly is not
    // rendered anew.
    EXPECT_EQ(cache.get("42", 23.5f, false, TextLabel::Align::Center).texture, a.texture) << "same ladder step";
    // Text, weight and size each tell entries apart: changing any one of them gives another
    // texture.
    EXPECT_NE(cache.get("41", 24, false, TextLabel::Align::Center).texture, a.texture);
    EXPECT_NE(cache.get("42", 24, true, TextLabel::Align::Center).texture, a.texture);
    EXPECT_NE(cache.get("42", 60, false, TextLabel::Align::Center).texture, a.texture);
    // An empty text has nothing to render and yields no texture.
    EXPECT_EQ(cache.get("", 24, false, TextLabel::Align::Center).texture, nullptr);

    // Fill past the soft limit; what is still drawn each frame stays, the rest goes after a while.
    for (int i = 0; i < 300; ++i) cache.get(std::to_string(1000 + i), 24, false, TextLabel::Align::Center);
    // Only "42" is asked for in these 130 frames, so the other entries, over 300 of them, grow
    // idle and are dropped. Each `get` has to come before its `endFrame` to count as use in that
    // frame.
    for (int frame = 0; frame < 130; ++frame) {
        cache.get("42", 24, false, TextLabel::Align::Center);
        cache.endFrame();
    }
    EXPECT_LT(cache.size(), 10u);
    // The same pointer as at the start: the entry in use was kept, not dropped and rendered again.
    EXPECT_EQ(cache.get("42", 24, false, TextLabel::Align::Center).texture, a.texture);
}

TEST_F(TextCacheTest, LongTextWrapsIntoATallerNarrowerTexture) {
    TextCache cache(renderer.get(), fontCandidates(false), fontCandidates(true));
    if (!cache.available()) GTEST_SKIP() << cache.describe();
    const char* text = "Do you like this game? Rate it on the store";
    auto line = cache.get(text, 20, false, TextLabel::Align::Center);
    // The last argument is the greatest width, 200 pixels here. The call above leaves it out and
    // gets the text on one line, to compare heights with.
    auto wrapped = cache.get(text, 20, false, TextLabel::Align::Center, 200);
    ASSERT_NE(wrapped.texture, nullptr);
    EXPECT_LE(wrapped.width, 200);
    EXPECT_GT(wrapped.height, line.height);
}

TEST(FontCandidates, AFontBesideTheInstalledBinaryComesBeforeTheSystemOnes) {
    const auto installed = fontCandidates(false, "/opt/salvo/bin/");
    ASSERT_GE(installed.size(), 2u);
    // The fonts are looked for in the `share` folder next to `bin`: /opt/salvo/bin/ leads to
    // /opt/salvo/share/salvo/fonts.
    EXPECT_EQ(installed[0], "/opt/salvo/share/salvo/fonts/DejaVuSans.ttf");
    EXPECT_EQ(installed[1], "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // The folder is given without its closing slash here and must lead to the same place.
    EXPECT_EQ(fontCandidates(true, "/opt/salvo/bin")[0], "/opt/salvo/share/salvo/fonts/DejaVuSans-Bold.ttf");
    // No known binary folder: the system places alone.
    EXPECT_EQ(fontCandidates(false, "")[0], "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

TEST_F(TextCacheTest, AnInstalledGameUsesTheFontItCameWith) {
    namespace fs = std::filesystem;
    // With an error code, `is_regular_file` reports an unreadable path as no file and does not
    // throw.
    std::error_code ec;
    std::string systemFont;
    for (const auto& p : fontCandidates(false, ""))
        if (systemFont.empty() && fs::is_regular_file(p, ec)) systemFont = p;
    if (systemFont.empty()) GTEST_SKIP() << "no system font to copy";

    // `mkdtemp` replaces the six X's in place, so it needs the string's own writable buffer;
    // afterwards `prefix` is the real folder.
    std::string prefix = (fs::temp_directory_path() / "salvo-prefix-XXXXXX").string();
    ASSERT_NE(mkdtemp(prefix.data()), nullptr);
    fs::create_directories(fs::path(prefix) / "bin");
    fs::create_directories(fs::path(prefix) / "share/salvo/fonts");
    const std::string own = prefix + "/share/salvo/fonts/DejaVuSans.ttf";
    // Any system font will do, because the cache finds it by path and name.
    fs::copy_file(systemFont, own);
    {
        // The inner block ends the cache before the folder with its font is removed. The empty
        // second list is why the line reads "no bold face".
        TextCache cache(renderer.get(), fontCandidates(false, prefix + "/bin/"), {});
        EXPECT_EQ(cache.describe(), "text: font " + own + " (no bold face)");
        EXPECT_NE(cache.get("7", 24, false, TextLabel::Align::Center).texture, nullptr);
    }
    fs::remove_all(prefix);
}

TEST(TextCacheLadder, RoundsUpWithinTenPercent) {
    // Zero and negative sizes give 0 instead of a smallest font.
    EXPECT_EQ(TextCache::fontSizeFor(0), 0);
    EXPECT_EQ(TextCache::fontSizeFor(-3), 0);
    EXPECT_EQ(TextCache::fontSizeFor(12.2f), 13);
    int last = 0;
    // The odd step of 0.37 lands on many fractions. For 100 pixels the size must lie between 100
    // and 112, and it may never fall as the pixels grow.
    for (float px = 1; px < 300; px += 0.37f) {
        int size = TextCache::fontSizeFor(px);
        // The small allowance is for float rounding in the summed `px`.
        EXPECT_GE(size, px - 1e-3f);
        EXPECT_LE(size, px * 1.11f + 1);
        EXPECT_GE(size, last);
        last = size;
    }
}

}  // namespace
}  // namespace salvo::sdl
