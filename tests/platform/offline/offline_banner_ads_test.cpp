/*
 * Drives the offline banner ad service inside a ServiceScene and counts the events its subscribers
 * hear. A request does not call its handlers at once; the outcome arrives while s.frames() runs,
 * so each event test subscribes, makes its requests, runs frames and then looks at the counters.
 * The controller's unit ids come from the JSON passed to the scene, and without them a banner
 * request fails. The last test checks the placing of banners alone, with no scene.
 */
#include "platform/offline/offline_banner_ads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/service_scene.h"

namespace salvo {
namespace {

using testing::ServiceScene;

struct Heard {
    int interstitialLoaded = 0, interstitialFailed = 0, bannerLoaded = 0, bannerFailed = 0;
};

// The lambdas hold `h` by reference, so it has to live for as long as events can reach them.
BannerAdService::Handlers counting(Heard& h) {
    BannerAdService::Handlers out;
    out.interstitialLoaded = [&h] { ++h.interstitialLoaded; };
    out.interstitialFailedToLoad = [&h] { ++h.interstitialFailed; };
    out.bannerLoaded = [&h] { ++h.bannerLoaded; };
    out.bannerFailedToLoad = [&h] { ++h.bannerFailed; };
    return out;
}

constexpr const char* kController =
    R"({"ads": {"controller": {"banner_unit_id": "b-unit", "interstitial_unit_id": "i-unit"}}})";

TEST(OfflineBannerAds, TheControllersEventsReachItsSubscribersBetweenFrames) {
    ServiceScene s(kController);
    Heard heard;
    OfflineBannerAds& ads = s.services->banners;
    ads.subscribe(counting(heard));
    // This request is the one failure counted below; the same request after initialise() is the
    // one load.
    ads.requestInterstitial();  // not initialised yet
    ads.initialise();
    ads.requestInterstitial();
    ads.requestBanner({}, BannerPosition::Bottom);
    EXPECT_EQ(heard.interstitialLoaded + heard.interstitialFailed + heard.bannerLoaded, 0) << "never inside the call";
    s.frames();
    EXPECT_EQ(heard.interstitialFailed, 1);
    EXPECT_EQ(heard.interstitialLoaded, 1);
    EXPECT_EQ(heard.bannerLoaded, 1);
    EXPECT_EQ(heard.bannerFailed, 0);
}

TEST(OfflineBannerAds, AnUnsubscribedHandlerHearsNothingMore) {
    ServiceScene s(kController);
    Heard heard;
    OfflineBannerAds& ads = s.services->banners;
    const int token = ads.subscribe(counting(heard));
    ads.initialise();
    ads.requestBanner({}, BannerPosition::Top);
    // The banner's answer is still pending here. Unsubscribing must also stop events already on
    // their way.
    ads.unsubscribe(token);
    s.frames();
    EXPECT_EQ(heard.bannerLoaded, 0);
}

TEST(OfflineBannerAds, AControllerWithoutABannerUnitFailsToLoad) {
    ServiceScene s;
    Heard heard;
    OfflineBannerAds& ads = s.services->banners;
    ads.subscribe(counting(heard));
    ads.initialise();
    ads.requestBanner({}, BannerPosition::Top);
    s.frames();
    EXPECT_EQ(heard.bannerFailed, 1);
    EXPECT_EQ(ads.bannersShown(), 0u);
}

TEST(OfflineBannerAds, ABannerLastsAcrossSceneLoads) {
    ServiceScene s;
    OfflineBannerAds& ads = s.services->banners;
    // A banner created directly brings its own unit, so this works without the controller's
    // settings or initialise().
    ads.load(ads.createBanner("unit", {}, BannerPosition::Top));
    s.frames();
    s.scene.reload([](Scene&) {});
    s.frames();
    EXPECT_EQ(ads.bannersShown(), 1u);
}

struct PlaceCase {
    BannerPosition position;
    Vec2 centre;
};

class BannerCentre : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(BannerCentre, SitsInItsCornerOrEdgeOfTheCanvas) {
    EXPECT_EQ(bannerCentre(GetParam().position, {}), GetParam().centre);
}

// Centres are measured from the middle of the canvas with y pointing up, so opposite corners
// differ only in sign.
INSTANTIATE_TEST_SUITE_P(
    Positions, BannerCentre,
    ::testing::Values(PlaceCase{BannerPosition::Top, {0, 335}}, PlaceCase{BannerPosition::Bottom, {0, -335}},
                      PlaceCase{BannerPosition::TopLeft, {-480, 335}}, PlaceCase{BannerPosition::TopRight, {480, 335}},
                      PlaceCase{BannerPosition::BottomLeft, {-480, -335}},
                      PlaceCase{BannerPosition::BottomRight, {480, -335}}, PlaceCase{BannerPosition::Center, {0, 0}}));

}  // namespace
}  // namespace salvo
