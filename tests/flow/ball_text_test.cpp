// The ball-count label: the launcher's count while balls fly, the player's (doubled under the
// ball-doubling booster) between volleys.
#include "flow/ball_text.h"

#include <gtest/gtest.h>

#include "flow/game_controller.h"
#include "launcher/gun.h"
#include "platform/scene.h"

namespace salvo {
namespace {

struct Count {
    const char* inPlay;  ///< tag of a ball the controller last found, or null
    int launcherBalls;
    int balls;
    bool doubled;
    const char* text;
};

class BallTextCount : public ::testing::TestWithParam<Count> {};

TEST_P(BallTextCount, ShowsWhatTheNextOrCurrentVolleyFires) {
    const Count& c = GetParam();
    Scene scene;
    // Controller and launcher only hold values here: their own steps stay out.
    Object& controller = scene.create("create");
    auto& ctl = controller.add<create>();
    controller.setActive(false);
    Object& launcher = scene.create("Gun");
    auto& gun = launcher.add<Gun>();
    launcher.setActive(false);
    Object& label = scene.create("BallText");
    label.addText();
    auto& text = label.add<BallText>();
    text.Gun = launcher.ref();
    text.Create = controller.ref();

    gun.Balls = c.launcherBalls;
    ctl.Balls = c.balls;
    ctl.Bsx2 = c.doubled;
    if (c.inPlay) {
        Object& ball = scene.create("Ball");
        ball.setTag(c.inPlay);
        (std::string(c.inPlay) == "ball" ? ctl.ball : ctl.ballx2) = ball.ref();
    }
    scene.wakeAll();
    scene.frame(1.0f / 60);
    EXPECT_EQ(label.text()->text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Rows, BallTextCount,
                         ::testing::Values(Count{nullptr, 0, 5, false, "X5"}, Count{nullptr, 0, 5, true, "X10"},
                                           Count{"ball", 9, 5, true, "X9"}, Count{"ballx2", 3, 5, false, "X3"},
                                           Count{"ball", 0, 5, false, "X0"}, Count{nullptr, 4, 1, false, "X1"}));

}  // namespace
}  // namespace salvo
