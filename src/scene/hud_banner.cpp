/*
 * Darkens the banner's panel and text while a screen covers the game. Each frame it finds the
 * banner by name, decides whether to dim, and writes colours worked out from the remembered
 * originals.
 */
#include "scene/hud_banner.h"

#include "platform/scene.h"
#include "scene/hud_danger.h"

namespace salvo {

namespace {

Color darker(Color c, float k) {
    auto f = [k](std::uint8_t v) { return static_cast<std::uint8_t>(v * k + 0.5f); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

bool shownNamed(Scene& scene, const char* name) {
    const Object* o = scene.findByName(name).get();
    return o && o->activeInHierarchy() && !o->removing();
}

}  // namespace

void BannerDim::frame() {
    // The ad service makes the banner, and makes it again at every reload.
    const ObjectRef banner = scene().findByName("Banner");
    Object* b = banner.get();
    if (!b) return;
    Object* text = b->findChild("BannerText").get();
    // Originals are taken once per banner object, before it is first darkened; reading them every
    // frame would darken the banner further and further.
    if (banner != banner_) {
        banner_ = banner;
        if (b->panel()) panel_ = b->panel()->color;
        if (text && text->text()) text_ = text->text()->color;
    }
    dimmed = shownNamed(scene(), "VideoOverlay") || shownNamed(scene(), "LeaderboardScreen");
    for (const ObjectRef& d : dimmers)
        if (const Object* o = d.get(); o && o->activeInHierarchy()) dimmed = true;
    // Checked last so that a running hold overrides every reason to dim found above.
    if (const Object* h = hold.get())
        if (const GameOverHold* g = h->get<GameOverHold>(); g && g->holding) dimmed = false;
    const float k = dimmed ? kDimmed : 1.0f;
    if (b->panel()) b->panel()->color = darker(panel_, k);
    if (text && text->text()) text->text()->color = darker(text_, k);
}

void BannerDim::fields(FieldVisitor& v) {
    v.field("dimmers", dimmers);
    v.field("hold", hold);
    v.field("dimmed", dimmed);
}

}  // namespace salvo
