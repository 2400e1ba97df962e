/*
 * Places admob components in a scene and checks the banner requests they make and the banner
 * objects that result. The components share the static pointer ThisObj, which outlives a scene
 * load but not the scene itself. Each test configures the component, wakes the scene, then runs
 * frames in which requests are made and answered.
 */
#include "services/admob_banner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/service_scene.h"

namespace salvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ServiceScene;

// The fields are set before the caller wakes the scene, so the component starts with them. The
// reload test uses the same builder twice.
void buildAdScene(Scene& scene, const std::string& unit) {
    admob& a = scene.create("ads").add<admob>();
    a.adUnitId = unit;
    a.position = BannerPosition::Bottom;
}

TEST(AdmobBanner, ASecondLoadOfTheSceneKeepsTheFirstRegisteredAndRequestsASecondBanner) {
    ServiceScene s;
    buildAdScene(s.scene, "unit-1");
    s.scene.wakeAll();
    s.frames(2);
    admob* first = admob::ThisObj;
    ASSERT_NE(first, nullptr);
    // The reference is taken before the reload so that it can show whether the object survived;
    // comparing the pointer alone would not prove that.
    const ObjectRef firstObject = first->object().ref();

    s.scene.reload([](Scene& scene) { buildAdScene(scene, "unit-1"); });
    s.frames(2);
    EXPECT_EQ(admob::ThisObj, first);
    EXPECT_TRUE(firstObject) << "the registered admob lives across scene loads";
    int instances = 0;
    for (Object* o : s.scene.objects()) instances += o->get<admob>() != nullptr;
    // One is the survivor of the first load and the other comes from the reload.
    EXPECT_EQ(instances, 2);
    // The second component does not become ThisObj, but it still asks for its own banner, so two
    // are shown.
    EXPECT_THAT(s.requests("createBanner"),
                ElementsAre(ElementsAre("unit-1", "320x50", "Bottom"), ElementsAre("unit-1", "320x50", "Bottom")));
    EXPECT_EQ(s.services->banners.bannersShown(), 2u);
}

TEST(AdmobBanner, NoUnitIdMeansNoBannerRequest) {
    ServiceScene s;
    buildAdScene(s.scene, "");
    s.scene.wakeAll();
    s.frames(2);
    EXPECT_THAT(s.requests("createBanner"), IsEmpty());
    EXPECT_EQ(s.services->banners.bannersShown(), 0u);
}

TEST(AdmobBanner, TheBannerShowsOnceLoadedAtItsPosition) {
    ServiceScene s;
    buildAdScene(s.scene, "unit-1");
    s.scene.wakeAll();
    s.frames();  // start: the request; the ad arrives with the answers
    ObjectRef banner = s.scene.findByName("Banner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(s.scene.canvasPosition(*banner), (Vec2{0, -335}));
    // The object's size matches the "320x50" named in the request.
    EXPECT_EQ(banner->rect()->size, (Vec2{320, 50}));
    EXPECT_EQ(s.requestKinds(), (std::vector<std::string>{"createBanner", "loadBanner"}));
}

TEST(AdmobBanner, AFailedLoadShowsNothingAndSaysNothing) {
    // The offline service is told to fail banner loads with this message.
    ServiceScene s(R"({"ads": {"offline": {"fail": {"banner": "no fill"}}}})");
    buildAdScene(s.scene, "unit-1");
    s.scene.wakeAll();
    s.frames(3);
    EXPECT_FALSE(s.scene.findByName("Banner"));
    // The log has to be empty as a whole, so even the "no fill" message must not reach it.
    EXPECT_TRUE(s.scene.log().entries().empty());
}

TEST(AdmobBanner, TheRegistrationEndsWithTheScene) {
    {
        // The inner block destroys the scene before the last check, which reads the static pointer
        // afterwards.
        ServiceScene s;
        buildAdScene(s.scene, "");
        s.scene.wakeAll();
        EXPECT_NE(admob::ThisObj, nullptr);
    }
    EXPECT_EQ(admob::ThisObj, nullptr);
}

}  // namespace
}  // namespace salvo
