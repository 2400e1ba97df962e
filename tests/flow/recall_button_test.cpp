// The recall button: a click or the W key asks every flying ball to come back.
#include "flow/recall_button.h"

#include <gtest/gtest.h>

#include "platform/scene.h"

namespace salvo {
namespace {

// Runs the recall button in a bare scene, by key through the input queue or by a direct backBool()
// call, and reads the result from two places: the stored number Back and the animator's flag a.
// The animator is added before wakeAll, so the button has it from the start.
struct RecallScene {
    Scene scene;
    Object& button = scene.create("ButtonBack");
    ButtonBack& back = button.add<ButtonBack>();
    RecallScene() {
        button.addAnimator();
        scene.wakeAll();
        scene.frame(1.0f / 60);
    }
    void key(const char* name) {
        scene.queueInput({InputEvent::Kind::KeyDown, {}, name});
        scene.frame(1.0f / 60);
    }
};

struct Key {
    const char* name;
    bool recalls;
};

class RecallButtonKey : public ::testing::TestWithParam<Key> {};

TEST_P(RecallButtonKey, OnlyWRecalls) {
    RecallScene r;
    r.key(GetParam().name);
    EXPECT_EQ(r.scene.store().getInt("Back"), GetParam().recalls ? 1 : 0);
    EXPECT_EQ(r.button.animator()->getBool("a"), GetParam().recalls);
}

INSTANTIATE_TEST_SUITE_P(Keys, RecallButtonKey,
                         ::testing::Values(Key{"W", true}, Key{"T", false}, Key{"Up", false}, Key{"S", false}));

TEST(RecallButton, ClickHandlerRecallsAndOverridesARemoval) {
    RecallScene r;
    // At 2 a launched ball removes itself at once, at 1 it flies back, so the click must replace
    // the number already stored.
    r.scene.store().setInt("Back", 2);
    r.back.backBool();
    EXPECT_EQ(r.scene.store().getInt("Back"), 1);
    EXPECT_TRUE(r.button.animator()->getBool("a"));
}

TEST(RecallButton, WithoutAnAnimatorStillRecalls) {
    Scene scene;
    auto& back = scene.create("ButtonBack").add<ButtonBack>();
    back.backBool();
    EXPECT_EQ(scene.store().getInt("Back"), 1);
}

}  // namespace
}  // namespace salvo
