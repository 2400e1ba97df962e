// The procedural pictures: every name the scene uses exists, has a sensible size, soft edges where it
// has edges, and the ball skins are told apart at a glance.
#include "scene/art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace salvo {
namespace {

// Checks the generated pictures as raw 32-bit pixels. A list of names feeds the parameterised
// suite, so each picture gets its own test for size, transparency and edges, while the later tests
// compare pictures with one another through mean colour and mean difference. Apart from the
// lazy-loading test, they all read one shared Art, built on first use and held as const. A picture
// added to the game gets the size and edge checks once its name is in the list below.
std::vector<std::string> allNames() {
    std::vector<std::string> names = {
        "block",          "pickup",           "pickup_ring", "trail",      "aim_arrow", "icon_pause",  "icon_sound_on",
        "icon_sound_off", "icon_atkx2",       "icon_sx2",    "icon_speed", "icon_size", "icon_recall", "icon_home",
        "icon_play",      "icon_leaderboard", "icon_skins",  "icon_star",  "lock",      "icon_video",  "icon_store",
        "icon_player",    "icon_back",        "background",  "panel",      "button"};
    for (int i = 0; i < kBallSkinCount; ++i) {
        names.push_back("ball" + std::to_string(i));
        names.push_back("launcher" + std::to_string(i));
    }
    return names;
}

const Art& art() {
    // A function-local static is built on the first call and then shared, so makeArt runs once for
    // it however many tests ask.
    static const Art a = [] {
        Art made;
        makeArt(made);
        return made;
    }();
    return a;
}

// Alpha is the top byte: 0x80ff0000 gives 128. The shift is on an unsigned value, so a high alpha
// cannot turn negative.
int alphaOf(std::uint32_t px) { return static_cast<int>(px >> 24); }

class Pictures : public ::testing::TestWithParam<std::string> {};

TEST_P(Pictures, ExistsWithinSizeLimitsAndHasSoftEdges) {
    const Picture* p = art().find(GetParam());
    // Fatal, because everything below dereferences p.
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p->width, 64);
    EXPECT_LE(p->width, 128);
    EXPECT_GE(p->height, 64);
    EXPECT_LE(p->height, 128);
    ASSERT_EQ(p->pixels.size(), static_cast<std::size_t>(p->width * p->height));
    int clear = 0, solid = 0, partial = 0;
    for (std::uint32_t px : p->pixels) {
        // The nested conditional yields the counter itself, which is then incremented: 0 is clear,
        // 255 is solid, and 1 to 254 is partial.
        int a = alphaOf(px);
        (a == 0 ? clear : a == 255 ? solid : partial)++;
    }
    // The backdrop would fail the edge checks below, so it leaves here once all its pixels prove
    // solid.
    if (GetParam() == "background") {
        EXPECT_EQ(solid, p->width * p->height) << "the backdrop is opaque";
        return;
    }
    EXPECT_GT(clear, 0) << "shapes leave their corners empty";
    // The bar grows with the picture: a 64-wide one needs at least 33 partly transparent pixels.
    EXPECT_GT(partial, p->width / 2) << "edges are antialiased";
    EXPECT_EQ(alphaOf(p->pixels[0]), 0) << "the top-left corner is empty";
}

INSTANTIATE_TEST_SUITE_P(Names, Pictures, ::testing::ValuesIn(allNames()), [](const auto& info) { return info.param; });

/// Mean colour of a picture, weighted by alpha.
struct Summary {
    double r = 0, g = 0, b = 0;
};
// Weighting by alpha keeps invisible pixels out: one opaque white and one clear black pixel
// average to 255, not 127.5. The picture needs some visible pixel, since the total weight is the
// divisor.
Summary summarise(const Picture& p) {
    Summary s;
    double w = 0;
    for (std::uint32_t px : p.pixels) {
        double a = alphaOf(px) / 255.0;
        s.r += a * (px >> 16 & 255), s.g += a * (px >> 8 & 255), s.b += a * (px & 255);
        w += a;
    }
    s.r /= w, s.g /= w, s.b /= w;
    return s;
}
/// Mean per-pixel difference of two same-sized pictures, colour and alpha, over 0..255.
double difference(const Picture& a, const Picture& b) {
    // Colours are scaled by alpha first, so two clear pixels count as equal whatever colour they
    // hold, while opaque white against clear adds 255. Both pictures must have the same size, as
    // a's pixel count drives the loop.
    double d = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        std::uint32_t x = a.pixels[i], y = b.pixels[i];
        double ax = alphaOf(x) / 255.0, ay = alphaOf(y) / 255.0;
        for (int shift : {16, 8, 0}) d += std::abs(ax * (x >> shift & 255) - ay * (y >> shift & 255)) / 3;
    }
    return d / static_cast<double>(a.pixels.size());
}

TEST(BallSkins, AreClearlyDifferentFromEachOther) {
    for (int i = 0; i < kBallSkinCount; ++i)
        for (int j = i + 1; j < kBallSkinCount; ++j) {
            const Picture* a = art().find("ball" + std::to_string(i));
            const Picture* b = art().find("ball" + std::to_string(j));
            EXPECT_GT(difference(*a, *b), 12) << "ball" << i << " and ball" << j;
        }
}

TEST(BallSkins, LauncherShowsTheMatchingBall) {
    for (int i = 0; i < kBallSkinCount; ++i)
        EXPECT_EQ(art().find("launcher" + std::to_string(i))->pixels, art().find("ball" + std::to_string(i))->pixels);
}

TEST(TintedPictures, AreLightSoATintShowsItsOwnColour) {
    for (const char* name : {"block", "panel", "button", "trail", "aim_arrow", "icon_pause", "lock"}) {
        Summary s = summarise(*art().find(name));
        EXPECT_GT(std::min({s.r, s.g, s.b}), 180) << name;
        // Grey means the three channels nearly agree: 200, 204, 207 spread by 7 and pass.
        EXPECT_LT(std::max({s.r, s.g, s.b}) - std::min({s.r, s.g, s.b}), 8) << name << " is grey";
    }
}

TEST(Icons, SwitchPicturesDiffer) {
    EXPECT_GT(difference(*art().find("icon_sound_on"), *art().find("icon_sound_off")), 5);
    EXPECT_GT(difference(*art().find("icon_atkx2"), *art().find("icon_sx2")), 5);
}

TEST(Art, IsTheSameEveryRun) {
    Art again;
    makeArt(again);
    // Compares pixel for pixel, so a picture drawn from a random seed or the clock would fail
    // here.
    for (const std::string& name : art().names()) EXPECT_EQ(again.find(name)->pixels, art().find(name)->pixels) << name;
}

TEST(Art, MakesAPictureOnlyWhenItIsFirstAskedFor) {
    Art lazy;
    int made = 0;
    lazy.add("dot", [&made] {
        ++made;
        return Picture{1, 1, {0xffffffffu}};
    });
    // Adding only stores the maker; the Art already counts as non-empty though nothing is drawn.
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(lazy.empty());
    const Picture* first = lazy.find("dot");
    ASSERT_NE(first, nullptr);
    // The same pointer comes back, so the first result is kept and the maker is not run again.
    EXPECT_EQ(lazy.find("dot"), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(lazy.find("none"), nullptr);
}

}  // namespace
}  // namespace salvo
