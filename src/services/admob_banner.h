#pragma once
// The AdMob banner: requested once when the behaviour starts and left on screen from then on.
// The first admob to wake stays registered and alive across scene loads.
#include <string>

#include "platform/ads.h"
#include "platform/behaviour.h"

namespace salvo {

/// The AdMob banner.
class admob : public Behaviour {
public:
    /// The first admob whose wake step ran; none until then (and again once it is gone).
    static admob* ThisObj;
    std::string adUnitId;  ///< the banner ad unit id (set in the scene); empty: no banner
    BannerPosition position = BannerPosition::Top;

    const char* typeName() const override { return "admob"; }
    /// Registers the first admob and keeps its object alive; later ones are left as they are.
    void wake() override;
    /// Runs RequesrBanner().
    void start() override;
    void teardown() override;
    void fields(FieldVisitor& v) override;

    void RequesrBanner();

private:
    BannerId bannerView = 0;  // kept, never hidden, refreshed or destroyed
};

}  // namespace salvo
