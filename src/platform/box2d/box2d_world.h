#pragma once
// PhysicsWorld on Box2D 2.4. Private to the backend: only makeBox2dWorld() is public.
//
// Box2D reports solid contacts itself (BeginContact, kept per pair of bodies). Overlaps with sensors
// are found here instead, after each step, because Box2D 2.4 makes no contact unless one body is
// dynamic and its time-of-impact solver skips sensors: every enabled sensor is tested against the
// shapes in its box, and every moving body's path through the step is swept against sensors.
//
// Limits inherited from Box2D: a body moves at most b2_maxTranslation (2 units) per step, so at the
// default step of 1/60 s speeds above 120 units/s are cut down to it.
#ifndef SALVO_BACKEND_BOX2D
#error "platform/box2d/ is a backend: only what links salvo_box2d (hosts, tests) includes it"
#endif
#include <box2d/box2d.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/physics.h"

namespace salvo {

class Box2dWorld final : public PhysicsWorld {
public:
    Box2dWorld();
    ~Box2dWorld() override;
    Box2dWorld(const Box2dWorld&) = delete;
    Box2dWorld& operator=(const Box2dWorld&) = delete;

    BodyId create(const BodyDesc& desc, Vec2 position, float angleDeg, Vec2 scale) override;
    void destroy(BodyId body) override;
    void setEnabled(BodyId body, bool enabled) override;
    void setScale(BodyId body, Vec2 scale) override;
    void setTransform(BodyId body, Vec2 position, float angleDeg) override;
    Vec2 position(BodyId body) const override;
    float angle(BodyId body) const override;
    Vec2 velocity(BodyId body) const override;
    void setVelocity(BodyId body, Vec2 v) override;
    void setConstraints(BodyId body, Constraints c) override;
    void setGravity(Vec2 g) override;
    Vec2 gravity() const override;
    void step(float dt, std::vector<PhysicsEvent>& events) override;
    std::optional<PhysicsRayHit> rayCast(Vec2 from, Vec2 to) const override;
    std::optional<PathHit> castPath(std::span<const Vec2> points) const override;
    double engineStepMicros() const override;
    void setTimed(bool on) override {
        timed_ = on;
        engineStep_ = {};
    }
    std::uint64_t changes() const override { return changes_; }
    std::size_t bodyCount() const override;

private:
    /// Where a moving body was during one step: its start, each time-of-impact stop, its end.
    static constexpr int kMaxStops = 8;

    struct Body {
        BodyId id = 0;
        b2Body* body = nullptr;
        BodyDesc desc;
        Vec2 scale{1, 1};
        Constraints constraints{};
        bool enabled = true;
        bool hasSensor = false;
        float narrowest = 0;  ///< smallest width of its shapes: a shorter straight move cannot skip a sensor
        b2Vec2 anchor{};      ///< held coordinates on frozen axes
        std::array<b2Vec2, kMaxStops> stops{};
        int stopCount = 0;
        // Where the last overlap test saw the body; a body that has not moved since, nor changed its
        // shapes or been switched on, keeps its overlaps with sensors that have not moved either.
        b2Transform tested{};
        bool retest = true;
        bool moved = true;
    };

    /// Records, during the step only, solid begins and the places where time of impact stopped a body.
    class Listener final : public b2ContactListener {
    public:
        explicit Listener(Box2dWorld& world) : world_(world) {}
        void BeginContact(b2Contact* contact) override;
        void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    private:
        Box2dWorld& world_;
    };

    using PairKey = std::uint64_t;  ///< two body ids, smaller first
    struct Candidate {
        float time;  ///< fraction of the step at which the overlap began
        PairKey key;
    };

    static Body& recordOf(b2Body* body);
    Body* find(BodyId id) const;
    void buildFixtures(Body& rec);
    void applyMotionLimits(Body& rec);
    /// Most bodies have no frozen axis: the test is made where the step walks them.
    void holdFrozenAxes(Body& rec, bool restorePosition) {
        if (rec.constraints.freezeX || rec.constraints.freezeY) holdAxes(rec, restorePosition);
    }
    void holdAxes(Body& rec, bool restorePosition);
    void forgetPairs(BodyId id);
    void collectContacts(std::vector<PhysicsEvent>& events);
    void collectOverlaps(std::vector<PhysicsEvent>& events);
    void sweep(Body& rec);
    void testSensor(Body& sensor);
    void testAgainstSensors(Body& moved);

    Listener listener_{*this};
    std::unique_ptr<b2World> world_;
    std::unordered_map<BodyId, std::unique_ptr<Body>> bodies_;
    std::vector<Body*> sensorBodies_;  ///< bodies with at least one sensor, in creation order
    BodyId nextId_ = 1;
    std::uint64_t changes_ = 1;
    bool stepping_ = false;
    std::chrono::steady_clock::duration engineStep_{};
    bool timed_ = true;

    // Pair bookkeeping, reused every step: flat sorted vectors of keys.
    std::vector<PairKey> begun_;  ///< solid begins reported by Box2D in this step, in order
    std::vector<PairKey> emitted_;
    std::vector<PairKey> touching_, touchingNow_;
    std::vector<PairKey> overlapping_, overlappingNow_;
    std::vector<Candidate> candidates_;
    struct RestingSensor {
        b2AABB box;
        b2Fixture* fixture;
        Body* owner;
    };
    std::vector<RestingSensor> restingSensors_;
    mutable std::vector<b2Fixture*> pathFixtures_;  ///< solid fixtures near a stretch of a cast path
};

}  // namespace salvo
