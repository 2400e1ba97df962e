/*
 * Compares the blocks and pickups with their state one frame ago, matched by id, and turns the
 * differences into short-lived scene objects. frame() drives it all: it walks the pieces against
 * seen_, spawns flashes, shards and "+1" labels, stores the new snapshot, then ages everything in
 * moving_ and flashes_. The new-level flourish runs on its own timer, flourishAge_, where a
 * negative value means idle. Nothing is written back to the pieces or the controller.
 */
#include "scene/effects.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "board/extra_ball_pickup.h"
#include "board/numbered_block.h"
#include "board/store_layout.h"
#include "flow/behaviour_of.h"
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "platform/scene.h"

namespace salvo {

namespace {

constexpr int kShards = 9;
// Lives are in seconds. Shards, flashes and "+1" labels age by deltaTime, the flourish by
// unscaledDeltaTime.
constexpr float kShardLife = 0.5f;
constexpr float kFlashLife = 0.09f;
constexpr float kPlusLife = 0.6f;
constexpr float kFlourishLife = 1.1f;
constexpr float kTwoPi = 6.2831853f;
constexpr int kEffectsLayer = 2;

// Fast start, soft stop: 0.5 gives 0.75. The clamp lets callers pass more than 1, as the flourish
// does with k * 4.
float easeOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1 - (1 - t) * (1 - t);
}

}  // namespace

/// A sound of the game's own, muted with the hit sounds by the sound switch.
void Effects::play(const Template* sound, Vec3 at) {
    if (sound && keys::Bgm.read(scene().store()) == 1) scene().spawn(sound, at + Vec3{0, 0, -1});
}

void Effects::burst(const Object& block, Color colour) {
    ++bursts;
    const Vec3 at = block.position();
    // One crunch a frame however many blocks a volley breaks at once.
    if (!brokeThisFrame_) play(breakSound, at);
    // frame() clears this before it walks the pieces, so the first break of each frame is the one
    // that sounds.
    brokeThisFrame_ = true;
    // A fixed spread: the game's random draws stay the game's.
    for (int i = 0; i < kShards; ++i) {
        // Even ninths of a turn, nudged by i % 3 so the ring looks uneven: shard 1 sits at 1.37 /
        // 9 of a turn, about 55 degrees instead of 40.
        const float angle = kTwoPi * (static_cast<float>(i) + 0.37f * static_cast<float>(i % 3)) / kShards;
        // (i * 7) % 4 runs 0, 3, 2, 1, so speeds vary between 9 and 14 without a random draw.
        const float speed = 9 + 5 * static_cast<float>((i * 7) % 4) / 3;
        Object& o = scene().create("Shard", object().ref());
        o.setPosition({at.x + std::cos(angle) * 1.2f, at.y + std::sin(angle) * 1.2f, -0.3f});
        o.setRotation({0, 0, angle * 57.3f});
        o.addSprite({"block", colour, {1.3f, 1.3f}, kEffectsLayer});
        // The spin must not be 0 here: animate() takes a zero spin to mean the glow and would
        // resize the shard.
        moving_.push_back({o.ref(),
                           {std::cos(angle) * speed, std::sin(angle) * speed + 6},
                           0,
                           kShardLife,
                           (i % 2 ? 1.0f : -1.0f) * 360,
                           {},
                           {},
                           false});
    }
    // A soft ring of light where the block was.
    Object& ring = scene().create("BreakGlow", object().ref());
    ring.setPosition({at.x, at.y, -0.3f});
    ring.addSprite({"trail", {colour.r, colour.g, colour.b, 200}, {7, 7}, kEffectsLayer});
    moving_.push_back({ring.ref(), {0, 0}, 0, 0.25f, 0, {}, {}, false});
}

// A flash stays where the block was when hit and just fades, so it lives in flashes_ with an age
// and needs no Moving entry.
void Effects::flash(const Object& block) {
    ++flashes;
    Object& o = scene().create("HitFlash", object().ref());
    o.setPosition(block.position() + Vec3{0, 0, -0.05f});
    o.addSprite({"block", {255, 255, 255, 150}, {3.9f, 3.9f}, kEffectsLayer});
    flashes_.emplace_back(o.ref(), 0.0f);
}

void Effects::plusOne(const Object& pickup) {
    ++pluses;
    Object& o = scene().create("PlusOne", object().ref());
    const Vec3 from = pickup.position();
    o.setPosition(from);
    o.addText({"+1", 2.6f, {120, 255, 170, 255}, TextLabel::Align::Center, true});
    // Without a count to fly to, the label hops up and lands where it started. The target is read
    // once, so a count that moves later is not followed.
    Vec3 to = from;
    if (const Object* target = countAt.get()) to = target->position();
    moving_.push_back({o.ref(), {}, 0, kPlusLife, 0, from, to, true});
}

void Effects::levelUp(int level) {
    ++flourishes;
    play(levelSound, object().position());
    // Zero starts the timeline in frame(); a second level during a flourish restarts it from the
    // beginning.
    flourishAge_ = 0;
    if (Object* f = flourish.get())
        if (TextLabel* t = f->text()) t->text = "LEVEL " + std::to_string(level);
}

// Ages each effect, removes its object at the end of its life, then drops the entry. An entry
// whose object has already gone is skipped and dropped in the same pass.
void Effects::animate(float dt) {
    for (Moving& m : moving_) {
        m.age += dt;
        Object* o = m.object.get();
        if (!o) continue;
        const float k = std::clamp(m.age / m.life, 0.0f, 1.0f);
        if (m.plus) {
            // Up a little first, then into the count.
            const float t = easeOut(k);
            const Vec3 p = m.from + (m.to - m.from) * t;
            // The sine is zero at both ends, so the path still starts at `from` and ends at `to`.
            // Halfway through its life the label is three quarters of the way there and 3 units
            // above the straight line.
            o->setPosition({p.x, p.y + 3 * std::sin(k * 3.14159f), p.z});
            const float s = 1 + 0.4f * std::sin(k * 3.14159f);
            o->setScale({s, s, 1});
            if (TextLabel* l = o->text()) l->color.a = static_cast<std::uint8_t>(255 * (1 - k * k));
        } else {
            m.velocity.y -= 40 * dt;
            const Vec3 p = o->position();
            o->setPosition({p.x + m.velocity.x * dt, p.y + m.velocity.y * dt, p.z});
            o->setRotation({0, 0, o->rotation().z + m.spin * dt});
            if (Sprite* s = o->sprite()) {
                // Alpha is set from k, not multiplied down, so it replaces whatever alpha the
                // sprite was created with.
                s->tint.a = static_cast<std::uint8_t>(230 * (1 - k));
                if (m.spin == 0) s->size = Vec2{7, 7} * (1 + 0.8f * k);  // the glow widens
            }
        }
        if (k >= 1) o->remove();
    }
    std::erase_if(moving_, [](const Moving& m) { return m.age >= m.life || !m.object.get(); });

    for (auto& [ref, age] : flashes_) {
        age += dt;
        Object* o = ref.get();
        if (!o) continue;
        if (Sprite* s = o->sprite()) s->tint.a = static_cast<std::uint8_t>(150 * std::max(0.0f, 1 - age / kFlashLife));
        if (age >= kFlashLife) o->remove();
    }
    std::erase_if(flashes_, [](const auto& f) { return f.second >= kFlashLife || !f.first.get(); });
}

void Effects::pulsePickups() {
    // The only way to grow: pickups breathe so the eye finds them.
    const float s = 1 + 0.1f * std::sin(kTwoPi * 1.4f * clock_);
    for (Object* o : scene().objectsNamed("PickupRing")) o->setScale({s, s, 1});
}

void Effects::frame() {
    const create* c = behaviourOf<create>(Create);
    if (!c) return;
    const float dt = scene().time().deltaTime;
    clock_ += dt;
    const bool over = gameOverFlag(c->GGameOverCollider);
    brokeThisFrame_ = false;

    // Last frame's pieces, by id: a piece missing now is gone, one not seen before is new.
    scene().objectsWith<HP, RacketRightadd>(objects_);
    next_.clear();
    // Both lists go up by id, so the search goes on from where the last one ended.
    auto from = seen_.begin();
    std::uint32_t lastId = 0;
    for (Object* o : objects_) {
        const std::uint32_t id = o->id();
        // An id lower than the last one would lie behind the cursor, so the search restarts. This
        // keeps matches right even if the walk is out of order, as long as seen_ itself is sorted.
        if (id < lastId) from = seen_.begin();
        lastId = id;
        while (from != seen_.end() && from->id < id) ++from;
        const Seen* before = from != seen_.end() && from->id == id ? &*from : nullptr;
        if (const HP* hp = o->get<HP>()) {
            // A new block has no `before` and shows nothing. A drop from 5 to 3 flashes, 2 to 0
            // bursts, and 0 to -1 does neither, so a block still present after breaking cannot
            // burst twice.
            if (before && hp->Hp < before->hp && !over) {
                if (hp->Hp > 0)
                    flash(*o);
                else if (before->hp > 0)
                    burst(*o, o->sprite() ? o->sprite()->tint : Color{255, 255, 255, 255});
            }
            next_.push_back({id, hp->Hp, false});
        } else if (const RacketRightadd* p = o->get<RacketRightadd>()) {
            // Reacts to the change from not eaten to eaten, so a pickup that lingers after being
            // collected gives one "+1".
            if (before && p->eat && !before->eaten && !over) plusOne(*o);
            next_.push_back({id, 0, p->eat});
        }
    }
    // Creation order is id order for the game's own objects; sorted again should that ever differ.
    if (!std::is_sorted(next_.begin(), next_.end(), [](const Seen& a, const Seen& b) { return a.id < b.id; }))
        std::sort(next_.begin(), next_.end(), [](const Seen& a, const Seen& b) { return a.id < b.id; });
    // Recorded during a game over too, so changes made then are not replayed as effects
    // afterwards. Swapping keeps both buffers' memory.
    std::swap(seen_, next_);

    // A level reached by playing, not one a game starts or resumes at.
    if (c->GamePlay && wasPlaying_ && c->LV > lastLevel_) levelUp(c->LV);
    // Updated even while no game is being played, so a level set between games becomes the
    // baseline and not a rise.
    lastLevel_ = c->LV;
    wasPlaying_ = c->GamePlay;

    animate(dt);
    pulsePickups();

    if (flourishAge_ >= 0) {
        flourishAge_ += scene().time().unscaledDeltaTime;
        const float k = flourishAge_ / kFlourishLife;
        if (Object* f = flourish.get()) {
            f->setActive(k < 1 && c->GamePlay);
            // Grows from 0.7 to full size in the first quarter of the flourish; the alpha below
            // holds until k is 0.6 and then fades out.
            const float s = 0.7f + 0.3f * easeOut(k * 4);
            f->setScale({s, s, 1});
            if (TextLabel* t = f->text())
                t->color.a = static_cast<std::uint8_t>(255 * std::clamp((1 - k) * 2.5f, 0.0f, 1.0f));
        }
        if (Object* l = levelLabel.get()) {
            // The pop shrinks from 1.35 to exactly 1 by a third of the flourish, which leaves the
            // label at its rest scale when the timer stops.
            const float pop = 1 + 0.35f * std::max(0.0f, 1 - k * 3);
            l->setScale({pop, pop, 1});
        }
        if (k >= 1) flourishAge_ = -1;
    }
}

void Effects::fields(FieldVisitor& v) {
    v.field("Create", Create);
    v.field("bursts", bursts);
    v.field("flashes", flashes);
    v.field("pluses", pluses);
    v.field("flourishes", flourishes);
}

}  // namespace salvo
