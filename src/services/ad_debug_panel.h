#pragma once
// The debug ad panel: three debug buttons that initialise the banner-ad service and request a
// banner or an interstitial through its cross-platform controller.
#include "platform/behaviour.h"

namespace salvo {

/// The debug ad panel.
class Test : public Behaviour {
public:
    const char* typeName() const override { return "Test"; }
    /// Subscribes the five ad event handlers.
    void start() override;
    /// Unsubscribes them.
    void teardown() override;
    /// "Init", "Request Banner" and "Request Interstitial".
    void debugOverlay(DebugUi& ui) override;

    void HandleInterstitialLoaded() {}
    void HandleInterstitialFailedToLoad() {}
    void HandleInterstitialClosed() {}
    void HandleBannerLoaded() {}
    void HandleBannerFailedToLoad() {}

private:
    int subscription_ = 0;
};

}  // namespace salvo
