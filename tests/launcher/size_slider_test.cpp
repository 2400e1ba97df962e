// The size slider: drag to size, clamped to [0.025, 0.4]; the knob follows; the stored size is
// the slider's starting point.
#include "launcher/size_slider.h"

#include <gtest/gtest.h>

#include "launcher/controls_fixture.h"

namespace salvo {
namespace {

// The objects are created before the constructor body runs, which sets the slider's references
// before wakeAll(), so the slider wakes with them in place. The knob's y and z are not 0, so a
// test can see that sliding leaves them alone.
struct SliderScene : test::PointerScene {
    Object& preview = scene.create("unadd510");
    Object& knob = scene.create("ImageSize");
    Object& sliderObject = scene.create("Button5L");
    Button5L& slider = sliderObject.add<Button5L>();

    SliderScene() {
        knob.setLocalPosition({0, 12, 3});
        slider.unadd510 = preview.ref();
        slider.ImageSize = knob.ref();
        // Differs from every size the tests store and from the 0.25 of a fresh store, which shows
        // whether the field or the store wins.
        slider.sizefa = 0.3f;  // the scene's starting value
        scene.wakeAll();
    }
    Store& store() { return scene.store(); }
};

class SliderDrag : public ::testing::TestWithParam<std::pair<float, float>> {};

TEST_P(SliderDrag, PreviewScalePlusFiveHundredthsPerUnit) {
    SliderScene s;
    s.store().setReal("Size", 0.25f);
    s.point(0, 0);
    s.frame();
    EXPECT_EQ(s.preview.scale(), (Vec3{0.25f, 0.25f, 1}));
    s.slider.ToPointerDown();
    s.frame();
    s.point(GetParam().first, 0);
    s.frame();
    // A second frame with the pointer at rest must add nothing. Adding the drag of 2 again would
    // give 0.45, clamped to 0.4 instead of 0.35.
    s.frame();
    EXPECT_NEAR(s.store().getReal("Size"), GetParam().second, 1e-6);
    s.slider.ToPointerUp();
    s.frame();
    EXPECT_NEAR(s.store().getReal("Size"), GetParam().second, 1e-6) << "the size stays after release";
}

// From 0.25, a drag of 3 lands exactly on 0.4. A drag of 4 would give 0.45 and one of -5 would
// give 0, so both are clamped.
INSTANTIATE_TEST_SUITE_P(EdgeCases, SliderDrag,
                         ::testing::Values(std::pair{2.0f, 0.35f}, std::pair{3.0f, 0.4f}, std::pair{4.0f, 0.4f},
                                           std::pair{-5.0f, 0.025f}));

class SizeSliderKnob : public ::testing::TestWithParam<std::pair<float, float>> {};

TEST_P(SizeSliderKnob, StandsWhereTheSizeSays) {
    SliderScene s;
    s.store().setReal("Size", GetParam().first);
    s.frame();
    EXPECT_NEAR(s.knob.localPosition().x, GetParam().second, 1e-3);
    EXPECT_EQ(s.knob.localPosition().y, 12);
    EXPECT_EQ(s.knob.localPosition().z, 3);
}

// The knob's x is (size - 0.2) * 1375, so 0.025 gives -240.625. A stored 0.9 is placed as if it
// were 0.4.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeSliderKnob,
                         ::testing::Values(std::pair{0.2f, 0.0f}, std::pair{0.025f, -240.625f}, std::pair{0.4f, 275.0f},
                                           std::pair{0.9f, 275.0f}));

TEST(SizeSlider, OpeningThePanelKeepsThePlayersSize) {
    SliderScene s;
    s.store().setReal("Size", 0.1f);
    for (int k = 0; k < 5; ++k) s.frame();
    EXPECT_EQ(s.store().getReal("Size"), 0.1f);
    EXPECT_EQ(s.slider.sizefa, 0.1f);
}

TEST(SizeSlider, FreshStoreStartsAtTheDefault) {
    SliderScene s;
    s.frame();
    EXPECT_EQ(s.store().getReal("Size"), 0.25f);
    EXPECT_EQ(s.preview.scale(), (Vec3{0.25f, 0.25f, 1}));
}

}  // namespace
}  // namespace salvo
