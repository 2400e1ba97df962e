#pragma once
// Banner ads and rewarded videos, as the game uses them.
#include <functional>
#include <string>

namespace salvo {

/// Outcome of a rewarded video, in the order the service numbers them.
enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

class RewardedVideoService {
public:
    virtual ~RewardedVideoService() = default;
    virtual bool isReady(const std::string& placement) = 0;
    /// Shows the placement when it can; nothing comes back.
    virtual void show(const std::string& placement) = 0;
    /// Shows the placement; `onResult` runs once when the video closes (between frames).
    virtual void show(const std::string& placement, std::function<void(ShowResult)> onResult) = 0;
};

/// AdMob's standard banner positions.
enum class BannerPosition { Top = 0, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

struct BannerSize {
    int width = 320, height = 50;  ///< density-independent pixels
};

using BannerId = int;

class BannerAdService {
public:
    virtual ~BannerAdService() = default;
    virtual BannerId createBanner(const std::string& adUnitId, BannerSize size, BannerPosition position) = 0;
    /// Loads an ad (a request with no options) into the banner, which then shows.
    virtual void load(BannerId banner) = 0;

    // The cross-platform controller of the debug panel, configured by the service's settings.
    virtual void initialise() = 0;
    virtual void requestBanner(BannerSize size, BannerPosition position) = 0;
    virtual void requestInterstitial() = 0;

    struct Handlers {
        std::function<void()> interstitialLoaded, interstitialFailedToLoad, interstitialClosed, bannerLoaded,
            bannerFailedToLoad;
    };
    /// Returns a token for unsubscribe.
    virtual int subscribe(Handlers handlers) = 0;
    virtual void unsubscribe(int token) = 0;
};

}  // namespace salvo
