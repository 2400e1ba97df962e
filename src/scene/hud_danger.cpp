#include "scene/hud_danger.h"

#include <algorithm>
#include <cmath>

#include "board/extra_ball_pickup.h"
#include "board/numbered_block.h"
#include "board/store_layout.h"
#include "flow/behaviour_of.h"
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "platform/scene.h"
#include "scene/layout.h"

namespace salvo {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr Color kCrossingTint{255, 70, 80, 255};

// `create` is the controller's class, while the `Create` fields are handles to the object carrying
// it. Callers must check the result for null.
create* controllerOf(const ObjectRef& o) { return behaviourOf<create>(o); }

bool shownSelf(const ObjectRef& o) {
    const Object* p = o.get();
    return p && p->activeSelf();
}

// Cubic ease-out: fast at first, slow at the end. The clamp lets callers pass times before the
// start or after the end; 0.5 gives 0.875.
float easeOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

}  // namespace

// --- Danger -----------------------------------------------------------------------------------

void DangerPulse::frame() {
    const create* c = controllerOf(Create);
    danger = false;
    if (c && c->GamePlay) {
        scene().objectsWith<HP>(objects_);
        for (Object* o : objects_) {
            // Y is compared as the column's x: with columns 4 apart, a block bound for 0 counts
            // and one bound for 4 does not.
            const HP* hp = o->get<HP>();
            // The block's own numbers first: most blocks stand far from the last column.
            if (hp && hp->Hp > 0 && hp->Y <= kLastColumn && !o->removing() && o->activeInHierarchy()) {
                danger = true;
                break;
            }
        }
    }
    const float dt = scene().time().unscaledDeltaTime;
    // The phase stays in 0 to 1 and restarts at 0 without danger, so each warning begins at the
    // glow's low point, 0.35.
    phase_ = danger ? std::fmod(phase_ + dt * 1.6f, 1.0f) : 0;
    // Rises and falls about one and a half times a second; never quite dark while it warns.
    glow = danger ? 0.35f + 0.65f * (0.5f - 0.5f * std::cos(kTwoPi * phase_)) : 0;
    if (Sprite* s = object().sprite()) s->tint.a = static_cast<std::uint8_t>(150 * glow + 0.5f);
}

void DangerPulse::fields(FieldVisitor& v) {
    v.field("Create", Create);
    v.field("danger", danger);
    v.field("glow", glow);
}

// --- The hold before the game-over card ---------------------------------------------------------

void GameOverHold::start() {
    // Taken before place() first overwrites the panel's alpha; read later, it could be an already
    // faded value.
    if (const Object* g = G3L.get())
        if (const Panel* p = g->panel()) dim_ = p->color;
}

bool GameOverHold::mayEndNext(const create& c) {
    if (gameOverFlag(c.GGameOverCollider)) return true;
    scene().objectsWith<HP>(objects_);
    for (Object* o : objects_)
        if (const HP* hp = o->get<HP>(); hp && hp->Y <= DangerPulse::kLastColumn) return true;
    return false;
}

void GameOverHold::record() {
    // Written over last frame's pieces: their labels keep their memory.
    std::size_t n = 0;
    // Hands out the next slot, growing the list only when it is full. The reference holds only
    // until the next call, and a reused slot still has old values, so every field must be set.
    auto next = [&]() -> Piece& {
        if (n == seen_.size()) seen_.emplace_back();
        return seen_[n++];
    };
    scene().objectsWith<HP, RacketRightadd>(objects_);
    for (Object* o : objects_) {
        if (o->removing() || !o->activeInHierarchy()) continue;
        if (const HP* hp = o->get<HP>(); hp && hp->Hp > 0) {
            Piece& p = next();
            p.position = o->position();
            p.scale = o->scale();
            p.tint = o->sprite() ? o->sprite()->tint : Color{};
            p.block = true;
            const Object* t = hp->Text.get();
            if (t && t->text())
                p.label.assign(t->text()->text);
            else
                p.label.clear();
        } else if (const RacketRightadd* r = o->get<RacketRightadd>(); r && !r->eat) {
            Piece& p = next();
            p.position = o->position();
            p.scale = o->scale();
            p.tint = {255, 255, 255, 255};
            p.block = false;
            p.label.clear();
        }
    }
    // Cuts off slots left from a frame that had more pieces.
    seen_.resize(n);
}

void GameOverHold::showHeld() {
    dropHeld();
    if (gameOverSound && keys::Bgm.read(scene().store()) == 1) scene().spawn(gameOverSound, {0, 0, -1});
    // The leftmost block is taken as the one that crossed; on a tie the first recorded wins. With
    // no blocks it stays null and nothing flashes.
    const Piece* crossing = nullptr;
    for (const Piece& p : seen_)
        if (p.block && (!crossing || p.position.x < crossing->position.x)) crossing = &p;
    for (const Piece& p : seen_) {
        Object& o = scene().create(p.block ? "HeldBlock" : "HeldPickup", object().ref());
        o.setPosition(p.position);
        o.setScale(p.scale);
        if (p.block) {
            o.addSprite({"block", p.tint, {layout::kBlockPicture, layout::kBlockPicture}, 1});
            Object& text = scene().create("HeldLabel", o.ref());
            text.setLocalPosition({0, 0, -0.1f});
            text.setScale({0.025f, 0.025f, 1});
            text.addText({p.label, 150, {20, 24, 44, 255}, TextLabel::Align::Center, true});
        } else {
            o.addSprite({"pickup", {255, 255, 255, 255}, {layout::kPickupPicture, layout::kPickupPicture}, 1});
        }
        if (&p == crossing) crossing_ = o.ref();
        shown_.push_back(o.ref());
    }
}

void GameOverHold::dropHeld() {
    for (const ObjectRef& r : shown_)
        if (Object* o = r.get()) o->remove();
    shown_.clear();
    crossing_ = nullptr;
}

// t is seconds since the screen appeared. At 0.85, halfway through the slide, k is 0.875, so the
// card sits at y -95 and the copies are about half faded.
void GameOverHold::place(float t) {
    // The card rises from below the screen once the hold is over; the dim comes with it.
    const float k = easeOut((t - kHold) / kSlide);
    if (Object* c = card.get()) c->setLocalPosition({0, kCardFrom * (1 - k), 0});
    if (Object* g = G3L.get())
        if (Panel* p = g->panel()) p->color.a = static_cast<std::uint8_t>(dim_.a * k + 0.5f);
    // The block that crossed the line flashes red while the board is held.
    if (Object* o = crossing_.get())
        if (Sprite* s = o->sprite()) {
            // Three beats a second, starting at the peak: at t = 0 green is 70 + 185 * 0.4 = 144
            // and the scale is 0.56, against 0.5 at rest.
            const float beat = 0.5f + 0.5f * std::cos(kTwoPi * 3 * t);
            s->tint = {kCrossingTint.r,
                       static_cast<std::uint8_t>(kCrossingTint.g + (255 - kCrossingTint.g) * beat * 0.4f),
                       kCrossingTint.b, 255};
            const float pop = 1 + 0.12f * beat;
            o->setScale({0.5f * pop, 0.5f * pop, 1});
        }
    // The crossing block is left out of this fade and stays opaque until dropHeld().
    const float fade = std::clamp(1 - (t - kHold) / kSlide, 0.0f, 1.0f);
    for (const ObjectRef& r : shown_)
        if (Object* o = r.get(); o && o->sprite() && o != crossing_.get())
            o->sprite()->tint.a = static_cast<std::uint8_t>(255 * fade + 0.5f);
}

void GameOverHold::frame() {
    const create* c = controllerOf(Create);
    const bool over = shownSelf(G3L);
    if (!over) {
        if (held >= 0) dropHeld();
        held = -1;
        holding = false;
        // The copy matters only at the last frame of play; a game ends only on the game-over sensor's
        // flag, which a block raises only from the last column: until one stands there (or the flag
        // is up) the board cannot be lost by the next frame, and the copy waits.
        if (c && c->GamePlay && (!recorded_ || mayEndNext(*c))) record();
        recorded_ = c && c->GamePlay;
        if (Object* cardObject = card.get()) cardObject->setLocalPosition({0, 0, 0});
        return;
    }
    recorded_ = false;
    if (held < 0) {
        held = 0;
        showHeld();
    } else {
        held += scene().time().unscaledDeltaTime;
    }
    holding = held < kHold;
    place(held);
    if (held >= kHold + kSlide && !shown_.empty()) dropHeld();
}

void GameOverHold::fields(FieldVisitor& v) {
    v.field("Create", Create);
    v.field("G3L", G3L);
    v.field("card", card);
    v.field("held", held);
    v.field("holding", holding);
}

// --- A new best level ---------------------------------------------------------------------------

void BestWatch::frame() {
    const create* c = controllerOf(Create);
    if (!c) return;
    const bool playing = c->GamePlay;
    const bool over = c->G3L && c->G3L->activeSelf();
    if (playing && !wasPlaying_) {
        // A continue goes on with the game that was lost: its best so far still counts.
        const bool continued = wasOver_ && c->LV == levelAtOver_;
        if (!continued) {
            bestBefore = static_cast<int>(keys::TopScore.read(scene().store()));
            newBest = false;
        }
    }
    if (over && !wasOver_) levelAtOver_ = c->LV;
    wasPlaying_ = playing;
    wasOver_ = over;

    // Every game starts at level 1, and a new game's first frame already keeps it as the best: only a
    // best above that was reached by an earlier game.
    if (playing && bestBefore > 1 && c->LV > bestBefore && !newBest) {
        newBest = true;
        toastTime = 0;
    }
    if (toastTime >= 0) toastTime += scene().time().unscaledDeltaTime;
    if (toastTime > 2.2f) toastTime = -1;
    if (Object* t = toast.get()) {
        t->setActive(toastTime >= 0 && playing);
        if (toastTime >= 0) {
            // Pops in, stays, fades.
            const float in = easeOut(toastTime / 0.25f), out = std::clamp((2.2f - toastTime) / 0.5f, 0.0f, 1.0f);
            const float s = 0.6f + 0.4f * in;
            t->setScale({s, s, 1});
            if (TextLabel* l = t->text()) l->color.a = static_cast<std::uint8_t>(255 * out);
        }
    }
    if (Object* b = badge.get()) b->setActive(newBest);
}

void BestWatch::fields(FieldVisitor& v) {
    v.field("Create", Create);
    v.field("bestBefore", bestBefore);
    v.field("newBest", newBest);
    v.field("toastTime", toastTime);
}

}  // namespace salvo
