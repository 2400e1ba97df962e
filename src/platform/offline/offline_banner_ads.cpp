/*
 * Draws house banners as canvas objects and keeps ad state for two kinds of caller. Callers that
 * hold ids use createBanner and then load, while the controller's requestBanner keeps one current
 * banner and retires the one before it; both share one list of banners. Requests are logged with
 * the scene first, success is decided from the settings at that moment, and the effect is posted
 * as an answer that runs later. Controller requests load only after initialise has been called,
 * and their outcome also goes to the subscribers through notify.
 */
#include "platform/offline/offline_banner_ads.h"

#include <algorithm>

#include "platform/palette.h"
#include "platform/scene.h"

namespace salvo {

namespace {

const char* positionName(BannerPosition p) {
    switch (p) {
        case BannerPosition::Top: return "Top";
        case BannerPosition::Bottom: return "Bottom";
        case BannerPosition::TopLeft: return "TopLeft";
        case BannerPosition::TopRight: return "TopRight";
        case BannerPosition::BottomLeft: return "BottomLeft";
        case BannerPosition::BottomRight: return "BottomRight";
        case BannerPosition::Center: return "Center";
    }
    // Reached only for a value outside the enum; bannerCentre falls back to the top in the same
    // way, so the logged name and the drawn place agree.
    return "Top";
}

std::string sizeText(BannerSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

}  // namespace

// Insets each edge by half the banner, so that the banner touches the canvas edge without crossing
// it. On a 1000 x 600 canvas a 320 x 50 banner gets left = -500 + 160 = -340 and top = 300 - 25 =
// 275; right and bottom are the same numbers negated.
Vec2 bannerCentre(BannerPosition position, BannerSize size, CanvasShape canvas) {
    const float left = -canvas.width / 2 + size.width / 2.0f, right = -left;
    const float top = canvas.height / 2 - size.height / 2.0f, bottom = -top;
    switch (position) {
        case BannerPosition::Top: return {0, top};
        case BannerPosition::Bottom: return {0, bottom};
        case BannerPosition::TopLeft: return {left, top};
        case BannerPosition::TopRight: return {right, top};
        case BannerPosition::BottomLeft: return {left, bottom};
        case BannerPosition::BottomRight: return {right, bottom};
        case BannerPosition::Center: return {0, 0};
    }
    return {0, top};
}

BannerId OfflineBannerAds::createBanner(const std::string& adUnitId, BannerSize size, BannerPosition position) {
    scene_.requests().add("createBanner", {adUnitId, sizeText(size), positionName(position)});
    // Entries are never erased, so an id stays valid for the life of this object. The first banner
    // gets 1, which leaves 0 free to mean no banner.
    banners_.push_back({adUnitId, size, position, nullptr, true});
    return static_cast<BannerId>(banners_.size());
}

void OfflineBannerAds::load(BannerId banner) {
    scene_.requests().add("loadBanner", {std::to_string(banner)});
    // An unknown id is logged as a request but gets no answer.
    if (banner < 1 || banner > static_cast<BannerId>(banners_.size())) return;
    // Read now, not when the answer runs, so a later change of the setting does not affect this
    // load.
    const bool fails = !scene_.settings().getString("ads.offline.fail.banner").empty();
    scene_.answers().post([this, banner, fails] {
        // Looked up by index inside the answer, because the vector may grow and move its elements
        // before then; a reference taken earlier could dangle.
        Banner& b = banners_[static_cast<std::size_t>(banner - 1)];
        if (!fails && b.live) show(b);
    });
}

void OfflineBannerAds::show(Banner& b) {
    hide(b);  // a reload refreshes the ad in place
    Object& root = scene_.create("Banner");
    root.setOnCanvas(true);
    root.keepAlive = true;  // a banner stays across scene loads
    const Vec2 at = bannerCentre(b.position, b.size, scene_.canvas());
    root.setLocalPosition({at.x, at.y, 0});
    root.addRect({{static_cast<float>(b.size.width), static_cast<float>(b.size.height)}});
    // It does not take the pointer: game controls under it keep working.
    root.addPanel({palette::kGold, false, 10});
    Object& text = scene_.create("BannerText", root.ref());
    text.addRect({{static_cast<float>(b.size.width), static_cast<float>(b.size.height)}});
    TextLabel t;
    t.text = "Salvo - house ad";
    t.size = 22;
    t.color = {22, 24, 40, 255};
    t.bold = true;
    text.addText(std::move(t));
    b.shown = root.ref();
}

void OfflineBannerAds::hide(Banner& b) {
    // The handle is null for a banner that was never shown, so hiding it is harmless and show can
    // call this every time.
    if (Object* o = b.shown.get()) o->remove();
    b.shown = nullptr;
}

std::size_t OfflineBannerAds::bannersShown() const {
    // An object already being removed is not counted, even while its handle still resolves.
    return static_cast<std::size_t>(std::count_if(banners_.begin(), banners_.end(),
                                                  [](const Banner& b) { return b.shown && !b.shown->removing(); }));
}

void OfflineBannerAds::initialise() {
    scene_.requests().add("initialiseAds", {});
    initialised_ = true;
}

void OfflineBannerAds::requestBanner(BannerSize size, BannerPosition position) {
    scene_.requests().add("requestBanner", {sizeText(size), positionName(position)});
    // The previous controller banner goes away at once, whether or not the new one will load.
    // Clearing its live flag also makes a show that is still queued for it do nothing.
    if (controllerBanner_) {
        Banner& old = banners_[static_cast<std::size_t>(controllerBanner_ - 1)];
        hide(old);
        old.live = false;
    }
    const std::string unit = scene_.settings().getString("ads.controller.banner_unit_id");
    banners_.push_back({unit, size, position, nullptr, true});
    const BannerId id = controllerBanner_ = static_cast<BannerId>(banners_.size());
    // Fixed at request time: calling initialise after this request does not make it load.
    const bool loads = initialised_ && !unit.empty() && scene_.settings().getString("ads.offline.fail.banner").empty();
    scene_.answers().post([this, id, loads] {
        Banner& b = banners_[static_cast<std::size_t>(id - 1)];
        if (!b.live) return;  // replaced before it loaded
        if (loads) show(b);
    });
    // Posted after the answer that draws the banner, so with answers run in order a handler finds
    // the banner already on the canvas.
    notify(loads ? &Handlers::bannerLoaded : &Handlers::bannerFailedToLoad);
}

void OfflineBannerAds::requestInterstitial() {
    scene_.requests().add("requestInterstitial", {});
    interstitialReady_ = false;  // the new one replaces any earlier one
    const bool loads = initialised_ && !scene_.settings().getString("ads.controller.interstitial_unit_id").empty() &&
                       scene_.settings().getString("ads.offline.fail.interstitial").empty();
    // The flag turns true only when this answer runs, so interstitialReady stays false between
    // request and answer.
    scene_.answers().post([this, loads] { interstitialReady_ = loads; });
    notify(loads ? &Handlers::interstitialLoaded : &Handlers::interstitialFailedToLoad);
}

int OfflineBannerAds::subscribe(Handlers handlers) {
    scene_.requests().add("subscribeAds", {});
    // Tokens count up from 1 and are not reused, so a stale token cannot remove a later
    // subscriber.
    subscribers_.emplace_back(nextToken_, std::move(handlers));
    return nextToken_++;
}

void OfflineBannerAds::unsubscribe(int token) {
    scene_.requests().add("unsubscribeAds", {});
    std::erase_if(subscribers_, [token](const auto& s) { return s.first == token; });
}

void OfflineBannerAds::notify(std::function<void()> Handlers::*which) {
    // Subscribers are looked up when the event arrives: one that left meanwhile hears nothing.
    scene_.answers().post([this, which] {
        // Iterates over a copy, because a handler may subscribe or unsubscribe and so change the
        // vector during the loop. Such a change takes effect from the next event.
        const auto now = subscribers_;
        for (const auto& [token, handlers] : now)
            if (handlers.*which) (handlers.*which)();
    });
}

}  // namespace salvo
