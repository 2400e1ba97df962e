#pragma once
// Banner and interstitial ads without AdMob: a loaded banner is a 320 x 50 house banner drawn on
// the canvas at its position, for the rest of the run; interstitials load and are never shown.
//
// Settings (optional): ads.controller.banner_unit_id and ads.controller.interstitial_unit_id
// configure the debug panel's controller (a request without a unit fails to load);
// ads.offline.fail.banner / ads.offline.fail.interstitial (a message) make loads fail.
#ifndef SALVO_BACKEND_OFFLINE
#error "platform/offline/ is a backend: only what links salvo_offline (hosts, tests) includes it"
#endif
#include <string>
#include <utility>
#include <vector>

#include "platform/ads.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace salvo {

class Scene;

/// Centre of a banner of `size` at `position`, in canvas units (origin at the centre, y up).
Vec2 bannerCentre(BannerPosition position, BannerSize size, CanvasShape canvas = kLandscapeCanvas);

class OfflineBannerAds final : public BannerAdService {
public:
    explicit OfflineBannerAds(Scene& scene) : scene_(scene) {}

    BannerId createBanner(const std::string& adUnitId, BannerSize size, BannerPosition position) override;
    void load(BannerId banner) override;
    void initialise() override;
    void requestBanner(BannerSize size, BannerPosition position) override;
    void requestInterstitial() override;
    int subscribe(Handlers handlers) override;
    void unsubscribe(int token) override;

    /// Banners on screen now.
    std::size_t bannersShown() const;
    bool interstitialReady() const { return interstitialReady_; }

private:
    struct Banner {
        std::string unit;
        BannerSize size;
        BannerPosition position;
        ObjectRef shown;
        bool live = true;  // false once the controller replaced it
    };
    void show(Banner& b);
    void hide(Banner& b);
    /// Calls one handler of every subscriber, between frames.
    void notify(std::function<void()> Handlers::*which);

    Scene& scene_;
    std::vector<Banner> banners_;  // index + 1 is the id
    BannerId controllerBanner_ = 0;
    bool initialised_ = false;
    bool interstitialReady_ = false;
    int nextToken_ = 1;
    std::vector<std::pair<int, Handlers>> subscribers_;
};

}  // namespace salvo
