/*
 * Shows how three boosters stand on their buttons: a gold face while one is on, and a status strip
 * reading "ON" or the levels left. addBoosterLooks builds the strips around faces made beforehand,
 * such as boosterFrame returns; BoosterLook then polls the controller each frame and switches
 * both. The controller's countdown labels serve as data: start() makes two of them transparent,
 * and frame() rewords their text into the strips.
 */
#include "scene/hud_boosters.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "flow/behaviour_of.h"
#include "flow/game_controller.h"
#include "scene/ui_kit.h"

namespace salvo {

namespace {

constexpr Color kLitFrame{255, 170, 40, 255};
constexpr Color kLitInk{22, 24, 40, 255};
constexpr Color kLitText{255, 214, 90, 255};
constexpr Color kCoolText{200, 208, 235, 255};

void show(const ObjectRef& o, bool on) {
    if (Object* p = o.get()) p->setActive(on);
}

void setText(const ObjectRef& o, const std::string& s, Color c) {
    if (Object* p = o.get())
        if (TextLabel* t = p->text()) {
            t->text = s;
            t->color = c;
        }
}

// A missing label reads as empty text, which show() takes for no cooldown.
std::string labelText(const ObjectRef& o) {
    if (const Object* p = o.get())
        if (const TextLabel* t = p->text()) return t->text;
    return {};
}

/// 0 available, 1 on, 2 cooling down; the countdown is the controller's own label.
int show(BoosterBadge& b, bool on, const std::string& levelsLeft) {
    // Being on wins over a countdown still in the label. Off with "3" gives state 2 and "3
    // levels"; off with "" gives 0 and hides the strip.
    int state = on ? 1 : levelsLeft.empty() ? 0 : 2;
    show(b.frame, state == 1);
    show(b.status, state != 0);
    if (state == 1)
        setText(b.status, "ON", kLitText);
    else if (state == 2)
        setText(b.status, levelsLeft + (levelsLeft == "1" ? " level" : " levels"), kCoolText);
    return state;
}

BoosterBadge badge(Scene& scene, ObjectRef root, const BoosterParts& parts) {
    BoosterBadge b;
    const Object* o = parts.button.get();
    if (!o) return b;
    const std::string name = o->name();
    // Local to the button's parent, while the strip hangs from `root`: the two line up only if the
    // button is a direct child of `root`.
    const Vec2 at = o->localPosition().xy();
    const Vec2 size = o->rect() ? o->rect()->size : Vec2{146, 104};
    b.frame = parts.frame;
    // The strip straddles the button's upper edge: at 146 x 104 its centre is 50 above the
    // button's and it is 116 wide. The portrait layout finds it by the "Status" suffix.
    Object& status = ui::label(scene, name + "Status", root, {at.x, at.y + size.y / 2 - 2}, "", 17, kCoolText, true);
    status.addPanel({{14, 17, 32, 245}, false, 10});
    status.rect()->size = {size.x - 30, 26};
    status.setActive(false);
    b.status = status.ref();
    return b;
}

}  // namespace

void BoosterLook::hideCountdown(BoosterBadge& b) {
    // Only the alpha goes, so the text stays readable for frame().
    if (Object* p = b.countdown.get())
        if (TextLabel* t = p->text()) t->color.a = 0;
}

void BoosterLook::start() {
    hideCountdown(attack);
    hideCountdown(doubling);
}

void BoosterLook::frame() {
    const create* c = behaviourOf<create>(Create);
    if (!c) return;
    attackState = show(attack, c->Batkx2, labelText(c->Tatkx2));
    doublingState = show(doubling, c->Bsx2, labelText(c->Tsx2));
    // With no countdown text this one is only ever 0 or 1.
    speedState = show(speed, c->timeSpeed == 3.0f, {});

    // The attack flag lasts until the level advance, which waits for the last ball: every ball in
    // play while it is set belongs to its volley.
    tintedVolley = c->Batkx2 && (c->ball || c->ballx2);
    if (tintedVolley) {
        scene().objects(objects_);
        // Repeated every frame, so a ball added in mid-volley is tinted too.
        for (Object* o : objects_)
            if ((o->tag() == "ball" || o->tag() == "ballx2") && o->sprite()) o->sprite()->tint = kAttackBallTint;
    }
}

void BoosterLook::fields(FieldVisitor& v) {
    v.field("Create", Create);
    v.field("attackState", attackState);
    v.field("doublingState", doublingState);
    v.field("speedState", speedState);
    v.field("tintedVolley", tintedVolley);
}

ObjectRef boosterFrame(Scene& scene, ObjectRef root, const char* name, Vec2 at, Vec2 size, const char* icon,
                       const char* caption) {
    // The button's own icon and caption would be drawn greyed with the taken (disabled) button: the
    // face draws them again, dark on bright gold. No wider than the button, so two lit ones keep its gap.
    Object& face = ui::panel(scene, std::string(name) + "Lit", root, at, size, kLitFrame, false, 20);
    const float side = std::min(size.x, size.y) * 0.52f;
    // Icon and caption are children of the face, so switching the face switches all three.
    ui::image(scene, std::string(name) + "LitIcon", face.ref(), {0, size.y * 0.12f}, {side, side}, icon, kLitInk);
    ui::label(scene, std::string(name) + "LitCaption", face.ref(), {0, -size.y * 0.32f}, caption, 16, kLitInk, true);
    face.setActive(false);
    return face.ref();
}

void addBoosterLooks(Scene& scene, ObjectRef root, ObjectRef controller, BoosterParts attack, BoosterParts doubling,
                     BoosterParts speed) {
    create* c = behaviourOf<create>(controller);
    Object& o = scene.create("BoosterLook", root);
    BoosterLook& look = o.add<BoosterLook>();
    look.Create = controller;
    look.attack = badge(scene, root, attack);
    look.doubling = badge(scene, root, doubling);
    look.speed = badge(scene, root, speed);
    // The speed booster has no countdown label to hide.
    if (c) {
        look.attack.countdown = c->Tatkx2;
        look.doubling.countdown = c->Tsx2;
    }
}

}  // namespace salvo
