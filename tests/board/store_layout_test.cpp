// The store's layout: which keys belong to the saved game, and first-run values that never
// overwrite a stored one.
#include "board/store_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace salvo {
namespace {

struct KeyCase {
    const char* key;
    bool savedGame;
};

class SavedGameKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SavedGameKey, CoversCellsLevelAndBallsOnly) { EXPECT_EQ(isSavedGameKey(GetParam().key), GetParam().savedGame); }

INSTANTIATE_TEST_SUITE_P(Keys, SavedGameKey,
                         ::testing::Values(KeyCase{"LV", true}, KeyCase{"Balls", true}, KeyCase{"X40Y20", true},
                                           KeyCase{"X0Y-4", true}, KeyCase{"X-8Y12", true},
                                           KeyCase{"X40Y-7.5", true},  // a piece off its row still writes a cell
                                           KeyCase{"TopScore", false}, KeyCase{"Back", false},
                                           KeyCase{"Continue", false}, KeyCase{"SpriteS", false},
                                           KeyCase{"0", false},  // a skin key
                                           KeyCase{"X4Y", false}, KeyCase{"XY12", false}, KeyCase{"X", false},
                                           KeyCase{"Y4X4", false}, KeyCase{"lv", false}, KeyCase{"", false}));

TEST(StoreLayoutDefaults, FirstRunValuesFillOnlyAbsentKeys) {
    Store store;
    keys::Bgm.writeDefault(store);
    keys::Timeup.writeDefault(store);
    EXPECT_EQ(store.getInt("Bgm"), 1);
    EXPECT_EQ(store.getReal("Timeup"), 3.0f);

    // A stored zero is a choice (the sound switched off), not an absent key.
    keys::Bgm.write(store, 0);
    keys::Bgm.writeDefault(store);
    EXPECT_EQ(store.getInt("Bgm"), 0);
}

TEST(StoreLayoutDefaults, TheFirstSizeWriterDecides) {
    Store controllerFirst;
    keys::Size.writeDefault(controllerFirst, keys::kControllerFirstSize);
    keys::Size.writeDefault(controllerFirst);
    EXPECT_EQ(controllerFirst.getReal("Size"), 0.1f);

    Store launcherFirst;
    keys::Size.writeDefault(launcherFirst);
    keys::Size.writeDefault(launcherFirst, keys::kControllerFirstSize);
    EXPECT_EQ(launcherFirst.getReal("Size"), 0.25f);
}

TEST(StoreLayoutDefaults, SkinKeysAreTheButtonsNames) {
    Store store;
    keys::skin(keys::kAlwaysUnlockedSkin).write(store, keys::kSkinUnlocked);
    keys::skin("3").writeDefault(store);
    EXPECT_EQ(store.getInt("0"), 1);
    EXPECT_TRUE(store.hasKey("3"));
    EXPECT_EQ(store.getInt("3"), 0);
}

}  // namespace
}  // namespace salvo
