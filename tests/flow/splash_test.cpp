// The splash opens the title screen in the first frame step after 0.5 s of game time.
#include "flow/splash.h"

#include <gtest/gtest.h>

#include "platform/scene.h"

namespace salvo {
namespace {

struct Pace {
    float dt;
    float timeScale;
    int framesHidden;  ///< frames after the start frame in which the title is still hidden
};

class SplashTiming : public ::testing::TestWithParam<Pace> {};

TEST_P(SplashTiming, TitleAfterHalfASecondOfGameTimeThenTheSplashGoes) {
    Scene scene;
    Object& title = scene.create("G4L");
    title.setActive(false);
    Object& splash = scene.create("G6L");
    splash.add<G6L>().G4L = title.ref();
    ObjectRef splashRef = splash.ref();
    scene.time().timeScale = GetParam().timeScale;
    scene.wakeAll();
    for (int i = 0; i < GetParam().framesHidden; ++i) {
        scene.frame(GetParam().dt);
        ASSERT_FALSE(title.activeSelf()) << "frame " << i;
        ASSERT_TRUE(splashRef);
    }
    scene.frame(GetParam().dt);
    EXPECT_TRUE(title.activeSelf());
    EXPECT_FALSE(splashRef);
}

INSTANTIATE_TEST_SUITE_P(Paces, SplashTiming,
                         ::testing::Values(Pace{0.125f, 1, 4}, Pace{0.25f, 1, 2}, Pace{0.125f, 2, 2},
                                           Pace{0.6f, 1, 1}));

}  // namespace
}  // namespace salvo
