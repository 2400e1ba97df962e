// Sound objects remove themselves DestroyTime after their first frame step.
#include "cosmetics/sound_object.h"

#include <gtest/gtest.h>

#include "platform/scene.h"

namespace salvo {
namespace {

TEST(SoundObject, RemovedDestroyTimeAfterItsFirstFrameStep) {
    Scene scene;
    const Template* sound = scene.addTemplate("Bgm", [](Object& o) {
        o.addSound({"hit"});
        o.add<bgm>().DestroyTime = 0.5f;
    });
    scene.wakeAll();
    ObjectRef s = scene.spawn(sound, {0, 0, -1});
    scene.frame(0.25f);  // first frame step at t = 0.25: due at 0.75
    scene.frame(0.25f);
    ASSERT_TRUE(s);
    scene.frame(0.25f);
    EXPECT_FALSE(s) << "the request of the second frame step would only be due at 1.0";
}

}  // namespace
}  // namespace salvo
