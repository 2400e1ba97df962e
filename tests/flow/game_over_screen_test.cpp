// The game-over screen: its continue button, and the rating prompt with its two buttons.
#include "flow/game_over_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "flow/flow_fixture.h"
#include "flow/rating_prompt_dismiss.h"
#include "flow/rating_prompt_rate.h"

namespace salvo::flow_test {
namespace {

// Shows the game-over screen in a scene with a fake browser and checks what the screen does to its
// buttons and the store. GameOverScreen wires the components by hand and hides the prompt and the
// screen before the scene wakes, so nothing has been shown when a test starts. A test fills the
// store first, calls gameOver() and presses a prompt button by calling its Bool(). The store
// carries memory from one game over to the next.
constexpr float kFrame = 1.0f / 60;

struct GameOverScreen {
    Scene scene;
    FakeWeb web;
    Object& screen = scene.create("G3L");
    Object& cont = scene.create("Continue3L", screen.ref());
    Object& prompt = scene.create("G_3L02Doyoulikethisgame", screen.ref());
    Object& dismiss = scene.create("C_3L02DoyoulikethisgameButton", prompt.ref());
    Object& rate = scene.create("C_3L02DoyoulikethisgameStar", prompt.ref());
    C_3L& c3l = screen.add<C_3L>();
    C_3L02DoyoulikethisgameButton& no = dismiss.add<C_3L02DoyoulikethisgameButton>();
    C_3L02DoyoulikethisgameStar& star = rate.add<C_3L02DoyoulikethisgameStar>();

    explicit GameOverScreen(const char* settings = R"({"store_page": {"game": "https://example.org/salvo"}})") {
        std::string error;
        EXPECT_TRUE(scene.settings().merge(settings, error)) << error;
        scene.services().web = &web;
        c3l.Continue = cont.ref();
        c3l.G_3L02Doyoulikethisgame = prompt.ref();
        no.G_3L02Doyoulikethisgame = prompt.ref();
        star.G_3L02Doyoulikethisgame = prompt.ref();
        // Both go inactive before wakeAll, or the frame below would run with the screen showing
        // and could use up the prompt.
        prompt.setActive(false);
        screen.setActive(false);
        scene.wakeAll();
        scene.frame(kFrame);
    }
    /// One game over: the screen shows for a few frames, then a button on it closes it.
    void gameOver() {
        screen.setActive(true);
        scene.frame(kFrame);
        scene.frame(kFrame);
    }
};

class GameOverContinueButton : public ::testing::TestWithParam<std::optional<float>> {};

TEST_P(GameOverContinueButton, ShownUnlessTheContinueIsExactlyUsed) {
    const bool shown = !(GetParam() && *GetParam() == 1.0f);
    GameOverScreen g;
    // No value means the key is left out of the store, which is a different case from a stored 0.
    if (GetParam()) g.scene.store().setReal("Continue", *GetParam());
    // The button starts in the opposite state, so the check passes only if the screen sets it: for
    // 1.0 it starts visible and must go, for 0.999 it starts hidden and must appear.
    g.cont.setActive(!shown);
    g.gameOver();
    EXPECT_EQ(g.cont.activeSelf(), shown);
}

// 2.0 rules out a check for at least 1, and 0.999 rules out rounding.
INSTANTIATE_TEST_SUITE_P(Values, GameOverContinueButton,
                         ::testing::Values(std::nullopt, std::optional<float>(0.0f), std::optional<float>(1.0f),
                                           std::optional<float>(0.999f), std::optional<float>(2.0f)));

TEST(GameOverRatingPrompt, ShownAtTheFirstGameOverOnly) {
    GameOverScreen g;
    EXPECT_FALSE(g.scene.store().hasKey("3L02Doyoulikethisgame"));  // not while the screen is hidden
    g.gameOver();
    EXPECT_TRUE(g.prompt.activeSelf());
    EXPECT_TRUE(g.scene.store().hasKey("3L02Doyoulikethisgame"));
    g.no.Bool();
    EXPECT_FALSE(g.prompt.activeSelf());
    // A frame with the screen hidden makes the next gameOver() a new showing; the prompt then
    // stays away because the key is already stored.
    g.screen.setActive(false);
    g.scene.frame(kFrame);

    g.gameOver();
    EXPECT_FALSE(g.prompt.activeSelf());
}

TEST(GameOverRatingPrompt, RateHidesThePromptAndOpensTheStorePageFromSettings) {
    GameOverScreen g;
    g.gameOver();
    g.star.Bool();
    EXPECT_FALSE(g.prompt.activeSelf());
    EXPECT_EQ(g.web.opened, (std::vector<std::string>{"https://example.org/salvo"}));
    g.screen.setActive(false);
    g.scene.frame(kFrame);
    g.gameOver();
    EXPECT_FALSE(g.prompt.activeSelf());
}

TEST(GameOverRatingPrompt, RefusedOrMissingStorePageIsLoggedAndNothingElseHappens) {
    GameOverScreen refused;
    refused.web.accept = false;
    refused.star.Bool();
    EXPECT_FALSE(refused.prompt.activeSelf());
    EXPECT_TRUE(refused.scene.log().contains("could not open the store page"));

    GameOverScreen none("{}");
    none.star.Bool();
    EXPECT_TRUE(none.web.opened.empty());
    EXPECT_TRUE(none.scene.log().contains("no store page"));

    GameOverScreen offline;
    // With no web service at all, Bool() has to get by without calling it.
    offline.scene.services().web = nullptr;
    offline.star.Bool();
    EXPECT_FALSE(offline.prompt.activeSelf());
}

}  // namespace
}  // namespace salvo::flow_test
