// The sound switch: "Bgm" defaults, flips and its picture.
#include "cosmetics/sound_switch.h"

#include <gtest/gtest.h>

#include "platform/scene.h"

namespace salvo {
namespace {

// Checks that the sound switch stores a default of 1 under "Bgm", flips it on each click and shows
// the matching picture on the next frame. SwitchScene wires the switch to a child image object
// before wakeAll(), and the tests then alternate Bool() with frame().
struct SwitchScene {
    Scene scene;
    bgmButton* sw = nullptr;
    Object* image = nullptr;
    SwitchScene() {
        Object& o = scene.create("bgmButton");
        image = &scene.create("ImageG", o.ref());
        image->addImage();
        sw = &o.add<bgmButton>();
        // The stored value is the index: 0 picks the first picture and 1 the second, so their
        // order matters and a 5 has no entry.
        sw->SpriteShowBgm = {"icon_sound_off", "icon_sound_on"};
        sw->ImageG = image->ref();
        scene.wakeAll();
    }
    void frame() { scene.frame(1.0f / 60); }
};

TEST(SoundSwitch, FreshInstallIsOnAndTwoClicksRestore) {
    SwitchScene s;
    s.frame();
    EXPECT_EQ(s.scene.store().getInt("Bgm"), 1);
    EXPECT_EQ(s.image->image()->picture, "icon_sound_on");
    s.sw->Bool();
    s.frame();
    EXPECT_EQ(s.scene.store().getInt("Bgm"), 0);
    EXPECT_EQ(s.image->image()->picture, "icon_sound_off");
    s.sw->Bool();
    s.frame();
    EXPECT_EQ(s.scene.store().getInt("Bgm"), 1);
    EXPECT_EQ(s.image->image()->picture, "icon_sound_on");
}

TEST(SoundSwitch, AnyOtherValueBecomesOn) {
    SwitchScene s;
    s.scene.store().setInt("Bgm", 5);
    s.frame();  // no picture for 5: the last one stays, one log line
    EXPECT_TRUE(s.scene.log().contains("\"Bgm\" holds 5"));
    s.sw->Bool();
    EXPECT_EQ(s.scene.store().getInt("Bgm"), 1);
}

}  // namespace
}  // namespace salvo
