#include "services/admob_banner.h"

#include "platform/ads.h"
#include "platform/scene.h"

namespace salvo {

admob* admob::ThisObj = nullptr;

void admob::wake() {
    if (ThisObj) return;
    ThisObj = this;
    object().keepAlive = true;
}

void admob::start() { RequesrBanner(); }

void admob::teardown() {
    // Only the end of the game ends the registered one; a dangling registration would outlive it.
    if (ThisObj == this) ThisObj = nullptr;
}

void admob::RequesrBanner() {
    if (adUnitId.empty()) return;
    BannerAdService* ads = scene().services().banners;
    if (!ads) return;
    bannerView = ads->createBanner(adUnitId, BannerSize{}, position);
    ads->load(bannerView);
}

void admob::fields(FieldVisitor& v) {
    v.field("ThisObj", ThisObj ? ThisObj->object().ref() : ObjectRef());
    v.field("adUnitId", adUnitId);
    v.field("position", static_cast<int>(position));
}

}  // namespace salvo
