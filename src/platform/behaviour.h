#pragma once
// A behaviour: game code attached to one object, called by the runtime at its steps.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"

namespace salvo {

class Object;
class Scene;
class DebugUi;
struct Template;

/// Lists a behaviour's public fields for the dump, under the game's names.
class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual void field(std::string_view name, int v) = 0;
    virtual void field(std::string_view name, float v) = 0;
    virtual void field(std::string_view name, bool v) = 0;
    virtual void field(std::string_view name, const std::string& v) = 0;
    virtual void field(std::string_view name, const ObjectRef& v) = 0;
    virtual void field(std::string_view name, const Template* v) = 0;
    virtual void field(std::string_view name, Vec2 v) = 0;
    virtual void field(std::string_view name, Vec3 v) = 0;
    virtual void field(std::string_view name, const std::vector<int>& v) = 0;
    virtual void field(std::string_view name, const std::vector<ObjectRef>& v) = 0;
    virtual void field(std::string_view name, const std::vector<const Template*>& v) = 0;
    void field(std::string_view name, double v) { field(name, static_cast<float>(v)); }
    void field(std::string_view name, const char* v) { field(name, std::string(v)); }
};

class Behaviour {
public:
    virtual ~Behaviour() = default;
    /// The class name the game uses ("HP", "create"): the dump's key and get<T>()'s partner.
    virtual const char* typeName() const = 0;

    /// Runs once when the object is built: at scene load, or inside spawn() before it returns.
    virtual void wake() {}
    /// Runs once, in the frame after the object was built, before the behaviour's other steps;
    /// only while the object is active.
    virtual void start() {}
    /// Every frame, while the object is active, after physics.
    virtual void frame() {}
    /// Before every fixed physics step, while the object is active.
    virtual void physics() {}
    /// After a physics step: a solid shape of `other` began to touch one of this object's.
    virtual void contact(Object& other) { (void)other; }
    /// After a physics step: this object's shape began to overlap a sensor of `other`, or the reverse.
    virtual void overlap(Object& other) { (void)other; }
    /// When the object is removed (or the scene unloaded).
    virtual void teardown() {}
    /// While drawing: immediate-mode debug buttons.
    virtual void debugOverlay(DebugUi& ui) { (void)ui; }
    /// Public fields for the dump.
    virtual void fields(FieldVisitor& v) { (void)v; }

    Object& object() const { return *object_; }
    Scene& scene() const;
    bool started() const { return started_; }

    /// The steps the runtime walks every frame or physics step; a behaviour that keeps the empty
    /// default of one is left out of that walk.
    enum Step : std::uint8_t { kFrameStep = 1, kPhysicsStep = 2, kOverlayStep = 4, kAllSteps = 7 };

private:
    friend class Object;
    friend class Scene;
    Object* object_ = nullptr;
    std::uint8_t steps_ = kAllSteps;  // narrowed by Object::add from the behaviour's type
    bool started_ = false;
    bool woken_ = false;
};

}  // namespace salvo
