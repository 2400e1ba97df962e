// The skin screen of the main scene: one button per skin with the right behaviour, opened from the
// title and closed again, and what a click on each kind of tile does with the offline services.
#include "scene/skin_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/host_services.h"
#include "app/services_setup.h"
#include "cosmetics/cross_promo_skin_button.h"
#include "cosmetics/skin_button.h"
#include "cosmetics/skin_tiles.h"
#include "launcher/gun.h"
#include "scene/art.h"
#include "scene/main_scene_fixture.h"

namespace salvo {
namespace {

using namespace salvo::scenetest;

// The climb starts at the parent, so an object never counts as being within itself. It ends with
// false once the root's null parent is reached.
bool within(const Object& o, const char* ancestor) {
    for (const Object* p = o.parent().get(); p; p = p->parent().get())
        if (p->name() == ancestor) return true;
    return false;
}

// The parameter is the skin's index, which is also the name of its tile ("0", "1" and so on) and
// the number at the end of "Skin" and "ball" names.
class SkinButtons : public ::testing::TestWithParam<int> {};

TEST_P(SkinButtons, EachSkinHasExactlyOneButtonOfItsKindOnTheSkinScreen) {
    const int skin = GetParam();
    auto s = openMainScene(std::make_shared<Disk>());
    // Searching the whole scene, not just the skin screen, means that a second tile with the same
    // name anywhere makes the count 2 and stops the test.
    const std::vector<Object*> found = named(*s, std::to_string(skin));
    ASSERT_EQ(found.size(), 1u);
    Object& b = *found[0];
    ASSERT_NE(b.button(), nullptr);
    EXPECT_TRUE(within(b, "SkinScreen"));
    EXPECT_TRUE(within(b, "G4L")) << "the skin screen opens over the title";
    // The last index is the cross-promotion tile; every lower index is an ordinary one.
    const bool promo = skin == kBallSkinCount - 1;
    // The two checks together make the kinds exclusive: a tile carrying both components, or
    // neither, fails one of them.
    EXPECT_EQ(b.get<SkinButtomGooglePlay>() != nullptr, promo);
    EXPECT_EQ(b.get<skinButton>() != nullptr, !promo);
    const ObjectRef lock = promo ? b.get<SkinButtomGooglePlay>()->skinOn : b.get<skinButton>()->skinOn;
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->parent(), b.ref()) << "the lock marker sits on its tile";
    // The child is asserted first because the next line reads its image through the result.
    ASSERT_TRUE(b.findChild("Skin" + std::to_string(skin)));
    EXPECT_EQ(b.findChild("Skin" + std::to_string(skin))->image()->picture, "ball" + std::to_string(skin));
}

// Range leaves out its upper bound, so the tests run from 0 to kBallSkinCount - 1 and the last one
// takes the promo path.
INSTANTIATE_TEST_SUITE_P(Skins, SkinButtons, ::testing::Range(0, kBallSkinCount));

TEST(SkinScreen, OpensFromTheTitleCoversItAndCloses) {
    auto s = openMainScene(std::make_shared<Disk>());
    // The title's controls take some frames to become usable. Without this wait the click on
    // "Skins" could come too early.
    ASSERT_TRUE(runUntil(*s, 120, [&] { return reachable(*s, "Play4L"); }));
    // Tile "3" is a sample for the whole screen, here and after closing.
    EXPECT_FALSE(shown(*s, "3"));

    click(*s, "Skins");
    run(*s, 1);
    for (int skin = 0; skin < kBallSkinCount; ++skin) EXPECT_TRUE(reachable(*s, std::to_string(skin).c_str())) << skin;
    // Reachable is the right question here, since the title stays active beneath the screen and is
    // only covered by it.
    EXPECT_FALSE(reachable(*s, "Play4L")) << "the title's controls lie under the skin screen";
    EXPECT_FALSE(reachable(*s, "Skins"));

    click(*s, "SkinsClose");
    run(*s, 1);
    EXPECT_FALSE(shown(*s, "3"));
    EXPECT_TRUE(reachable(*s, "Play4L"));
    // The skin screen sits inside G4L, so closing it must not take the title down with it.
    EXPECT_TRUE(s->findByName("G4L")->activeSelf());
}

// One click and what it must leave behind. The owned flag is stored under the skin's number, with
// 0 for locked and 1 for owned.
struct TileCase {
    int skin;
    int ownedBefore;  ///< the stored flag before the click
    int ownedAfter;
    int selectedAfter;    ///< "SpriteS"
    // The kind is matched exactly against the recorded requests. With null nothing matches, so the
    // count stays 0.
    const char* request;  ///< the service request the click makes, or null
};

class SkinTileClicks : public ::testing::TestWithParam<TileCase> {};

TEST_P(SkinTileClicks, ClickSelectsUnlocksOrOpensTheStorePage) {
    const TileCase& k = GetParam();
    auto disk = std::make_shared<Disk>();
    // The flag goes onto the disk before the scene opens, so the tile already starts out locked or
    // owned.
    disk->rows[std::to_string(k.skin)] = StoreValue::ofInt(k.ownedBefore);
    auto s = openMainScene(disk);
    auto services = installOfflineServices(*s, ":memory:", true);
    // Put in place after the offline services are installed, so that it is the opener in use when
    // the promo tile is clicked.
    RecordingWebOpener web(*s, nullptr);
    s->services().web = &web;
    // Moves the scene and then the services on by the same step, so a video started by a click
    // runs out in simulated time.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            s->frame(kDt);
            services->update(kDt);
        }
    };
    for (int i = 0; i < 120 && !reachable(*s, "Skins"); ++i) frames(1);
    click(*s, "Skins");
    frames(2);
    const std::string n = std::to_string(k.skin);
    EXPECT_TRUE(s->findByName("Lock" + n)->activeSelf() == (k.ownedBefore == 0));

    // With the default video length of 5 the wait after this click covers 5 + 1 = 6 seconds of
    // frames, one second more than the video needs.
    click(*s, n.c_str());
    // Long enough for a headless video to run out and report its outcome.
    frames(static_cast<int>((s->settings().getNumber("video.duration", 5) + 1) / kDt));

    // Locked skin 2 goes from 0 to 1 and becomes the selection, while promo skin 7 stays at 0 and
    // leaves the selection at 0.
    EXPECT_EQ(s->store().getInt(n), k.ownedAfter);
    EXPECT_EQ(s->store().getInt("SpriteS"), k.selectedAfter);
    EXPECT_EQ(s->findByName("Lock" + n)->activeSelf(), k.ownedAfter == 0);
    // Counting, rather than looking for one match, also catches a click that asks for the same
    // thing twice.
    int made = 0;
    for (const ServiceRequest& r : s->requests().all())
        if (k.request && r.kind == k.request) {
            ++made;
            if (r.kind == std::string("showVideo")) EXPECT_EQ(r.args, std::vector<std::string>{"rewardedVideo"});
            if (r.kind == std::string("openUrl"))
                EXPECT_EQ(r.args, std::vector<std::string>{s->settings().getString("store_page.cross_promo")});
        }
    EXPECT_EQ(made, k.request ? 1 : 0);

    // The selected tile stands out and says so; the preview shows its ball.
    const std::string status = s->findByName("SkinStatus" + n)->text()->text;
    // Skins 5 and 2 take this branch. Skin 7 takes the other, where the preview must still show
    // ball 0.
    if (k.selectedAfter == k.skin) {
        EXPECT_EQ(status, "IN USE");
        EXPECT_EQ(s->findByName("SkinSelected")->localPosition(), s->findByName(n)->localPosition());
        EXPECT_EQ(s->findByName("SkinPreview")->image()->picture, "ball" + n);
        EXPECT_EQ(s->findByName("SkinPreviewName")->text()->text, skinName(k.skin));
    } else {
        EXPECT_NE(status, "IN USE");
        EXPECT_EQ(s->findByName("SkinPreview")->image()->picture, "ball0");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SkinTileClicks,
                         ::testing::Values(TileCase{5, 1, 1, 5, nullptr},      // owned: selected at once
                                           TileCase{2, 0, 1, 2, "showVideo"},  // locked: a video unlocks it
                                           TileCase{7, 0, 0, 0, "openUrl"}));  // promo: the store page

// Only the disk is shared between the two scenes, so whatever the second one knows about skin 4
// was stored by the first.
TEST(SkinScreen, AnUnlockedSkinIsStillChosenAtTheNextRunAndTheLauncherWearsIt) {
    auto disk = std::make_shared<Disk>();
    {
        // The inner block destroys the first scene and its services before the second scene opens
        // on the same disk.
        auto s = openMainScene(disk);
        auto services = installOfflineServices(*s, ":memory:", true);
        for (int i = 0; i < 120 && !reachable(*s, "Skins"); ++i) run(*s, 1);
        click(*s, "Skins");
        run(*s, 2);
        click(*s, "4");
        for (int i = 0; i < (s->settings().getNumber("video.duration", 5) + 1) / kDt; ++i) {
            s->frame(kDt);
            services->update(kDt);
        }
        // An assertion, because the second half says nothing about storage if the video never
        // unlocked the skin.
        ASSERT_EQ(s->store().getInt("SpriteS"), 4);
    }  // every frame commits: nothing more is needed to last
    auto again = openMainScene(disk);
    run(*again, 3);
    EXPECT_EQ(again->store().getInt("4"), 1);
    EXPECT_EQ(again->store().getInt("SpriteS"), 4);
    const Object& gun = *again->findByName("Gun");
    // BallSprite is indexed by skin number, so entry 4 is the picture the launcher must show.
    EXPECT_EQ(gun.sprite()->picture, gun.get<Gun>()->BallSprite[4]);
}

}  // namespace
}  // namespace salvo
