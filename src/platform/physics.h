#pragma once
// The 2D physics the runtime drives. One backend: box2d/ (Box2D 2.4), made by makeBox2dWorld() in
// platform/box2d/box2d_physics.h.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/math.h"

namespace salvo {

using BodyId = std::uint32_t;  ///< 0 is no body
enum class BodyType { Static, Kinematic, Dynamic };

struct ShapeDesc {
    enum class Kind { Circle, Box } kind = Kind::Box;
    Vec2 offset{};                 ///< centre, in the body's unscaled local units
    float radius = 0.5f;           ///< circle, unscaled
    Vec2 halfExtents{0.5f, 0.5f};  ///< box, unscaled
    bool sensor = false;
    float friction = 0.0f;
    float restitution = 0.0f;
    float density = 1.0f;
    /// Shapes that share a negative group never touch each other (a volley's balls pass through one
    /// another); 0 collides with everything.
    int group = 0;
};

struct BodyDesc {
    BodyType type = BodyType::Static;
    std::vector<ShapeDesc> shapes;
    float gravityScale = 1.0f;
    float linearDamping = 0.0f;
    bool bullet = false;  ///< continuous collision against solid shapes and sensors
};

struct Constraints {
    bool freezeX = false, freezeY = false, freezeRotation = true;
    friend bool operator==(Constraints, Constraints) = default;
};

/// A begin of touching (two solid shapes) or of overlapping (a shape and a sensor), per pair of bodies.
struct PhysicsEvent {
    enum class Kind { Contact, Overlap } kind;
    BodyId a, b;
};

struct PhysicsRayHit {
    BodyId body;
    Vec2 point;
    Vec2 normal;
    float fraction;
};

/// A physics world. Nothing is created, destroyed or moved from inside the backend's callbacks:
/// events of a step are collected and returned after it.
class PhysicsWorld {
public:
    virtual ~PhysicsWorld() = default;

    /// `scale` multiplies every shape's size and offset (the object's scale).
    virtual BodyId create(const BodyDesc& desc, Vec2 position, float angleDeg, Vec2 scale) = 0;
    virtual void destroy(BodyId body) = 0;
    /// Switches all of a body's shapes off (no contacts, no overlaps) and on again.
    virtual void setEnabled(BodyId body, bool enabled) = 0;
    /// Rebuilds the shapes at a new scale; pairs already touching stay touching (no new begin event).
    virtual void setScale(BodyId body, Vec2 scale) = 0;
    /// Teleports a body (pieces moved by setting their position, frozen balls).
    virtual void setTransform(BodyId body, Vec2 position, float angleDeg) = 0;
    virtual Vec2 position(BodyId body) const = 0;
    virtual float angle(BodyId body) const = 0;  ///< degrees
    virtual Vec2 velocity(BodyId body) const = 0;
    virtual void setVelocity(BodyId body, Vec2 v) = 0;
    virtual void setConstraints(BodyId body, Constraints c) = 0;
    virtual void setGravity(Vec2 g) = 0;
    virtual Vec2 gravity() const = 0;

    /// Advances the world by `dt` and appends the begin events of this step, in a fixed order
    /// (contacts first, then overlaps; each in order of discovery, ties by body ids).
    /// Overlaps are found whatever the two bodies' types, also for sleeping bodies and for fast
    /// bullets crossing a sensor within one step; a shape switched on over another begins then.
    virtual void step(float dt, std::vector<PhysicsEvent>& events) = 0;

    /// First solid (non-sensor, enabled) shape on the segment from `from` to `to`.
    virtual std::optional<PhysicsRayHit> rayCast(Vec2 from, Vec2 to) const = 0;

    /// The first segment of the polyline `points` that meets a solid shape, and where: the same
    /// answer as rayCast on each segment in turn. `segment` i runs from points[i] to points[i + 1].
    struct PathHit {
        std::size_t segment;
        PhysicsRayHit hit;
    };
    virtual std::optional<PathHit> castPath(std::span<const Vec2> points) const {
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            if (auto h = rayCast(points[i], points[i + 1])) return PathHit{i, *h};
        return std::nullopt;
    }

    /// A count that grows whenever a cast could meet something else than before: a body made,
    /// removed, switched, rescaled or moved, by a call or by a step. 0 for a world that does not
    /// count, whose casts can never be taken as unchanged.
    virtual std::uint64_t changes() const { return 0; }

    /// Microseconds the engine's own step took inside the last step() (0 when it does not say, or
    /// while untimed).
    virtual double engineStepMicros() const { return 0; }
    /// Whether step() reads the clock for engineStepMicros().
    virtual void setTimed(bool on) {}

    virtual std::size_t bodyCount() const = 0;
};

}  // namespace salvo
