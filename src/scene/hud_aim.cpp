#include "scene/hud_aim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flow/behaviour_of.h"
#include "launcher/aim_pad.h"
#include "launcher/gun.h"
#include "platform/scene.h"

namespace salvo {

namespace {

constexpr int kDots = 26;
// The aim pad turns the launcher only for these drag directions (degrees); see Button1.
constexpr float kTakenFrom = -175, kTakenTo = -95;
// Three times the drag is the speed, and the launcher keeps it within 1..100.
constexpr float kFullDrag = 100.0f / 3.0f;
constexpr float kShortestArrow = 5, kLongestArrow = 17;
constexpr Color kArrowCalm{255, 255, 255, 200}, kArrowFull{255, 150, 40, 235};
constexpr Color kRefused{235, 75, 85, 220};

Color mix(Color a, Color b, float t) {
    auto ch = [t](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x + (y - x) * t + 0.5f); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

void show(const ObjectRef& o, bool on) {
    if (Object* p = o.get()) p->setActive(on);
}

}  // namespace

void AimLook::start() {
    // The dots carry the path; the preview's own line stays as a faint guide under them.
    if (Object* g = gun.get())
        if (TrajectoryPreview* tp = g->trajectory()) tp->color.a = 70;
}

void AimLook::placeDots(bool aiming) {
    dotsShown = 0;
    const Object* g = gun.get();
    const TrajectoryPreview* tp = g ? g->trajectory() : nullptr;
    phase_ = std::fmod(phase_ + scene().time().unscaledDeltaTime * 1.2f, 1.0f);
    if (tp && aiming && tp->points.size() >= 2) {
        // Dots at equal steps along the path, drifting forward so the path reads as a flight.
        float next = kDotSpacing * phase_, run = 0;
        for (std::size_t i = 1; i < tp->points.size() && dotsShown < kDots; ++i) {
            const Vec2 a = tp->points[i - 1], b = tp->points[i];
            const float len = (b - a).length();
            while (len > 0 && next <= run + len && dotsShown < kDots) {
                const Vec2 at = a + (b - a) * ((next - run) / len);
                Object* d = dots[static_cast<std::size_t>(dotsShown)].get();
                if (d) {
                    d->setActive(true);
                    d->setPosition({at.x, at.y, 0});
                    const float fade = 1 - static_cast<float>(dotsShown) / kDots;
                    if (Sprite* s = d->sprite()) s->tint.a = static_cast<std::uint8_t>(90 + 165 * fade);
                }
                ++dotsShown;
                next += kDotSpacing;
            }
            run += len;
        }
    }
    // Only this look shows its dots: those past the ones shown now that an earlier frame showed go.
    const std::size_t shown = static_cast<std::size_t>(dotsShown);
    for (std::size_t i = shown; i < std::min(lit_, dots.size()); ++i) show(dots[i], false);
    lit_ = shown;
}

void AimLook::frame() {
    const Object* padObject = pad.get();
    const Button1* b1 = behaviourOf<Button1>(pad);
    if (!b1) return;
    const bool padShown = padObject->activeInHierarchy();
    // The preview belongs to the in-game screen: none of it runs beside or through a card over the board.
    if (Object* g = gun.get())
        if (TrajectoryPreview* tp = g->trajectory()) {
            const Object* screen = padObject->parent().get();
            tp->drawOnPredict = !screen || screen->activeInHierarchy();
        }
    dragging = padShown && b1->i == 1 && b1->ABf > 1;
    refused = dragging && !(b1->AB > kTakenFrom && b1->AB < kTakenTo);
    strength = dragging ? std::clamp(b1->ABf / kFullDrag, 0.0f, 1.0f) : 0;

    placeDots(padShown && !refused);

    // The arrow grows with the speed and warms up toward the strongest shot.
    if (Object* a = arrow.get()) {
        const float length = kShortestArrow + (kLongestArrow - kShortestArrow) * strength;
        a->setLocalPosition({2.5f + length / 2, 0, -0.2f});
        if (Sprite* s = a->sprite()) {
            s->size = {length, 3.6f + 0.12f * length};
            s->tint = refused ? Color{150, 155, 175, 110} : mix(kArrowCalm, kArrowFull, strength);
        }
    }

    // The drag itself: from the press point to the finger.
    const Vec2 from = b1->a, to = b1->b;
    show(dragLine, dragging);
    show(finger, dragging);
    show(refusal, refused);
    show(power, dragging && !refused);
    if (!dragging) return;
    const Vec2 d = to - from;
    if (Object* line = dragLine.get()) {
        line->setPosition({(from.x + to.x) / 2, (from.y + to.y) / 2, 0.5f});
        line->setRotation({0, 0, std::atan2(d.y, d.x) * kRadToDeg});
        if (Sprite* s = line->sprite()) {
            s->size = {d.length(), 0.35f};
            s->tint = refused ? kRefused : Color{255, 255, 255, 120};
        }
    }
    if (Object* f = finger.get()) {
        f->setPosition({to.x, to.y, 0.5f});
        if (Sprite* s = f->sprite()) s->tint = refused ? kRefused : Color{255, 255, 255, 170};
    }
    if (Object* r = refusal.get()) r->setPosition({to.x, to.y + 3.2f, 0});
    if (Object* p = power.get()) {
        p->setPosition({to.x, to.y - 2.8f, 0});
        if (TextLabel* t = p->text()) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(std::lround(strength * 100)));
            t->text = buf;
        }
    }
}

void AimLook::fields(FieldVisitor& v) {
    v.field("pad", pad);
    v.field("gun", gun);
    v.field("dragging", dragging);
    v.field("refused", refused);
    v.field("strength", strength);
    v.field("dotsShown", dotsShown);
}

void addAimLook(Scene& scene, ObjectRef pad, ObjectRef gun, ObjectRef arrow) {
    Object& root = scene.create("AimLook");
    // An unseen sprite gives every part of the look its layer: above the blocks and balls.
    root.addSprite({"trail", {255, 255, 255, 0}, {0, 0}, 6});
    AimLook& look = root.add<AimLook>();
    look.pad = pad;
    look.gun = gun;
    look.arrow = arrow;
    for (int i = 0; i < kDots; ++i) {
        Object& d = scene.create("AimDot", root.ref());
        d.addSprite({"ball0", {255, 255, 255, 220}, {0.8f, 0.8f}, 6});
        d.setActive(false);
        look.dots.push_back(d.ref());
    }
    Object& line = scene.create("AimDrag", root.ref());
    line.addSprite({"panel", {255, 255, 255, 120}, {1, 0.35f}, 6});
    line.setActive(false);
    look.dragLine = line.ref();
    Object& finger = scene.create("AimFinger", root.ref());
    finger.addSprite({"trail", {255, 255, 255, 170}, {3.2f, 3.2f}, 6});
    finger.setActive(false);
    look.finger = finger.ref();
    Object& refusal = scene.create("AimRefused", root.ref());
    refusal.addSprite({"panel", {14, 17, 32, 235}, {29, 3.2f}, 6});
    refusal.addText({"drag down and left to aim", 1.7f, {255, 130, 135, 255}, TextLabel::Align::Center, true});
    refusal.setActive(false);
    look.refusal = refusal.ref();
    Object& power = scene.create("AimPower", root.ref());
    power.addText({"", 1.6f, {255, 255, 255, 220}, TextLabel::Align::Center, true});
    power.setActive(false);
    look.power = power.ref();
}

}  // namespace salvo
