/*
 * Keeps each object's place in the scene tree and its cached state in step with the scene. Changes
 * to flags, parents and placement advance counters that the scene owns, and readers compare stamps
 * with them. World values are worked out on demand by walking parentObject_ upward, so moving a
 * parent writes nothing to its children. Body forwards to the physics world once it has an id
 * there.
 */
#include "platform/object.h"

#include <algorithm>
#include <cmath>

#include "platform/scene.h"

namespace salvo {

Object::Object(Scene& scene, std::uint32_t id, std::string name)
    : scene_(&scene), id_(id), name_(std::move(name)), hierarchyVersion_(&scene.hierarchyVersion_) {}
Object::~Object() = default;

void Object::setName(std::string name) {
    if (name == name_) return;
    std::string old = std::move(name_);
    name_ = std::move(name);
    scene_->nameChanged(*this, old);
}

void Object::setTag(std::string tag) {
    if (tag == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(tag);
    scene_->tagChanged(*this, old);
}

bool Object::workOutActiveInHierarchy() const {
    // Asked for every object many times a frame, and changed seldom: worked out again only after an
    // active flag or a parent changed anywhere in the scene.
    const Object* p = parentObject_;
    // Asking the parent refreshes its cached answer too; an object switched off itself stops the
    // walk at once.
    activeInHierarchy_ = active_ && (!p || p->activeInHierarchy());
    activeSeen_ = *hierarchyVersion_;
    return activeInHierarchy_;
}

void Object::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    ++scene_->hierarchyVersion_;
}

void Object::setParent(ObjectRef parent) {
    // Read before the links change, as both values depend on the old parent.
    Vec3 world = position();
    float rotZ = worldRotationZ();
    if (Object* old = parent_.get()) {
        auto& c = old->children_;
        c.erase(std::remove(c.begin(), c.end(), ref_), c.end());
    }
    parent_ = parent;
    parentObject_ = parent_.get();
    ++scene_->hierarchyVersion_;
    if (Object* p = parentObject_) p->children_.push_back(ref_);
    setPosition(world);
    // worldRotationZ() now includes the new parent, so the difference corrects the local angle:
    // world 30 under a parent at 50 reads 80, and adding 30 - 80 leaves a local -20.
    rotation_.z += rotZ - worldRotationZ();
    placed();
}

ObjectRef Object::findChild(std::string_view name) const {
    for (const auto& c : children_) {
        Object* o = c.get();
        if (!o) continue;
        if (o->name() == name) return c;
        // Depth first: a match deep under the first child wins over a direct second child of that
        // name.
        if (auto deeper = o->findChild(name)) return deeper;
    }
    return nullptr;
}

// One clock serves the whole scene, so stamps of different objects compare and the largest along a
// parent chain is the latest change.
void Object::placed() { placedAt_ = ++scene_->placementClock_; }

std::uint64_t Object::placedAtInHierarchy() const {
    std::uint64_t at = placedAt_;
    for (const Object* p = parentObject_; p; p = p->parentObject_) at = std::max(at, p->placedAt_);
    return at;
}

float Object::worldRotationZ() const {
    float z = rotation_.z;
    for (const Object* p = parentObject_; p; p = p->parentObject_) z += p->rotation_.z;
    return z;
}

Vec2 Object::worldScale() const {
    Vec2 s{scale_.x, scale_.y};
    for (const Object* p = parentObject_; p; p = p->parentObject_) {
        s.x *= p->scale_.x;
        s.y *= p->scale_.y;
    }
    return s;
}

// Needs a parent. Scales, turns, then offsets; z is only added. With the parent at (10, 0), scale
// 2 and 90 degrees, local (3, 0) becomes (6, 0), turns to (0, 6) and lands on (10, 6).
Vec3 Object::positionUnderParent() const {
    const Object* p = parentObject_;
    Vec3 base = p->position();
    Vec2 ps = p->worldScale();
    float a = radians(p->worldRotationZ());
    float lx = localPosition_.x * ps.x, ly = localPosition_.y * ps.y;
    return {base.x + lx * std::cos(a) - ly * std::sin(a), base.y + lx * std::sin(a) + ly * std::cos(a),
            base.z + localPosition_.z};
}

void Object::setPositionUnderParent(Vec3 world) {
    const Object* p = parentObject_;
    Vec3 base = p->position();
    Vec2 ps = p->worldScale();
    float a = -radians(p->worldRotationZ());
    float dx = world.x - base.x, dy = world.y - base.y;
    float lx = dx * std::cos(a) - dy * std::sin(a), ly = dx * std::sin(a) + dy * std::cos(a);
    // Under a zero scale every local value gives the same place, so 0 is stored instead of
    // dividing.
    setLocalPosition({ps.x != 0 ? lx / ps.x : 0, ps.y != 0 ? ly / ps.y : 0, world.z - base.z});
}

Vec2 Object::right() const {
    float a = radians(worldRotationZ());
    return {std::cos(a), std::sin(a)};
}

void Object::remove(float delay) {
    double due = scene_->time().time + std::max(0.0f, delay);
    // The scene hears of the first request only; later ones can bring the time forward but not put
    // it off. At time 10, remove(5) sets 15, remove(1) then sets 11, and remove(20) changes
    // nothing.
    if (removeAt_ < 0) scene_->removalAsked(*this);
    if (removeAt_ < 0 || due < removeAt_) removeAt_ = due;
    scene_->removalsDue_ = true;
}

void Object::attach(std::unique_ptr<Behaviour> b) {
    b->object_ = this;
    scene_->behaviourAdded(*this, *b);
    behaviours_.push_back(std::move(b));
    ++scene_->unstarted_;
}

Body& Object::addBody(BodyDesc desc) {
    body_ = std::make_unique<Body>();
    body_->desc = std::move(desc);
    body_->owner_ = this;
    scene_->bodiesPending_ = true;
    return *body_;
}

// Calling an adder again destroys the earlier part, so pointers and references to it go stale.
#define SALVO_PART(Type, member, adder)                \
    Type& Object::adder(Type v) {                      \
        member = std::make_unique<Type>(std::move(v)); \
        return *member;                                \
    }
SALVO_PART(Sprite, sprite_, addSprite)
SALVO_PART(TextLabel, text_, addText)
SALVO_PART(UiRect, rect_, addRect)
SALVO_PART(Button, button_, addButton)
SALVO_PART(Image, image_, addImage)
SALVO_PART(Panel, panel_, addPanel)
SALVO_PART(Slider, slider_, addSlider)
SALVO_PART(Surface, surface_, addSurface)
SALVO_PART(Sound, sound_, addSound)
#undef SALVO_PART

Trail& Object::addTrail(Trail t) {
    trail_ = std::make_unique<Trail>(std::move(t));
    scene_->partAdded(*this);
    return *trail_;
}

Animator& Object::addAnimator() {
    animator_ = std::make_unique<Animator>();
    scene_->partAdded(*this);
    return *animator_;
}

TrajectoryPreview& Object::addTrajectory() {
    trajectory_ = std::make_unique<TrajectoryPreview>();
    return *trajectory_;
}

// --- Body ---------------------------------------------------------------------------------

Vec2 Body::velocity() const {
    if (!id_) return velocity_;
    return owner_->scene().physics().velocity(id_);
}

void Body::setVelocity(Vec2 v) {
    // Stored first: if ensureBody leaves id_ at 0, velocity() answers from this value.
    velocity_ = v;
    owner_->scene().ensureBody(*this);
    if (id_) owner_->scene().physics().setVelocity(id_, v);
}

void Body::setConstraints(Constraints c) {
    constraints_ = c;
    if (id_) owner_->scene().physics().setConstraints(id_, c);
}

}  // namespace salvo
