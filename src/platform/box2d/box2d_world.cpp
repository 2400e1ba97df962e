#include "platform/box2d/box2d_world.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/box2d/box2d_physics.h"

namespace salvo {

namespace {

constexpr int32 kVelocityIterations = 8;
constexpr int32 kPositionIterations = 3;
/// Box2D drops restitution below this approach speed (1 unit/s by default); slow balls must still bounce.
constexpr float kRestitutionThreshold = 0.01f;
/// A body frozen on both axes is made this much heavier, so that balls bounce off it as off a wall.
constexpr float kHeldMassFactor = 1.0e6f;
/// Shapes never shrink below this, so a scale of 0 still gives Box2D a valid shape.
constexpr float kMinSize = 0.001f;

std::uint64_t pairKey(BodyId a, BodyId b) {
    if (a > b) std::swap(a, b);
    return (std::uint64_t{a} << 32) | b;
}
BodyId firstOf(std::uint64_t key) { return static_cast<BodyId>(key >> 32); }
BodyId secondOf(std::uint64_t key) { return static_cast<BodyId>(key & 0xffffffffu); }

bool contains(const std::vector<std::uint64_t>& sorted, std::uint64_t key) {
    return std::binary_search(sorted.begin(), sorted.end(), key);
}
void sortUnique(std::vector<std::uint64_t>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
float nonNegative(float v) { return std::max(0.0f, finiteOr(v, 0.0f)); }
b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 toVec(b2Vec2 v) { return {v.x, v.y}; }

b2BodyType toB2(BodyType type) {
    switch (type) {
        case BodyType::Static: return b2_staticBody;
        case BodyType::Kinematic: return b2_kinematicBody;
        case BodyType::Dynamic: return b2_dynamicBody;
    }
    return b2_staticBody;
}

/// A broad-phase query that hands every fixture found to `F`; lives on the stack, allocates nothing.
template <class F>
class Query final : public b2QueryCallback {
public:
    explicit Query(F f) : f_(std::move(f)) {}
    bool ReportFixture(b2Fixture* fixture) override {
        f_(fixture);
        return true;
    }

private:
    F f_;
};

}  // namespace

std::unique_ptr<PhysicsWorld> makeBox2dWorld() { return std::make_unique<Box2dWorld>(); }

Box2dWorld::Box2dWorld() : world_(std::make_unique<b2World>(b2Vec2(0.0f, -9.81f))) {
    // A sleeping body would miss new overlaps and Box2D wakes nothing for sensors we test ourselves.
    world_->SetAllowSleeping(false);
    world_->SetContactListener(&listener_);
    bodies_.reserve(256);
    begun_.reserve(256);
    emitted_.reserve(256);
    touching_.reserve(256);
    touchingNow_.reserve(256);
    overlapping_.reserve(256);
    overlappingNow_.reserve(256);
    candidates_.reserve(256);
}

Box2dWorld::~Box2dWorld() {
    world_->SetContactListener(nullptr);
    world_.reset();
}

Box2dWorld::Body& Box2dWorld::recordOf(b2Body* body) { return *reinterpret_cast<Body*>(body->GetUserData().pointer); }

Box2dWorld::Body* Box2dWorld::find(BodyId id) const {
    auto it = bodies_.find(id);
    return it == bodies_.end() ? nullptr : it->second.get();
}

BodyId Box2dWorld::create(const BodyDesc& desc, Vec2 position, float angleDeg, Vec2 scale) {
    auto rec = std::make_unique<Body>();
    rec->id = nextId_++;
    ++changes_;
    rec->desc = desc;
    rec->scale = finite(scale) ? scale : Vec2{1, 1};
    rec->hasSensor = std::any_of(desc.shapes.begin(), desc.shapes.end(), [](const ShapeDesc& s) { return s.sensor; });

    b2BodyDef def;
    def.type = toB2(desc.type);
    def.position = finite(position) ? toB2(position) : b2Vec2(0.0f, 0.0f);
    def.angle = radians(finiteOr(angleDeg, 0.0f));
    def.linearDamping = nonNegative(desc.linearDamping);
    def.gravityScale = finiteOr(desc.gravityScale, 1.0f);
    def.bullet = desc.bullet;
    def.fixedRotation = rec->constraints.freezeRotation;
    def.userData.pointer = reinterpret_cast<uintptr_t>(rec.get());
    rec->body = world_->CreateBody(&def);
    rec->anchor = def.position;
    buildFixtures(*rec);
    applyMotionLimits(*rec);

    BodyId id = rec->id;
    if (rec->hasSensor) sensorBodies_.push_back(rec.get());
    bodies_.emplace(id, std::move(rec));
    return id;
}

void Box2dWorld::buildFixtures(Body& rec) {
    b2Body* body = rec.body;
    // Destroying a touching fixture calls EndContact at once; the pair sets are kept, so a pair that
    // still touches after the rebuild does not begin again.
    while (b2Fixture* f = body->GetFixtureList()) body->DestroyFixture(f);
    rec.retest = true;

    const float sx = std::fabs(rec.scale.x), sy = std::fabs(rec.scale.y);
    rec.narrowest = rec.desc.shapes.empty() ? 0.0f : std::numeric_limits<float>::max();
    for (const ShapeDesc& s : rec.desc.shapes) {
        b2FixtureDef fd;
        fd.isSensor = s.sensor;
        fd.friction = nonNegative(s.friction);
        fd.restitution = nonNegative(s.restitution);
        fd.restitutionThreshold = kRestitutionThreshold;
        fd.density = nonNegative(s.density);
        fd.filter.groupIndex = static_cast<int16_t>(std::clamp(s.group, -32768, 32767));
        const b2Vec2 offset(finiteOr(s.offset.x, 0.0f) * rec.scale.x, finiteOr(s.offset.y, 0.0f) * rec.scale.y);

        b2CircleShape circle;
        b2PolygonShape box;
        if (s.kind == ShapeDesc::Kind::Circle) {
            circle.m_p = offset;
            circle.m_radius = std::max(kMinSize, nonNegative(s.radius) * std::max(sx, sy));
            fd.shape = &circle;
            rec.narrowest = std::min(rec.narrowest, 2.0f * circle.m_radius);
        } else {
            float hx = std::max(kMinSize, nonNegative(s.halfExtents.x) * sx);
            float hy = std::max(kMinSize, nonNegative(s.halfExtents.y) * sy);
            box.SetAsBox(hx, hy, offset, 0.0f);
            fd.shape = &box;
            rec.narrowest = std::min(rec.narrowest, 2.0f * std::min(hx, hy));
        }
        body->CreateFixture(&fd);
    }
}

void Box2dWorld::applyMotionLimits(Body& rec) {
    b2Body* body = rec.body;
    const Constraints& c = rec.constraints;
    body->SetFixedRotation(c.freezeRotation);
    if (body->GetType() != b2_dynamicBody) return;

    // Box2D 2.4 has no axis locks. Frozen axes are held by holdFrozenAxes around each step; a body
    // frozen on both axes also loses gravity and gets a huge mass so it neither falls nor gets shoved
    // (it stays dynamic, so it still touches static pieces).
    const bool held = c.freezeX && c.freezeY;
    body->SetGravityScale(held ? 0.0f : finiteOr(rec.desc.gravityScale, 1.0f));
    body->ResetMassData();
    if (held) {
        b2MassData mass;
        body->GetMassData(&mass);
        mass.mass *= kHeldMassFactor;
        mass.I *= kHeldMassFactor;
        body->SetMassData(&mass);
    }
}

void Box2dWorld::holdAxes(Body& rec, bool restorePosition) {
    const Constraints& c = rec.constraints;
    b2Body* body = rec.body;
    b2Vec2 v = body->GetLinearVelocity();
    if (c.freezeX) v.x = 0.0f;
    if (c.freezeY) v.y = 0.0f;
    body->SetLinearVelocity(v);
    if (!restorePosition) return;
    const b2Vec2 p = body->GetPosition();
    b2Vec2 held = p;
    if (c.freezeX) held.x = rec.anchor.x;
    if (c.freezeY) held.y = rec.anchor.y;
    if (held != p) body->SetTransform(held, body->GetAngle());
}

void Box2dWorld::forgetPairs(BodyId id) {
    auto involves = [id](std::uint64_t key) { return firstOf(key) == id || secondOf(key) == id; };
    std::erase_if(touching_, involves);
    std::erase_if(overlapping_, involves);
}

void Box2dWorld::destroy(BodyId id) {
    Body* rec = find(id);
    if (!rec) return;
    ++changes_;
    forgetPairs(id);
    std::erase(sensorBodies_, rec);
    world_->DestroyBody(rec->body);  // calls EndContact at once; nothing to do there
    bodies_.erase(id);
}

void Box2dWorld::setEnabled(BodyId id, bool enabled) {
    Body* rec = find(id);
    if (!rec || rec->enabled == enabled) return;
    rec->enabled = enabled;
    rec->retest = true;
    ++changes_;
    rec->body->SetEnabled(enabled);
    // Switched off, its pairs end now; switched on, whatever it lies on begins at the next step.
    forgetPairs(id);
}

void Box2dWorld::setScale(BodyId id, Vec2 scale) {
    Body* rec = find(id);
    if (!rec || !finite(scale) || rec->scale == scale) return;
    rec->scale = scale;
    ++changes_;
    buildFixtures(*rec);
    applyMotionLimits(*rec);
}

void Box2dWorld::setTransform(BodyId id, Vec2 position, float angleDeg) {
    Body* rec = find(id);
    if (!rec || !finite(position) || !std::isfinite(angleDeg)) return;
    rec->body->SetTransform(toB2(position), radians(angleDeg));
    rec->anchor = toB2(position);
    ++changes_;
}

Vec2 Box2dWorld::position(BodyId id) const {
    Body* rec = find(id);
    return rec ? toVec(rec->body->GetPosition()) : Vec2{};
}

float Box2dWorld::angle(BodyId id) const {
    Body* rec = find(id);
    return rec ? rec->body->GetAngle() * kRadToDeg : 0.0f;
}

Vec2 Box2dWorld::velocity(BodyId id) const {
    Body* rec = find(id);
    return rec ? toVec(rec->body->GetLinearVelocity()) : Vec2{};
}

void Box2dWorld::setVelocity(BodyId id, Vec2 v) {
    Body* rec = find(id);
    if (!rec || !finite(v)) return;
    if (rec->constraints.freezeX) v.x = 0.0f;
    if (rec->constraints.freezeY) v.y = 0.0f;
    rec->body->SetLinearVelocity(toB2(v));
}

void Box2dWorld::setConstraints(BodyId id, Constraints c) {
    Body* rec = find(id);
    if (!rec) return;
    rec->constraints = c;
    rec->anchor = rec->body->GetPosition();
    applyMotionLimits(*rec);
    holdFrozenAxes(*rec, false);
}

void Box2dWorld::setGravity(Vec2 g) {
    if (finite(g)) world_->SetGravity(toB2(g));
}

Vec2 Box2dWorld::gravity() const { return toVec(world_->GetGravity()); }

std::size_t Box2dWorld::bodyCount() const { return bodies_.size(); }

void Box2dWorld::Listener::BeginContact(b2Contact* contact) {
    if (!world_.stepping_) return;
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    if (a->IsSensor() || b->IsSensor()) return;  // overlaps are found by collectOverlaps
    world_.begun_.push_back(pairKey(recordOf(a->GetBody()).id, recordOf(b->GetBody()).id));
}

void Box2dWorld::Listener::PreSolve(b2Contact* contact, const b2Manifold*) {
    if (!world_.stepping_) return;
    // Box2D calls this wherever it updates a touching contact: at the step's start and, for the
    // time-of-impact solver, with the bodies moved to the moment of impact. Those moments are where a
    // fast ball turned, so its sweep against sensors follows them.
    for (b2Body* body : {contact->GetFixtureA()->GetBody(), contact->GetFixtureB()->GetBody()}) {
        if (body->GetType() == b2_staticBody) continue;
        Body& rec = recordOf(body);
        const b2Vec2 p = body->GetPosition();
        if (rec.stopCount == 0 || p == rec.stops[rec.stopCount - 1]) continue;
        if (rec.stopCount < kMaxStops) ++rec.stopCount;
        rec.stops[rec.stopCount - 1] = p;
    }
}

void Box2dWorld::step(float dt, std::vector<PhysicsEvent>& events) {
    if (!std::isfinite(dt) || dt <= 0.0f) return;
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
        const b2BodyType type = body->GetType();
        if (type == b2_staticBody) continue;
        Body& rec = recordOf(body);
        holdFrozenAxes(rec, false);
        rec.stops[0] = body->GetPosition();
        rec.stopCount = 1;
        // A piece at rest seeds no island of its own (Box2D times each one); a ball touching it still
        // takes it in, and overlaps are found by our own tests whatever a body's sleep state.
        if (type == b2_kinematicBody && body->GetLinearVelocity() == b2Vec2_zero && body->GetAngularVelocity() == 0.0f)
            body->SetAwake(false);
    }
    begun_.clear();
    stepping_ = true;
    // One clock pair: Box2D's own profile timers read the clock a dozen times a step, and are off.
    if (timed_) {
        const auto began = std::chrono::steady_clock::now();
        world_->Step(dt, kVelocityIterations, kPositionIterations);
        engineStep_ = std::chrono::steady_clock::now() - began;
    } else {
        world_->Step(dt, kVelocityIterations, kPositionIterations);
    }
    stepping_ = false;

    collectContacts(events);
    bool stirred = false;  // Box2D moves whatever is awake
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() != b2_staticBody) {
            holdFrozenAxes(recordOf(body), true);
            stirred = stirred || body->IsAwake();
        }
    if (stirred) ++changes_;
    collectOverlaps(events);
}

void Box2dWorld::collectContacts(std::vector<PhysicsEvent>& events) {
    touchingNow_.clear();
    for (b2Contact* c = world_->GetContactList(); c; c = c->GetNext()) {
        b2Fixture* a = c->GetFixtureA();
        b2Fixture* b = c->GetFixtureB();
        if (!c->IsTouching() || a->IsSensor() || b->IsSensor()) continue;
        touchingNow_.push_back(pairKey(recordOf(a->GetBody()).id, recordOf(b->GetBody()).id));
    }
    sortUnique(touchingNow_);

    // A begin counts once per pair of bodies, and not at all for a pair that already touched at the
    // end of the last step (several fixtures, or fixtures rebuilt by setScale).
    emitted_.clear();
    for (std::uint64_t key : begun_) {
        if (contains(touching_, key) || std::find(emitted_.begin(), emitted_.end(), key) != emitted_.end()) continue;
        emitted_.push_back(key);
        events.push_back({PhysicsEvent::Kind::Contact, firstOf(key), secondOf(key)});
    }
    touching_.swap(touchingNow_);
}

void Box2dWorld::collectOverlaps(std::vector<PhysicsEvent>& events) {
    overlappingNow_.clear();
    candidates_.clear();

    // Whatever lies on an enabled sensor now, whatever the two bodies' types. The test depends on
    // the two shapes and where they stand alone: a pair of which neither body moved keeps its answer,
    // and only pairs with a moved body are tested again.
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
        Body& rec = recordOf(body);
        const b2Transform& xf = body->GetTransform();
        rec.moved = rec.retest || xf.p != rec.tested.p || xf.q.s != rec.tested.q.s || xf.q.c != rec.tested.q.c;
        rec.retest = false;
        rec.tested = xf;
    }
    // The sensors at rest, shape by shape, for the moved bodies to be tested against.
    restingSensors_.clear();
    for (Body* sensor : sensorBodies_) {
        if (sensor->moved || !sensor->enabled) continue;
        for (b2Fixture* f = sensor->body->GetFixtureList(); f; f = f->GetNext())
            if (f->IsSensor()) restingSensors_.push_back({f->GetAABB(0), f, sensor});
    }
    for (std::uint64_t key : overlapping_) {
        const Body* a = find(firstOf(key));
        const Body* b = find(secondOf(key));
        if (a && b && !a->moved && !b->moved) overlappingNow_.push_back(key);
    }
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
        Body& rec = recordOf(body);
        if (!rec.moved || !rec.enabled) continue;
        if (rec.hasSensor) testSensor(rec);
        testAgainstSensors(rec);
    }
    sortUnique(overlappingNow_);
    for (std::uint64_t key : overlappingNow_)
        if (!contains(overlapping_, key)) candidates_.push_back({1.0f, key});

    // What moving bodies passed through during the step, also when they are out again.
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() != b2_staticBody && body->IsEnabled()) sweep(recordOf(body));

    // One begin per pair, at its earliest moment; then in order of that moment, ties by body ids.
    auto byKeyThenTime = [](const Candidate& a, const Candidate& b) {
        return a.key != b.key ? a.key < b.key : a.time < b.time;
    };
    std::sort(candidates_.begin(), candidates_.end(), byKeyThenTime);
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end(),
                                  [](const Candidate& a, const Candidate& b) { return a.key == b.key; }),
                      candidates_.end());
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
        return a.time != b.time ? a.time < b.time : a.key < b.key;
    });
    for (const Candidate& c : candidates_)
        events.push_back({PhysicsEvent::Kind::Overlap, firstOf(c.key), secondOf(c.key)});
    overlapping_.swap(overlappingNow_);
}

void Box2dWorld::testSensor(Body& sensor) {
    b2Body* body = sensor.body;
    const b2Transform& xf = body->GetTransform();
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (!f->IsSensor()) continue;
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, xf, 0);
        Query query([&](b2Fixture* other) {
            b2Body* otherBody = other->GetBody();
            if (otherBody == body) return;
            if (b2TestOverlap(f->GetShape(), 0, other->GetShape(), 0, xf, otherBody->GetTransform()))
                overlappingNow_.push_back(pairKey(sensor.id, recordOf(otherBody).id));
        });
        world_->QueryAABB(&query, box);
    }
}

void Box2dWorld::testAgainstSensors(Body& moved) {
    // Moved sensors have been tested against the whole tree already.
    b2Body* body = moved.body;
    for (b2Fixture* other = body->GetFixtureList(); other; other = other->GetNext()) {
        const b2AABB& box = other->GetAABB(0);
        for (const RestingSensor& s : restingSensors_)
            if (b2TestOverlap(s.box, box) && b2TestOverlap(s.fixture->GetShape(), 0, other->GetShape(), 0,
                                                           s.owner->body->GetTransform(), body->GetTransform()))
                overlappingNow_.push_back(pairKey(s.owner->id, moved.id));
    }
}

void Box2dWorld::sweep(Body& rec) {
    b2Body* body = rec.body;
    const b2Vec2 end = body->GetPosition();
    if (rec.stopCount == 0) return;
    if (end != rec.stops[rec.stopCount - 1]) {
        if (rec.stopCount < kMaxStops) ++rec.stopCount;
        rec.stops[rec.stopCount - 1] = end;
    }
    if (rec.stopCount < 2) return;
    float length = 0.0f;
    for (int i = 1; i < rec.stopCount; ++i) length += (rec.stops[i] - rec.stops[i - 1]).Length();
    // Along a straight move shorter than its narrowest shape, a body cannot enter and leave a sensor
    // within the step; the test at the step's end sees it.
    if (length <= 0.0f || (rec.stopCount == 2 && length < rec.narrowest)) return;

    const b2Rot rot(body->GetAngle());
    float travelled = 0.0f;
    for (int i = 1; i < rec.stopCount; ++i) {
        const b2Vec2 p0 = rec.stops[i - 1];
        const b2Vec2 d = rec.stops[i] - p0;
        const float segment = d.Length();
        if (segment <= 0.0f) continue;
        const float t0 = travelled / length;
        travelled += segment;
        const float t1 = travelled / length;
        const b2Transform x0(p0, rot), x1(rec.stops[i], rot);

        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            b2AABB a0, a1, box;
            f->GetShape()->ComputeAABB(&a0, x0, 0);
            f->GetShape()->ComputeAABB(&a1, x1, 0);
            box.Combine(a0, a1);
            auto test = [&](b2Fixture* other) {
                b2Body* otherBody = other->GetBody();
                if (otherBody == body || (!f->IsSensor() && !other->IsSensor())) return;
                const std::uint64_t key = pairKey(rec.id, recordOf(otherBody).id);
                if (contains(overlapping_, key)) return;  // overlapping since before the step

                b2ShapeCastInput in;
                in.proxyA.Set(other->GetShape(), 0);
                in.proxyB.Set(f->GetShape(), 0);
                in.transformA = otherBody->GetTransform();
                in.transformB = x0;
                in.translationB = d;
                // The cast stops once the shapes are b2_linearSlop deep into each other, where
                // b2TestOverlap agrees; a ball that ends its step just short of a sensor begins nothing.
                b2ShapeCastOutput out;
                if (b2ShapeCast(&out, &in)) candidates_.push_back({t0 + (t1 - t0) * out.lambda, key});
            };
            if (f->IsSensor()) {
                Query query(test);
                world_->QueryAABB(&query, box);
                continue;
            }
            // A solid shape can only begin overlapping a sensor: the dozen sensor bodies are tested
            // by the same boxes the tree holds for them, instead of wading through every ball and
            // block in the tree. The candidates are sorted afterwards, so the order found is moot.
            for (Body* sensor : sensorBodies_) {
                if (!sensor->body->IsEnabled()) continue;  // a disabled body has no place in the tree
                for (b2Fixture* other = sensor->body->GetFixtureList(); other; other = other->GetNext())
                    if (other->IsSensor() && b2TestOverlap(other->GetAABB(0), box)) test(other);
            }
        }
    }
}

std::optional<PhysicsRayHit> Box2dWorld::rayCast(Vec2 from, Vec2 to) const {
    if (!finite(from) || !finite(to) || from == to) return std::nullopt;
    struct Ray final : b2RayCastCallback {
        std::optional<PhysicsRayHit> hit;
        float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
            if (f->IsSensor()) return -1.0f;  // not there: go on
            hit = PhysicsRayHit{recordOf(f->GetBody()).id, toVec(point), toVec(normal), fraction};
            return fraction;  // clip the ray here; nearer shapes may still report
        }
    } ray;
    world_->RayCast(&ray, toB2(from), toB2(to));
    return ray.hit;
}

std::optional<PhysicsWorld::PathHit> Box2dWorld::castPath(std::span<const Vec2> points) const {
    // Most of a path crosses open air: one tree query per stretch of segments finds the solid
    // shapes anywhere near it, and only those are cast against, with the very tests and in the very
    // order b2World::RayCast uses (the tree's leaf order, its box and separating-axis culling, the
    // ray clipped at each hit), so every segment gets the answer rayCast gives it.
    constexpr std::size_t kStretch = 32;
    for (std::size_t first = 0; first + 1 < points.size(); first += kStretch) {
        const std::size_t last = std::min(points.size() - 1, first + kStretch);
        b2AABB box{{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
                   {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()}};
        for (std::size_t i = first; i <= last; ++i)
            if (finite(points[i])) {
                box.lowerBound = b2Min(box.lowerBound, toB2(points[i]));
                box.upperBound = b2Max(box.upperBound, toB2(points[i]));
            }
        if (!box.IsValid()) continue;
        pathFixtures_.clear();
        Query query([this](b2Fixture* f) {
            if (!f->IsSensor()) pathFixtures_.push_back(f);
        });
        world_->QueryAABB(&query, box);
        if (pathFixtures_.empty()) continue;

        for (std::size_t i = first; i < last; ++i) {
            const Vec2 from = points[i], to = points[i + 1];
            if (!finite(from) || !finite(to) || from == to) continue;
            b2RayCastInput input;
            input.p1 = toB2(from);
            input.p2 = toB2(to);
            input.maxFraction = 1.0f;
            b2Vec2 r = input.p2 - input.p1;
            r.Normalize();
            const b2Vec2 v = b2Cross(1.0f, r), absV = b2Abs(v);
            auto clipped = [&input](float fraction) {
                const b2Vec2 t = input.p1 + fraction * (input.p2 - input.p1);
                return b2AABB{b2Min(input.p1, t), b2Max(input.p1, t)};
            };
            b2AABB segment = clipped(1.0f);
            std::optional<PhysicsRayHit> hit;
            for (b2Fixture* f : pathFixtures_) {
                const b2AABB& fat = f->GetAABB(0);
                if (!b2TestOverlap(fat, segment)) continue;
                if (b2Abs(b2Dot(v, input.p1 - fat.GetCenter())) - b2Dot(absV, fat.GetExtents()) > 0.0f) continue;
                b2RayCastOutput out;
                if (!f->RayCast(&out, input, 0)) continue;
                const float fraction = out.fraction;
                const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
                hit = PhysicsRayHit{recordOf(f->GetBody()).id, toVec(point), toVec(out.normal), fraction};
                if (fraction == 0.0f) break;  // the tree ends a cast clipped to nothing
                input.maxFraction = fraction;
                segment = clipped(fraction);
            }
            if (hit) return PathHit{i, *hit};
        }
    }
    return std::nullopt;
}

double Box2dWorld::engineStepMicros() const { return std::chrono::duration<double, std::micro>(engineStep_).count(); }

}  // namespace salvo
