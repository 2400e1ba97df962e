// Skin buttons: selection, unlock by a finished video, and the cross-promotion page.
#include "cosmetics/skin_button.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "cosmetics/cross_promo_skin_button.h"
#include "platform/ads.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "support/service_fakes.h"

namespace salvo {
namespace {

using test::FakeVideos;
using test::FakeWeb;

// Drives the two skin button behaviours in a small scene and checks what a click leaves in the
// store, both under the button's own name and under "SpriteS". SkinScene lends its fake video and
// web services to the scene by pointer, and button() gives each behaviour a child "lock" object as
// its skinOn. Tests create their buttons first, then call wakeAll() and run a frame so that the
// default flags exist before anything is clicked. A click is a direct call of Bool(), and a video
// ends only when the test answers it through pending().
struct SkinScene {
    Scene scene{makeBox2dWorld()};
    FakeVideos videos;
    FakeWeb web;
    SkinScene() {
        scene.services().videos = &videos;
        scene.services().web = &web;
        std::string error;
        scene.settings().merge(R"({"store_page": {"cross_promo": "https://example.org/other-game"}})", error);
    }
    template <class T>
    T& button(const char* name) {
        // The object's name doubles as the store key of the skin's flag, so the name passed here
        // decides which key the test has to preset or read.
        Object& o = scene.create(name);
        Object& lock = scene.create("lock", o.ref());
        T& b = o.add<T>();
        b.skinOn = lock.ref();
        return b;
    }
    void frame() { scene.frame(1.0f / 60); }
};

TEST(SkinButton, FreshFlagsAndSelectingAnOwnedSkin) {
    SkinScene s;
    auto& zero = s.button<skinButton>("0");
    auto& three = s.button<skinButton>("3");
    s.scene.wakeAll();
    s.frame();
    EXPECT_TRUE(s.scene.store().hasKey("3"));
    EXPECT_EQ(s.scene.store().getInt("3"), 0);
    EXPECT_TRUE(three.skinOn->activeSelf());
    s.scene.store().setInt("0", 1);
    // The flag was written straight into the store, so a frame runs before the lock picture is
    // expected to have followed it.
    s.frame();
    EXPECT_FALSE(zero.skinOn->activeSelf());
    zero.Bool();
    EXPECT_EQ(s.scene.store().getInt("SpriteS"), 0);
    // A missing number reads as 0 too, so only hasKey() tells that skin 0 was selected from
    // nothing having been stored.
    EXPECT_TRUE(s.scene.store().hasKey("SpriteS"));
    EXPECT_EQ(s.videos.shown.size(), 0u);
}

class SkinUnlock : public ::testing::TestWithParam<ShowResult> {};

TEST_P(SkinUnlock, OnlyAFinishedVideoUnlocksAndSelects) {
    SkinScene s;
    auto& b = s.button<skinButton>("07");
    s.scene.wakeAll();
    s.frame();
    b.Bool();
    ASSERT_EQ(s.videos.shown.size(), 1u);
    // The click only starts the video; the flag and the selection depend on the result handed over
    // here.
    s.videos.pending(GetParam());
    s.frame();
    bool finished = GetParam() == ShowResult::Finished;
    EXPECT_EQ(s.scene.store().getInt("07"), finished ? 1 : 0) << "the flag key is the name as written";
    // The flag keeps the name's leading zero and sits under "07", while the selection is stored as
    // the number 7.
    EXPECT_EQ(s.scene.store().getInt("SpriteS"), finished ? 7 : 0);
    EXPECT_EQ(b.skinOn->activeSelf(), !finished);
}

INSTANTIATE_TEST_SUITE_P(Results, SkinUnlock,
                         ::testing::Values(ShowResult::Finished, ShowResult::Skipped, ShowResult::Failed));

TEST(SkinButton, NotReadyOrOddFlagDoesNothing) {
    SkinScene s;
    auto& b = s.button<skinButton>("2");
    s.scene.wakeAll();
    s.frame();
    s.videos.ready = false;
    b.Bool();
    EXPECT_EQ(s.videos.shown.size(), 0u);
    s.videos.ready = true;
    // A flag of 2 is neither locked (0) nor owned (1): the lock is hidden, yet a click neither
    // starts a video nor selects the skin.
    s.scene.store().setInt("2", 2);  // hand-edited
    s.frame();
    EXPECT_FALSE(b.skinOn->activeSelf());
    b.Bool();
    EXPECT_EQ(s.videos.shown.size(), 0u);
    EXPECT_FALSE(s.scene.store().hasKey("SpriteS"));
}

struct NameCase {
    const char* name;
    bool googlePlay;
    std::optional<int> selects;  // none: nothing is stored under "SpriteS"
};

class SkinName : public ::testing::TestWithParam<NameCase> {};

// Any decimal name is a skin number, even one the launcher has no skin for (it falls back on its
// own); only a name that is no number selects nothing, and says so once.
TEST_P(SkinName, OwnedClickSelectsTheNumberTheNameSpells) {
    const NameCase& c = GetParam();
    SkinScene s;
    // Both button types have their own Bool(), so the click is wrapped here and the rest of the
    // test stays the same for either. The lambdas hold a reference to a behaviour owned by the
    // scene and must not outlive s.
    std::function<void()> click;
    if (c.googlePlay)
        click = [&b = s.button<SkinButtomGooglePlay>(c.name)] { b.Bool(); };
    else
        click = [&b = s.button<skinButton>(c.name)] { b.Bool(); };
    s.scene.wakeAll();
    s.frame();
    s.scene.store().setInt(c.name, 1);
    // One click could not tell a message logged once from one logged at every click, hence two.
    for (int k = 0; k < 2; ++k) {
        click();
        s.frame();
    }
    EXPECT_EQ(s.scene.store().hasKey("SpriteS"), c.selects.has_value());
    if (c.selects) EXPECT_EQ(s.scene.store().getInt("SpriteS"), *c.selects);
    int lines = 0;
    for (const auto& l : s.scene.log().lines(LogChannel::General))
        lines += l.find("no skin number") != std::string::npos;
    EXPECT_EQ(lines, c.selects ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Names, SkinName,
                         ::testing::Values(NameCase{"-3", false, -3}, NameCase{"-3", true, -3},
                                           NameCase{"abc", false, std::nullopt}, NameCase{"4a", true, std::nullopt}));

TEST(SkinButton, FinishedVideoOnANegativeNameSelectsIt) {
    SkinScene s;
    auto& b = s.button<skinButton>("-1");
    s.scene.wakeAll();
    s.frame();
    b.Bool();
    ASSERT_EQ(s.videos.shown.size(), 1u);
    s.videos.pending(ShowResult::Finished);
    // No frame runs between the answer and these checks, so the video's callback itself has to
    // write both the flag and the selection.
    EXPECT_EQ(s.scene.store().getInt("-1"), 1);
    ASSERT_TRUE(s.scene.store().hasKey("SpriteS"));
    EXPECT_EQ(s.scene.store().getInt("SpriteS"), -1);
}

TEST(CrossPromoSkinButton, LockedOpensThePageOnEveryClick) {
    SkinScene s;
    auto& b = s.button<SkinButtomGooglePlay>("5");
    s.scene.wakeAll();
    s.frame();
    b.Bool();
    b.Bool();
    EXPECT_EQ(s.web.opened, (std::vector<std::string>(2, "https://example.org/other-game")));
    s.scene.store().setInt("5", 1);
    // The flag changed without a frame in between, so this click has to read the store itself; it
    // selects skin 5 and the page count stays at two.
    b.Bool();
    EXPECT_EQ(s.web.opened.size(), 2u);
    EXPECT_EQ(s.scene.store().getInt("SpriteS"), 5);
}

}  // namespace
}  // namespace salvo
