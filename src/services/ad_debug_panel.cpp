/*
 * Ties a debug overlay to the banner-ad service: it subscribes at start, unsubscribes at teardown
 * and turns button presses into service calls. The service is looked up afresh each time and may
 * be absent.
 */
#include "services/ad_debug_panel.h"

#include "platform/ads.h"
#include "platform/scene.h"
#include "services/sign_in_flow.h"

namespace salvo {

namespace {
constexpr float kButtonWidth = 100, kButtonHeight = 50;
}

void Test::start() {
    BannerAdService* ads = scene().services().banners;
    if (!ads) return;
    BannerAdService::Handlers h;
    h.interstitialLoaded = whileAlive(this, &Test::HandleInterstitialLoaded);
    h.interstitialFailedToLoad = whileAlive(this, &Test::HandleInterstitialFailedToLoad);
    h.interstitialClosed = whileAlive(this, &Test::HandleInterstitialClosed);
    h.bannerLoaded = whileAlive(this, &Test::HandleBannerLoaded);
    h.bannerFailedToLoad = whileAlive(this, &Test::HandleBannerFailedToLoad);
    // The id is kept for `teardown`; 0 means there is no subscription.
    subscription_ = ads->subscribe(std::move(h));
}

void Test::teardown() {
    if (!subscription_) return;
    if (BannerAdService* ads = scene().services().banners) ads->unsubscribe(subscription_);
    // Cleared so that a second teardown returns early.
    subscription_ = 0;
}

void Test::debugOverlay(DebugUi& ui) {
    BannerAdService* ads = scene().services().banners;
    // The button comes first in the condition, so it is drawn even without a service; only the
    // call is skipped.
    if (ui.button(0, 0, kButtonWidth, kButtonHeight, "Init") && ads) ads->initialise();
    if (ui.button(0, 100, kButtonWidth, kButtonHeight, "Request Banner") && ads)
        ads->requestBanner(BannerSize{}, BannerPosition::Bottom);
    if (ui.button(0, 200, kButtonWidth, kButtonHeight, "Request Interstitial") && ads) ads->requestInterstitial();
}

}  // namespace salvo
