/*
 * Fades the hint label by two factors multiplied each frame: alpha, which only falls once enough
 * volleys have started, and shown_, which dips while the pad is held.
 */
#include "scene/hud_hint.h"

#include <algorithm>

#include "flow/behaviour_of.h"
#include "launcher/aim_pad.h"
#include "launcher/gun.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace salvo {

void AimHint::start() {
    if (const TextLabel* t = object().text()) colour_ = t->color;
    // Without this, a counter already at 1 would count as a volley on the first frame.
    if (const Gun* g = behaviourOf<Gun>(gun)) lastCounter = g->NexLvfa;
}

void AimHint::frame() {
    // A release that starts a volley raises the counter by one; a new or resumed game sets it.
    if (const Gun* g = behaviourOf<Gun>(gun)) {
        if (g->NexLvfa == lastCounter + 1) ++volleys;
        lastCounter = g->NexLvfa;
    }
    const float dt = scene().time().unscaledDeltaTime;
    if (volleys >= kFullVolleys) alpha = std::max(0.0f, alpha - kFadePerSecond * dt);
    const Button1* pad = behaviourOf<Button1>(object().parent());
    // At 8 per second, a full swing takes 0.125 s.
    shown_ = pad && pad->i != 0 ? std::max(0.0f, shown_ - kAsidePerSecond * dt)
                                : std::min(1.0f, shown_ + kAsidePerSecond * dt);
    // Scales the alpha saved at start; scaling the current one would compound every frame.
    if (TextLabel* t = object().text()) t->color.a = static_cast<std::uint8_t>(colour_.a * alpha * shown_ + 0.5f);
}

void AimHint::fields(FieldVisitor& v) {
    v.field("gun", gun);
    v.field("volleys", volleys);
    v.field("alpha", alpha);
}

}  // namespace salvo
