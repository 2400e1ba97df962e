/*
 * Runs a scene of objects one frame at a time: input, starts, fixed physics steps, frame steps,
 * removals, answers, then the store's commit. Objects live in reusable slots behind
 * generation-counted handles, and indexes by name, tag, behaviour type and kind of step spare the
 * lookups a walk over the whole scene. Those indexes hold bare pointers, so make, behaviourAdded
 * and destroy must keep them in step with the slots. Destroying an object leaves a null in the
 * creation-order and step lists rather than shifting them, since a loop may be standing in the
 * middle; the holes are closed later. Placements go to the physics world before a step and come
 * back after it, and contacts are delivered last.
 */
#include "platform/scene.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace salvo {

namespace {

// Limit on physics steps in one frame. With a step of 1/60 s, a half-second frame runs 8 steps
// (0.133 s), and the 0.367 s left over is cut to a single step's worth.
constexpr int kMaxPhysicsSteps = 8;
// Limit on start rounds in one frame. A start() that keeps adding behaviours would otherwise hold
// the frame forever; what is left after the last round is taken up next frame.
constexpr int kMaxStartPasses = 8;

using Clock = std::chrono::steady_clock;

bool hasUnstarted(const Object& o) {
    for (const auto& b : o.behaviours())
        if (!b->started()) return true;
    return false;
}

// A panel counts only while it blocks the pointer, so that it catches presses meant for what lies
// beneath. The rect is required because controlAt reads its size unchecked.
bool isControl(const Object& o) {
    return o.rect() && (o.button() || o.slider() || (o.panel() && o.panel()->blocksPointer));
}

}  // namespace

// There is no default case, so compilers can warn when a new phase has no name here. Count and
// values outside the enumeration give "?".
const char* phaseName(Phase p) {
    switch (p) {
        case Phase::Input: return "input";
        case Phase::Start: return "start";
        case Phase::Physics: return "physics";
        case Phase::Frame: return "frame";
        case Phase::Removal: return "removal";
        case Phase::Commit: return "commit";
        case Phase::Draw: return "draw";
        case Phase::Count: break;
    }
    return "?";
}

Scene::Scene(std::unique_ptr<PhysicsWorld> physics) : Scene(nullptr, std::move(physics)) {}

// A null store is replaced by a default-made one, while a null physics world throws: later code
// uses physics_ without testing it.
Scene::Scene(std::unique_ptr<Store> store, std::unique_ptr<PhysicsWorld> physics)
    : store_(store ? std::move(store) : std::make_unique<Store>()), physics_(std::move(physics)) {
    if (!physics_) throw std::invalid_argument("a scene needs a physics world");
    slots_.reserve(1024);
    order_.reserve(1024);
}

// Teardown runs on the whole scene before the first object is freed, so a behaviour's teardown can
// still reach other objects.
Scene::~Scene() {
    // Tear down in creation order; bodies go with the world.
    for (Object* o : order_)
        if (o)
            for (auto& b : o->behaviours_) b->teardown();
    // These lists point into the objects, so they are emptied before slots_, which owns them.
    bodyObjects_.clear();
    bodies_.clear();
    order_.clear();
    slots_.clear();
}

// --- Objects ---------------------------------------------------------------------------------

Object& Scene::create(std::string name, ObjectRef parent) {
    // A child of an object outside the game is itself made outside the game, whichever of the two
    // create calls was used.
    const Object* p = parent.get();
    if (p && p->outsideGame()) return createOutsideGame(std::move(name), parent);
    return make(nextId_++, std::move(name), parent);
}

// These ids count down from a counter of their own, so making such an object does not shift the
// ids that later game objects get.
Object& Scene::createOutsideGame(std::string name, ObjectRef parent) {
    Object& o = make(nextOutsideId_--, std::move(name), parent);
    o.outsideGame_ = true;
    return o;
}

// The one place where objects come into being. The caller picks the id; the sequence number, which
// gives the creation order, comes from one counter shared by both kinds of object.
Object& Scene::make(std::uint32_t id, std::string name, ObjectRef parent) {
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        // The slot freed last is reused first. Its generation was raised when its object was
        // destroyed, so old handles to it do not match the new object.
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    HandleSlot& s = slots_[slot];
    s.object = std::make_unique<Object>(*this, id, std::move(name));
    Object& o = *s.object;
    // The handle refers to the slot list itself and an index, not to an element, so growth of
    // slots_ does not break it. The object is held by unique_ptr and keeps its address too.
    o.ref_ = ObjectRef(&slots_, slot, s.generation);
    order_.push_back(&o);
    o.sequence_ = nextSequence_++;
    // The newest object goes to the back, which keeps the list of equal names in creation order.
    names_[o.name()].push_back(&o);
    ++live_;
    // An empty or dead parent handle leaves the object a root. Otherwise the link is kept on both
    // sides, and destroy later removes the child's handle from the parent.
    if (Object* p = parent.get()) {
        o.parent_ = parent;
        o.parentObject_ = p;
        p->children_.push_back(o.ref_);
        o.canvas_ = p->canvas_;
    }
    return o;
}

const Template* Scene::addTemplate(std::string name, std::function<void(Object&)> build) {
    // Held by pointer, so a Template* given out earlier stays valid while the list grows.
    templates_.push_back(std::make_unique<Template>(Template{std::move(name), std::move(build)}));
    return templates_.back().get();
}

// With duplicate names the template added first wins; an unknown name gives null.
const Template* Scene::findTemplate(std::string_view name) const {
    for (const auto& t : templates_)
        if (t->name == name) return t.get();
    return nullptr;
}

// Builds a copy, places it and then wakes it, so wake() already sees the final position and
// rotation. A null template stops at the assert in debug builds and otherwise gives an empty
// handle.
ObjectRef Scene::spawn(const Template* t, Vec3 position, Vec3 rotation) {
    assert(t && "spawn of a missing template");
    if (!t) return nullptr;
    // Taken before create(), so the walk below covers the copy and everything appended after it,
    // including objects that a wake() makes in turn.
    std::size_t first = order_.size();
    Object& o = create(t->name);
    t->build(o);
    o.setPosition(position);
    o.setRotation(rotation);
    ObjectRef ref = o.ref();
    // Wake the copy and everything its builder made, in creation order; a sound object starts its
    // clip as it comes into being.
    for (std::size_t i = first; i < order_.size(); ++i) {
        Object* c = order_[i];
        if (!c) continue;
        if (const Sound* sound = c->sound(); sound && !sound->clip.empty()) {
            sounds_.push_back(*sound);
            // The count goes on when the recorded list has reached kMaxSoundsKept.
            ++soundsStartedCount_;
            if (recordSounds_ && soundsStarted_.size() < kMaxSoundsKept)
                soundsStarted_.push_back({sound->clip, time_.frame});
        }
        for (std::size_t k = 0; k < c->behaviours_.size(); ++k) {
            Behaviour& b = *c->behaviours_[k];
            if (b.woken_) continue;
            // Set before the call, so a wake() that leads to another spawn or to wakeAll does not
            // wake this behaviour twice.
            b.woken_ = true;
            b.wake();
        }
    }
    return ref;
}

// Wakes what reload's build made directly; copies made by spawn are already woken and are passed
// over. Indexes are used because a wake() may append objects, which this walk then reaches as
// well.
void Scene::wakeAll() {
    for (std::size_t i = 0; i < order_.size(); ++i) {
        Object* o = order_[i];
        if (!o) continue;
        for (std::size_t k = 0; k < o->behaviours_.size(); ++k) {
            Behaviour& b = *o->behaviours_[k];
            if (b.woken_) continue;
            b.woken_ = true;
            b.wake();
        }
    }
}

// Inactive objects are passed over, so the first active bearer of the tag is returned, or an empty
// handle.
ObjectRef Scene::findWithTag(std::string_view tag) const {
    auto it = tags_.find(std::string(tag));
    if (it == tags_.end()) return nullptr;
    for (Object* o : it->second)
        if (o->activeInHierarchy()) return o->ref();
    return nullptr;
}

// Unlike findWithTag and findControl, this also returns an inactive object: the oldest one with
// the name.
ObjectRef Scene::findByName(std::string_view name) const {
    auto it = names_.find(name);
    return it == names_.end() || it->second.empty() ? nullptr : it->second.front()->ref();
}

ObjectRef Scene::findControl(std::string_view name) const {
    auto it = names_.find(name);
    if (it == names_.end()) return nullptr;
    for (Object* o : it->second)
        if (o->onCanvas() && isControl(*o) && o->activeInHierarchy()) return o->ref();
    return nullptr;
}

// The result refers to the index itself. Creating, renaming or destroying an object of that name
// changes it, and losing its last object frees it, so callers that do such things need a copy. A
// miss gives a shared empty list.
const std::vector<Object*>& Scene::objectsNamed(std::string_view name) const {
    static const std::vector<Object*> none;
    auto it = names_.find(name);
    return it == names_.end() ? none : it->second;
}

// Enters a new behaviour in the indexes: the holders of its class, the objects waiting to start,
// and a walk for each step it takes.
void Scene::behaviourAdded(Object& o, const Behaviour& b) {
    addedSinceStarts_ = true;
    // Filed under the behaviour's exact class, not a base class; destroy looks it up by the same
    // key.
    Holders& held = holders_[&typeid(b)];
    auto& v = held.list;
    const Holder h{o.sequence_, &o};
    auto before = [](const Holder& x, const Holder& y) { return x.sequence < y.sequence; };
    // Behaviours are nearly always added to the newest object: then this is a push at the back.
    auto at = v.empty() || before(v.back(), h) ? v.end() : std::lower_bound(v.begin(), v.end(), h, before);
    // lower_bound lands on the object's own entry if it has one, so two behaviours of one class on
    // an object give one entry.
    if (at == v.end() || at->object != &o) {
        v.insert(at, h);
        // A newer stamp than a cached merge's madeAt tells holders() that the merge is out of
        // date.
        held.changedAt = ++holdersClock_;
    }
    listUnstarted(o);
    if (b.steps_ & Behaviour::kFrameStep) listFor(kFrameWalk, o);
    if (b.steps_ & Behaviour::kPhysicsStep) listFor(kPhysicsWalk, o);
    if (b.steps_ & Behaviour::kOverlayStep) listFor(kOverlayWalk, o);
}

// Keeps the waiting objects in creation order, with the flag making sure that an object is entered
// once however many behaviours it gains.
void Scene::listUnstarted(Object& o) {
    if (o.listedUnstarted_) return;
    o.listedUnstarted_ = true;
    auto& v = unstartedObjects_;
    if (v.empty() || createdBefore(v.back(), &o)) {
        v.push_back(&o);
        return;
    }
    auto at = std::lower_bound(v.begin(), v.end(), &o, createdBefore);
    const auto index = static_cast<std::size_t>(at - v.begin());
    v.insert(at, &o);
    // With the cursor at 5, an insert at 2 moves the object now being started to 6, so the cursor
    // follows it; otherwise that object would be visited again.
    if (starting_ && index <= startCursor_) ++startCursor_;  // behind the pass: its next round takes it
}

// `after` is one more than the sequence of the newest listed object. If that is 7, `after` is 8:
// object 9 is appended and `after` becomes 10, object 9 again is ignored, and object 4 goes to
// `late`. Inserting it in place would shift a walk in progress, so walk() merges it later.
void Scene::listFor(StepWalk walk, Object& o) {
    StepList& l = stepLists_[walk];
    if (o.sequence_ + 1 > l.after) {
        l.objects.push_back(&o);
        l.after = o.sequence_ + 1;
    } else if (o.sequence_ + 1 < l.after) {
        l.late.push_back(&o);
    }
}

// Entries are set to null, not erased, because a loop over the list may be under way and relies on
// its indexes. The next walk() closes the holes.
void Scene::unlistFrom(StepWalk walk, const Object& o) {
    StepList& l = stepLists_[walk];
    for (auto* v : {&l.objects, &l.late})
        for (Object*& listed : *v)
            if (listed == &o) {
                listed = nullptr;
                l.holes = true;
            }
}

// Brings a step list up to date and returns it in creation order. Call it before a loop, not
// inside one over the same list: it moves entries. Objects listed during the loop appear at the
// end or wait in `late`.
const std::vector<Object*>& Scene::walk(StepWalk walk) {
    StepList& l = stepLists_[walk];
    if (l.holes) {
        // Nulls have to go before the sort and merge, which compare objects by creation.
        std::erase(l.objects, nullptr);
        std::erase(l.late, nullptr);
        l.holes = false;
    }
    if (!l.late.empty()) {
        std::sort(l.late.begin(), l.late.end(), createdBefore);
        // Merged through a second list that keeps its memory, as both lists do.
        std::vector<Object*>& all = l.merged;
        all.resize(l.objects.size() + l.late.size());
        std::merge(l.objects.begin(), l.objects.end(), l.late.begin(), l.late.end(), all.begin(), createdBefore);
        // An object may have been put in `late` several times, or be in both lists. Once merged,
        // its copies are neighbours, so unique removes them.
        all.erase(std::unique(all.begin(), all.end()), all.end());
        l.objects.swap(all);
        l.late.clear();
    }
    return l.objects;
}

// Gives the objects holding at least one of the types, in creation order, from a cache of merges.
// The cache is keyed by the types in the order given, so the same types in another order get their
// own entry.
void Scene::holders(std::initializer_list<const std::type_info*> types, std::vector<Object*>& out) const {
    assert(types.size() <= Merged{}.types.size() && "more types than the merge takes");
    Merged key;
    std::copy_n(types.begin(), std::min(types.size(), key.types.size()), key.types.begin());
    Merged* m = nullptr;
    for (Merged& k : merged_)
        if (k.types == key.types) m = &k;
    if (!m) m = &merged_.emplace_back(std::move(key));
    // A madeAt of 0 means not merged yet. For a merge made at 12, a list changed at 13 forces a
    // new one, while lists last changed at 12 or before do not.
    bool fresh = m->madeAt != 0;
    for (const std::type_info* t : m->types)
        if (auto it = t ? holders_.find(t) : holders_.end(); it != holders_.end() && it->second.changedAt > m->madeAt)
            fresh = false;
    if (!fresh) {
        merge(m->types, m->objects);
        m->madeAt = holdersClock_;
    }
    // The caller gets a copy, so the cached list can be rebuilt while the caller is still looping.
    out.assign(m->objects.begin(), m->objects.end());
}

void Scene::merge(const std::array<const std::type_info*, 4>& types, std::vector<Object*>& out) const {
    out.clear();
    // Each list is in creation order: merged by taking the earliest head, an object that holds
    // several of the types once.
    std::array<std::pair<const Holder*, const Holder*>, 4> lists{};
    std::size_t n = 0;
    for (const std::type_info* t : types)
        if (auto it = t ? holders_.find(t) : holders_.end(); it != holders_.end() && !it->second.list.empty())
            lists[n++] = {it->second.list.data(), it->second.list.data() + it->second.list.size()};
    if (n == 0) return;
    // A single list is already ordered and free of duplicates, so it is copied without comparing
    // heads.
    if (n == 1) {
        for (const Holder* h = lists[0].first; h != lists[0].second; ++h) out.push_back(h->object);
        return;
    }
    // Lists with sequences 1, 4 and 2, 4 give 1, 2, 4. Equal heads come out one after the other,
    // so comparing with the last object written is enough to drop the second 4. `first == n` means
    // that no list has a head left.
    for (;;) {
        std::size_t first = n;
        for (std::size_t k = 0; k < n; ++k)
            if (lists[k].first != lists[k].second &&
                (first == n || lists[k].first->sequence < lists[first].first->sequence))
                first = k;
        if (first == n) return;
        Object* o = lists[first].first->object;
        if (out.empty() || out.back() != o) out.push_back(o);
        ++lists[first].first;
    }
}

std::vector<Object*> Scene::objects() const {
    std::vector<Object*> out;
    objects(out);
    return out;
}

void Scene::objects(std::vector<Object*>& out) const {
    out.clear();
    // live_ leaves out the null holes that order_ may contain.
    out.reserve(live_);
    for (Object* o : order_)
        if (o) out.push_back(o);
}

// Expects the new tag to be set already: oldTag names the list to leave, o.tag() the one to join.
// Untagged objects are in no list.
void Scene::tagChanged(Object& o, const std::string& oldTag) {
    if (!oldTag.empty()) {
        auto& v = tags_[oldTag];
        v.erase(std::remove(v.begin(), v.end(), &o), v.end());
    }
    if (o.tag().empty()) return;
    auto& v = tags_[o.tag()];
    // Keep creation order: ids grow with creation.
    auto at = std::lower_bound(v.begin(), v.end(), &o, [](Object* a, Object* b) { return a->id() < b->id(); });
    v.insert(at, &o);
}

// Like tagChanged, runs after the new name is set. Inserting by creation order rather than at the
// back keeps findByName returning the oldest bearer.
void Scene::nameChanged(Object& o, const std::string& oldName) {
    unlistName(o, oldName);
    auto& v = names_[o.name()];
    v.insert(std::lower_bound(v.begin(), v.end(), &o, createdBefore), &o);
}

void Scene::unlistName(Object& o, std::string_view name) {
    auto it = names_.find(name);
    if (it == names_.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), &o), v.end());
    // Names come and go with objects (every block has its own): an empty list would be kept forever.
    if (v.empty()) names_.erase(it);
}

// Replaces the scene's contents, keeping roots marked keepAlive together with their children. It
// closes the holes in order_, so it must not run inside a walk of that list, such as wakeAll.
void Scene::reload(const std::function<void(Scene&)>& build) {
    // Scenes are built on the landscape canvas; the new one is then laid out for the canvas in use.
    const CanvasShape shown = canvas_;
    applyCanvas(kLandscapeCanvas);
    // Dropped after the switch to landscape, so the old scene's layout does not run on the new
    // objects. If build sets another, the last applyCanvas runs it, unless the canvas in use is
    // landscape already.
    layout_ = nullptr;
    // By handle: destroying one root takes its children with it.
    std::vector<ObjectRef> all;
    all.reserve(live_);
    for (Object* o : order_)
        if (o) all.push_back(o->ref());
    for (const ObjectRef& r : all) {
        Object* o = r.get();
        // The root decides for its whole tree: a keepAlive child under a root that is not kept
        // goes with that root.
        if (!o || o->parentObject_) continue;
        bool kept = false;
        for (const Object* p = o; p; p = p->parentObject_) kept = kept || p->keepAlive;
        if (!kept) destroy(*o);
    }
    order_.erase(std::remove(order_.begin(), order_.end(), nullptr), order_.end());
    build(*this);
    // Waking waits until build is done, so a wake() can find objects that were built after its
    // own.
    wakeAll();
    applyCanvas(shown);
}

// The canvas that will be in force once the queued input is applied. The search runs backwards
// because the last canvas event wins.
CanvasShape Scene::nextCanvas() const {
    for (auto it = pendingInput_.rbegin(); it != pendingInput_.rend(); ++it)
        if (it->kind == InputEvent::Kind::Canvas) return canvasFor({it->canvas.x, it->canvas.y});
    return canvas_;
}

// Changes the canvas, adjusts the kept interface objects and then runs the scene's layout. The
// layout comes last because it may read the new canvas and camera; a shape equal to the current
// one does nothing.
void Scene::applyCanvas(CanvasShape wanted) {
    const CanvasShape shape = canvasFor(wanted);
    if (shape == canvas_) return;
    const CanvasShape was = std::exchange(canvas_, shape);
    camera_.canvas = shape;
    // What the services show over the game (kept across loads) keeps to the edges it was placed
    // by, and a cover stays a cover.
    auto toEdge = [](float at, float wasHalf, float half) {
        // Keeps the distance to the nearer edge. When the half width goes from 960 to 640, x = 900
        // is 60 from the edge and becomes 580, and -900 becomes -580. Positions within 1 of the
        // centre stay.
        return std::abs(at) < 1 ? at : std::copysign(half - (wasHalf - std::abs(at)), at);
    };
    for (Object* o : order_) {
        // Roots only: children are placed relative to their parent and move with it.
        if (!o || !o->keepAlive || !o->onCanvas() || o->parent_) continue;
        const Vec3 p = o->localPosition();
        o->setLocalPosition(
            {toEdge(p.x, was.width / 2, shape.width / 2), toEdge(p.y, was.height / 2, shape.height / 2), p.z});
        if (UiRect* r = o->rect(); r && r->size.x == was.width && r->size.y == was.height)
            r->size = {shape.width, shape.height};
    }
    if (layout_) layout_(*this);
}

// Destroys at once, children first. Every list that holds the object's bare pointer has to let go
// of it here; a new index must be added to these steps.
void Scene::destroy(Object& o) {
    // Walks a copy, because each child removes its own handle from children_ as it goes.
    for (const auto& c : std::vector<ObjectRef>(o.children_))
        if (Object* child = c.get()) destroy(*child);
    std::uint8_t steps = 0;
    for (auto& b : o.behaviours_) {
        b->teardown();
        // Keeps the count of waiting behaviours exact; runStarts uses it to tell when it is done.
        if (!b->started_) --unstarted_;
        steps |= b->steps_;
        const Behaviour& held = *b;
        if (auto it = holders_.find(&typeid(held)); it != holders_.end()) {
            std::erase_if(it->second.list, [&](const Holder& h) { return h.object == &o; });
            // Cached merges still hold this object's pointer, so they must be marked out of date.
            it->second.changedAt = ++holdersClock_;
        }
    }
    if (steps & Behaviour::kFrameStep) unlistFrom(kFrameWalk, o);
    if (steps & Behaviour::kPhysicsStep) unlistFrom(kPhysicsWalk, o);
    if (steps & Behaviour::kOverlayStep) unlistFrom(kOverlayWalk, o);
    if (o.trail() || o.animator()) unlistFrom(kPartsWalk, o);
    // Leaves a hole because flushRemovals may be walking this list, as when a child due for
    // removal goes with its parent.
    if (o.removeAt_ >= 0) std::replace(removing_.begin(), removing_.end(), &o, static_cast<Object*>(nullptr));
    if (o.listedUnstarted_) {
        // Inside the start pass, a hole keeps the pass's place.
        if (starting_)
            std::replace(unstartedObjects_.begin(), unstartedObjects_.end(), &o, static_cast<Object*>(nullptr));
        else
            std::erase(unstartedObjects_, &o);
    }
    // An id of 0 means that no body exists in the physics world yet, so there is nothing to
    // destroy there.
    if (Body* b = o.body(); b && b->id_) {
        physics_->destroy(b->id_);
        bodies_.erase(b->id_);
        b->id_ = 0;
    }
    if (o.body()) bodyObjects_.erase(std::remove(bodyObjects_.begin(), bodyObjects_.end(), &o), bodyObjects_.end());
    if (Object* p = o.parent_.get()) {
        auto& c = p->children_;
        c.erase(std::remove(c.begin(), c.end(), o.ref_), c.end());
    }
    if (!o.tag().empty()) {
        auto& v = tags_[o.tag()];
        v.erase(std::remove(v.begin(), v.end(), &o), v.end());
    }
    unlistName(o, o.name());
    auto it = std::find(order_.begin(), order_.end(), &o);
    // Keeps the indexes of loops over order_ valid. flushRemovals and reload close the holes.
    if (it != order_.end()) *it = nullptr;
    if (pointerTarget_.get() == &o) pointerTarget_ = nullptr;
    // Bumping the generation turns every handle to this slot into none.
    const std::uint32_t slot = o.ref_.slot_;
    assert(slot < slots_.size() && slots_[slot].object.get() == &o);
    ++slots_[slot].generation;
    // Keeps the object alive to the end of the function, so `o` stays usable and its destructor
    // runs once the bookkeeping is complete.
    auto dead = std::move(slots_[slot].object);
    freeSlots_.push_back(slot);
    --live_;
    // Tells runFrames, runStarts and the body sync that what they knew about the hierarchy no
    // longer holds.
    ++hierarchyVersion_;
}

// Destroys the objects whose time has come. Those with a later removeAt_ stay listed and set
// removalsDue_ again, so the next frame looks once more.
void Scene::flushRemovals() {
    if (!removalsDue_) return;
    removalsDue_ = false;
    const double now = time_.time;
    // In creation order: what goes first frees its slot and its body first, and the world's next
    // bodies and their contacts depend on that.
    std::erase(removing_, nullptr);
    std::sort(removing_.begin(), removing_.end(), createdBefore);
    bool destroyed = false;
    for (std::size_t i = 0; i < removing_.size(); ++i) {
        Object* o = removing_[i];
        if (!o) continue;  // went with its parent
        // The small margin absorbs rounding in the summed time, which could otherwise delay a
        // removal by a frame.
        if (o->removeAt_ <= now + 1e-9) {
            destroy(*o);
            destroyed = true;
        } else {
            removalsDue_ = true;
        }
    }
    std::erase(removing_, nullptr);
    if (destroyed) order_.erase(std::remove(order_.begin(), order_.end(), nullptr), order_.end());
}

// --- Bodies --------------------------------------------------------------------------------

Object* Scene::objectOfBody(BodyId id) const {
    auto it = bodies_.find(id);
    return it == bodies_.end() ? nullptr : it->second;
}

// Makes the physics body for an object that has none; a body with an id or without an owner is
// left alone. The synced values record what the world was given, so later syncs send just the
// differences.
void Scene::ensureBody(Body& b) {
    if (b.id_ || !b.owner_) return;
    Object& o = *b.owner_;
    Vec3 p = o.position();
    Vec2 s = o.worldScale();
    float a = o.worldRotationZ();
    b.id_ = physics_->create(b.desc, p.xy(), a, s);
    bodies_[b.id_] = &o;
    bodyObjects_.push_back(&o);
    b.syncedPosition_ = p;
    b.syncedAngle_ = a;
    b.syncedScale_ = s;
    b.syncedEnabled_ = true;
    // Constraints and velocity may have been set before the body existed and are handed over now.
    physics_->setConstraints(b.id_, b.constraints_);
    if (b.velocity_ != Vec2{}) physics_->setVelocity(b.id_, b.velocity_);
    bool enabled = o.activeInHierarchy() && b.colliderEnabled;
    if (!enabled) {
        physics_->setEnabled(b.id_, false);
        b.syncedEnabled_ = false;
    }
}

// Carries placements, scale and enabled state from the objects to the physics world before a step.
void Scene::syncBodiesToWorld() {
    // Bodies of objects made since the last step; most steps have none, and then no object is visited.
    if (bodiesPending_) {
        bodiesPending_ = false;
        for (Object* o : order_)
            if (o && o->body() && !o->body()->id_) ensureBody(*o->body());
    }
    for (Object* o : bodyObjects_) {
        Body& b = *o->body();
        // Most bodies rest: nothing about them has changed since the last sync.
        if (b.syncedHierarchy_ == hierarchyVersion_ && b.syncedCollider_ == b.colliderEnabled &&
            o->placedAtInHierarchy() <= b.syncedPlacement_)
            continue;
        // Stamps the state now being sent. A later change to the hierarchy, the collider switch or
        // a placement makes the test above fail, and the body is compared again.
        b.syncedHierarchy_ = hierarchyVersion_;
        b.syncedCollider_ = b.colliderEnabled;
        b.syncedPlacement_ = placementClock_;
        bool enabled = o->activeInHierarchy() && b.colliderEnabled;
        if (enabled != b.syncedEnabled_) {
            physics_->setEnabled(b.id_, enabled);
            b.syncedEnabled_ = enabled;
        }
        Vec2 s = o->worldScale();
        if (s != b.syncedScale_) {
            physics_->setScale(b.id_, s);
            b.syncedScale_ = s;
        }
        Vec3 p = o->position();
        float a = o->worldRotationZ();
        // Sent only when x, y or the angle differs from the last sync, so a body moved by physics
        // alone is not placed again. Depth means nothing to the 2D world.
        if (p.xy() != b.syncedPosition_.xy() || a != b.syncedAngle_) {
            physics_->setTransform(b.id_, p.xy(), a);
            b.syncedAngle_ = a;
        }
        b.syncedPosition_ = p;
    }
}

// Copies the step's results back for enabled dynamic bodies; other types are placed from the
// object side. Recording the results as synced keeps the next sync from sending the world's own
// motion back to it.
void Scene::syncWorldToBodies() {
    for (Object* o : bodyObjects_) {
        Body& b = *o->body();
        if (b.desc.type != BodyType::Dynamic || !b.syncedEnabled_) continue;
        Vec2 p = physics_->position(b.id_);
        Vec3 world = o->position();
        if (p != world.xy()) o->setPosition({p.x, p.y, world.z});
        b.syncedPosition_ = {p.x, p.y, world.z};
        if (!b.constraints_.freezeRotation) {
            float a = physics_->angle(b.id_);
            if (a != b.syncedAngle_) {
                // The world's angle includes the parents' rotation and rotation_ does not, so the
                // change is added rather than the angle assigned. With a synced angle of 100 and a
                // local 10, a reported 103 gives a local 13.
                o->rotation_.z += a - b.syncedAngle_;
                o->placed();
                b.syncedAngle_ = a;
            }
        }
    }
}

// Tells both objects about an event, a first. A handler may destroy either one, so both are held
// by handle and looked up again between calls. Events whose body went during an earlier delivery
// are dropped.
void Scene::deliver(const PhysicsEvent& e) {
    Object* a = objectOfBody(e.a);
    Object* b = objectOfBody(e.b);
    if (!a || !b) return;
    ObjectRef ra = a->ref(), rb = b->ref();
    auto send = [&](ObjectRef to, ObjectRef other) {
        Object* t = to.get();
        for (std::size_t k = 0; t && k < t->behaviours_.size(); ++k) {
            Object* o = other.get();
            // Stops as soon as the other object is gone or the receiver is switched off, even
            // between two behaviours of one object.
            if (!o || !t->activeInHierarchy()) return;
            Behaviour& beh = *t->behaviours_[k];
            if (!beh.started_) continue;
            if (e.kind == PhysicsEvent::Kind::Contact)
                beh.contact(*o);
            else
                beh.overlap(*o);
            t = to.get();
        }
    };
    send(ra, rb);
    send(rb, ra);
}

// --- Queries -------------------------------------------------------------------------------

Scene::SurfaceHit Scene::raycastSurfaces(const Ray& ray, float maxDistance) const {
    SurfaceHit best;
    // Surfaces lie flat at their own z, so a ray that does not move in z would divide by zero
    // below.
    if (ray.direction.z == 0) return best;
    for (Object* o : order_) {
        if (!o || !o->surface() || !o->activeInHierarchy()) continue;
        Vec3 c = o->position();
        // From z = -10 with a direction z of 2, a surface at z = 0 gives t = 5. t counts lengths
        // of the direction vector, so it and maxDistance are true distances only for a direction
        // of length 1.
        float t = (c.z - ray.origin.z) / ray.direction.z;
        if (t < 0 || t > maxDistance) continue;
        Vec3 p = ray.origin + ray.direction * t;
        Vec2 s = o->worldScale();
        Vec2 h = o->surface()->halfExtents;
        if (std::abs(p.x - c.x) > h.x * std::abs(s.x) || std::abs(p.y - c.y) > h.y * std::abs(s.y)) continue;
        // The strict comparison keeps the object created first when two surfaces are equally far.
        if (!best.hit || t < best.distance) best = {true, p, o->ref(), t};
    }
    return best;
}

Vec2 Scene::canvasPosition(const Object& o) const { return o.position().xy(); }

// Lists active canvas objects depth first, each parent before its children. An inactive object
// hides its whole subtree. controlAt reads the result backwards.
void Scene::canvasOrder(std::vector<Object*>& out) const {
    out.clear();
    auto visit = [&](auto&& self, Object* o) -> void {
        if (!o->activeSelf()) return;
        out.push_back(o);
        for (const auto& c : o->children_)
            if (Object* child = c.get()) self(self, child);
    };
    for (Object* o : order_)
        if (o && o->onCanvas() && !o->parent_ && o->activeSelf()) visit(visit, o);
}

// Returns the last control in canvas order that contains the point, edges included. A blocking
// panel is returned like a button, which keeps the press from controls before it in that order.
ObjectRef Scene::controlAt(Vec2 canvas) const {
    std::vector<Object*>& order = hitOrder_;
    canvasOrder(order);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Object* o = *it;
        if (!isControl(*o)) continue;
        Vec2 c = canvasPosition(*o);
        Vec2 s = o->worldScale();
        // The size is a full extent: a width of 200 at scale 0.5 gives a half width of 50. The
        // absolute value lets mirrored objects be hit too.
        Vec2 half{o->rect()->size.x * std::abs(s.x) / 2, o->rect()->size.y * std::abs(s.y) / 2};
        if (std::abs(canvas.x - c.x) <= half.x && std::abs(canvas.y - c.y) <= half.y) return o->ref();
    }
    return nullptr;
}

// --- The frame loop ------------------------------------------------------------------------

void Scene::dispatchPointer(const InputEvent& e) {
    using K = InputEvent::Kind;
    if (e.kind == K::PointerDown) {
        debugClick_ = true;
        ObjectRef target = controlAt(e.canvas);
        // Remembered until release or loss of sight, so later moves go to the control pressed
        // first, even when the pointer has left it. A disabled button becomes the target but is
        // not held, so its release does nothing.
        pointerTarget_ = target;
        Object* o = target.get();
        if (!o) return;
        if (Button* b = o->button(); b && b->enabled) {
            b->held = true;
            if (b->onDown) b->onDown();
        }
    } else if (e.kind == K::SightLost) {
        // Losing sight ends the press with onCancel instead of onUp and onClick. The target is
        // cleared before the callback runs.
        ObjectRef target = std::exchange(pointerTarget_, nullptr);
        Object* o = target.get();
        Button* b = o ? o->button() : nullptr;
        if (!b || !b->held) return;
        b->held = false;
        if (b->onCancel) b->onCancel();
        return;
    } else if (e.kind == K::PointerUp) {
        ObjectRef target = std::exchange(pointerTarget_, nullptr);
        Object* o = target.get();
        if (!o) return;
        if (Button* b = o->button()) {
            bool wasHeld = b->held;
            b->held = false;
            if (!wasHeld) return;
            if (b->onUp) b->onUp();
            // onUp may have destroyed the object, so it is looked up again before the button is
            // touched. A click also needs the release to land on the control that was pressed.
            o = target.get();
            if (o && b->enabled && controlAt(e.canvas) == target && b->onClick) b->onClick();
        }
    }
    if (Object* o = pointerTarget_.get(); o && o->slider() && o->rect() && e.kind != K::PointerUp) {
        Slider& s = *o->slider();
        float half = o->rect()->size.x * o->worldScale().x / 2;
        // For a slider centred at 0 and 200 wide, a pointer at 50 gives (50 + 100) / 200 = 0.75,
        // so a range of 0 to 10 yields 7.5. A width that is not positive gives the minimum, and
        // the clamp holds the end value when dragged past it.
        float t = half > 0 ? (e.canvas.x - (canvasPosition(*o).x - half)) / (2 * half) : 0;
        s.value = s.min + std::clamp(t, 0.0f, 1.0f) * (s.max - s.min);
        if (s.onChange) s.onChange(s.value);
    }
}

// Moves pointer gestures that begin on a control outside the game from the pending input to the
// overlay's. The press decides for the moves and the release that follow it.
void Scene::setAsideOverlayInput() {
    using K = InputEvent::Kind;
    std::erase_if(pendingInput_, [this](const InputEvent& e) {
        if (e.kind == K::PointerDown) {
            const ObjectRef target = controlAt(e.canvas);
            overlayGesture_ = target && target->outsideGame();
        } else if (e.kind == K::SightLost) {
            // The game sees it too: it may pause on it.
            if (std::exchange(overlayGesture_, false)) overlayInput_.push_back(e);
            return false;
        } else if (e.kind != K::PointerMove && e.kind != K::PointerUp) {
            return false;
        }
        if (!overlayGesture_) return false;
        // The gesture ends with the release, but the release itself still goes to the overlay.
        if (e.kind == K::PointerUp) overlayGesture_ = false;
        overlayInput_.push_back(e);
        return true;
    });
}

void Scene::applyInput() {
    input_.beginFrame();
    debugClick_ = false;
    // These events bypass input_, so the game's pointer state does not take in presses on the
    // overlay. A lost sight is the exception: it is also in the pending input.
    for (const InputEvent& e : std::exchange(overlayInput_, {})) dispatchPointer(e);
    auto events = std::exchange(pendingInput_, {});
    for (const auto& e : events) {
        if (e.kind == InputEvent::Kind::Canvas) {
            // Applied in its place in the queue, so pointer events after it are tested against the
            // new layout.
            applyCanvas({e.canvas.x, e.canvas.y});
            continue;
        }
        input_.apply(e);
        // Key events end at input_; there is no control for them to reach.
        if (e.kind != InputEvent::Kind::KeyDown && e.kind != InputEvent::Kind::KeyUp) dispatchPointer(e);
    }
    pendingInput_.swap(events);
    pendingInput_.clear();
}

// Starts waiting behaviours whose objects are active, waking them first if needed. It repeats in
// rounds because a start() may add behaviours or switch on objects the round has already passed.
void Scene::runStarts() {
    // Most frames have nothing to start: no walk then.
    if (!addedSinceStarts_ && nothingToStartAt_ == hierarchyVersion_) return;
    for (int pass = 0; pass < kMaxStartPasses && unstarted_ > 0; ++pass) {
        bool any = false;
        starting_ = true;
        // The cursor is a member so that listUnstarted can move it when an object is inserted
        // ahead of it.
        for (startCursor_ = 0; startCursor_ < unstartedObjects_.size(); ++startCursor_) {
            Object* o = unstartedObjects_[startCursor_];
            if (!o || !hasUnstarted(*o) || !o->activeInHierarchy()) continue;
            for (std::size_t k = 0; k < o->behaviours_.size(); ++k) {
                Behaviour& b = *o->behaviours_[k];
                if (b.started_) continue;
                if (!b.woken_) {
                    b.woken_ = true;
                    b.wake();
                }
                // Marked and counted before the call: if start() destroys its own object, destroy
                // must not subtract this behaviour a second time.
                b.started_ = true;
                --unstarted_;
                any = true;
                b.start();
                // A hole here means that start() destroyed the object, so `o` must not be read
                // again, not even by the loop condition.
                if (!unstartedObjects_[startCursor_]) break;
            }
        }
        starting_ = false;
        std::erase_if(unstartedObjects_, [](Object* o) {
            if (!o) return true;
            if (hasUnstarted(*o)) return false;
            o->listedUnstarted_ = false;
            return true;
        });
        // Nothing started, so whatever waits is on inactive objects. Frames then skip the walk
        // until a behaviour is added or the hierarchy version changes.
        if (!any) {
            nothingToStartAt_ = hierarchyVersion_;
            addedSinceStarts_ = false;
            return;
        }
    }
}

// Runs fixed-length steps for the scaled time that has passed and carries the remainder over. With
// a step of 1/60 s, a frame of 1/30 s runs two steps; a frame shorter than a step may run none.
void Scene::runPhysics() {
    physicsCarry_ += time_.deltaTime;
    float stepLength = time_.fixedDeltaTime > 0 ? time_.fixedDeltaTime : 1.0f / 60.0f;
    int steps = 0;
    // The 0.999 lets a frame that rounding made slightly too short still count as a full step. The
    // carry then drops just below zero and evens out later.
    while (physicsCarry_ >= stepLength * 0.999f && steps < kMaxPhysicsSteps) {
        const std::vector<Object*>& stepped = walk(kPhysicsWalk);
        for (std::size_t i = 0; i < stepped.size(); ++i) {
            Object* o = stepped[i];
            if (!o || !o->activeInHierarchy()) continue;
            for (std::size_t k = 0; k < o->behaviours_.size(); ++k) {
                Behaviour& b = *o->behaviours_[k];
                if (b.started_ && (b.steps_ & Behaviour::kPhysicsStep)) b.physics();
                // physics() destroyed the object, so its behaviours must not be read again.
                if (!stepped[i]) break;
            }
        }
        // The order matters: the world must see the placements set by physics(), and handlers must
        // see the positions after the step.
        syncBodiesToWorld();
        events_.clear();
        physics_->step(stepLength, events_);
        syncWorldToBodies();
        for (const auto& e : events_) deliver(e);
        physicsCarry_ -= stepLength;
        ++steps;
        ++physicsSteps_;
    }
    // A slow frame does not pile up steps for later ones.
    if (steps == kMaxPhysicsSteps) physicsCarry_ = std::min(physicsCarry_, stepLength);
}

void Scene::runFrames() {
    // Objects made by these steps join the list past `n`: their behaviours start next frame.
    const std::vector<Object*>& stepped = walk(kFrameWalk);
    const std::size_t n = stepped.size();
    for (std::size_t i = 0; i < n; ++i) {
        Object* o = stepped[i];
        if (!o || !o->activeInHierarchy()) continue;
        std::uint64_t seen = hierarchyVersion_;
        for (std::size_t k = 0; k < o->behaviours_.size(); ++k) {
            Behaviour& b = *o->behaviours_[k];
            // destroy changes the hierarchy version, so an unchanged version means `o` is still
            // there. Otherwise it is read again from the list, where a destroyed object is null.
            if (b.started_ && (b.steps_ & Behaviour::kFrameStep)) b.frame();
            // A step that switched its object off (or a parent) holds back the object's later steps.
            if (seen == hierarchyVersion_) continue;
            seen = hierarchyVersion_;
            o = stepped[i];
            if (!o || !o->activeInHierarchy()) break;
        }
    }
    // After the frame steps, so trails record where objects ended up in this frame.
    updateTrails();
    Vec2 p = input_.pointer();
    // Turns a pointer measured from the canvas centre with y up into one from the top left with y
    // down: on a 1920 by 1080 canvas, (0, 0) becomes (960, 540).
    debugUi_.beginFrame(debugClick_, {p.x + canvas_.width / 2, canvas_.height / 2 - p.y});
    const std::vector<Object*>& overlays = walk(kOverlayWalk);
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        Object* o = overlays[i];
        if (!o || !o->activeInHierarchy()) continue;
        for (auto& b : o->behaviours_)
            if (b->started_ && (b->steps_ & Behaviour::kOverlayStep)) b->debugOverlay(debugUi_);
    }
}

void Scene::updateTrails() {
    for (Object* o : walk(kPartsWalk)) {
        if (!o->activeInHierarchy()) continue;
        if (Trail* t = o->trail()) {
            // While attached to a parent, a trail gains its newest point at the front and is cut
            // to maxPoints at the back. Once detached, it loses one point per frame until it is
            // empty.
            if (o->parentObject_) {
                t->points.push_front(o->position().xy());
                while (static_cast<int>(t->points.size()) > t->maxPoints) t->points.pop_back();
            } else if (!t->points.empty()) {
                t->points.pop_back();
            }
        }
        if (Animator* a = o->animator()) {
            bool on = false;
            // The phase advances while at least one bool is set and otherwise keeps its value. It
            // uses scaled time, so a time scale of 0 freezes it.
            for (const auto& [name, v] : a->bools) on = on || v;
            if (on) a->phase += time_.deltaTime;
        }
    }
}

// Also discards the times gathered so far, whether timing is switched on or off.
void Scene::setTimed(bool on) {
    phasesTimed_ = on;
    phases_ = {};
    physics_->setTimed(on);
}

// Runs one frame of dt real seconds. Steps and physics use the time scaled by timeScale; the
// unscaled fields keep running when that is 0. Phases are timed only on request, and Draw is not
// among those recorded here.
void Scene::frame(float dt) {
    // One clock reading between two phases: each phase lasts from the reading before it to its own.
    Clock::time_point lap;
    if (phasesTimed_) lap = Clock::now();
    auto phaseEnds = [&](Phase p) {
        if (!phasesTimed_) return;
        const auto now = Clock::now();
        recordPhase(p, std::chrono::duration<double, std::micro>(now - lap).count());
        lap = now;
    };
    time_.unscaledDeltaTime = dt;
    time_.deltaTime = dt * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += dt;
    log_.setFrame(time_.frame);
    requests_.setFrame(time_.frame);

    applyInput();
    phaseEnds(Phase::Input);
    runStarts();
    phaseEnds(Phase::Start);
    runPhysics();
    phaseEnds(Phase::Physics);
    runFrames();
    phaseEnds(Phase::Frame);
    // Removals wait until the frame steps are over. Answers come next and the commit last, so
    // store writes made by either belong to this frame's commit.
    flushRemovals();
    answers_.deliver();
    phaseEnds(Phase::Removal);
    store_->commit();
    phaseEnds(Phase::Commit);

    // Raised at the end, so the log, the requests and the steps of one frame share the same
    // number.
    ++time_.frame;
}

}  // namespace salvo
