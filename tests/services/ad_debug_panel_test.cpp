/*
 * Presses the buttons of a debug panel by their labels and checks what it draws and which ad
 * requests reach the service. PanelScene creates the panel, wakes it and runs frames, and each
 * press runs frames too, so that answers can arrive before a test looks. The panel subscribes
 * without any press, which is why "subscribeAds" leads the expected lists.
 */
#include "services/ad_debug_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/service_scene.h"

namespace salvo {
namespace {

using ::testing::ElementsAre;
using testing::ServiceScene;

constexpr const char* kController =
    R"({"ads": {"controller": {"banner_unit_id": "banner-unit", "interstitial_unit_id": "interstitial-unit"}}})";

// Test is the panel component here, not the GoogleTest class. It is added before wakeAll() so that
// the call wakes it.
struct PanelScene : ServiceScene {
    explicit PanelScene(const std::string& settings = kController) : ServiceScene(settings) {
        scene.create("debug").add<Test>();
        scene.wakeAll();
        frames();
    }
    void press(const std::string& label) {
        scene.debugUi().clickLabel(label);
        frames();
    }
};

TEST(AdDebugPanel, DrawsItsThreeButtons) {
    PanelScene s;
    s.frames();
    const auto& drawn = s.scene.debugUi().drawn();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].label, "Init");
    EXPECT_EQ(drawn[1].label, "Request Banner");
    EXPECT_EQ(drawn[2].label, "Request Interstitial");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(drawn[i].x, 0);
        // The buttons sit at 0, 100 and 200; with a height of 50, that leaves gaps of 50.
        EXPECT_EQ(drawn[i].y, 100.0f * i);
        EXPECT_EQ(drawn[i].w, 100);
        EXPECT_EQ(drawn[i].h, 50);
    }
}

TEST(AdDebugPanel, AnInterstitialLoadsButIsNeverShown) {
    PanelScene s;
    s.press("Init");
    s.press("Request Interstitial");
    s.frames();
    EXPECT_TRUE(s.services->banners.interstitialReady());
    // The ad is ready, yet no object for it appears, and the request list below has no show
    // request.
    EXPECT_FALSE(s.scene.findByName("Interstitial"));
    EXPECT_EQ(s.requestKinds(), (std::vector<std::string>{"subscribeAds", "initialiseAds", "requestInterstitial"}));
}

TEST(AdDebugPanel, ABannerRequestReplacesTheEarlierOneAtTheBottom) {
    PanelScene s;
    s.press("Init");
    s.press("Request Banner");
    s.press("Request Banner");
    s.frames();
    // Both requests go out, but the second banner takes the place of the first, so one remains.
    EXPECT_EQ(s.services->banners.bannersShown(), 1u);
    EXPECT_THAT(s.requests("requestBanner"),
                ElementsAre(ElementsAre("320x50", "Bottom"), ElementsAre("320x50", "Bottom")));
}

TEST(AdDebugPanel, RequestsBeforeInitFailToLoad) {
    PanelScene s;
    s.press("Request Banner");
    s.press("Request Interstitial");
    s.frames();
    EXPECT_EQ(s.services->banners.bannersShown(), 0u);
    EXPECT_FALSE(s.services->banners.interstitialReady());
}

TEST(AdDebugPanel, UnsubscribesWhenItGoes) {
    PanelScene s;
    s.scene.findByName("debug")->remove();
    s.frames();
    // "initialiseAds" is absent because Init was not pressed; the subscription alone is enough to
    // need an unsubscribe.
    EXPECT_EQ(s.requestKinds(), (std::vector<std::string>{"subscribeAds", "unsubscribeAds"}));
}

}  // namespace
}  // namespace salvo
