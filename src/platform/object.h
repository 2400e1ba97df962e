#pragma once
// A scene object: name, tag, active flag, parent, placement, behaviours and optional parts.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/audio.h"
#include "platform/behaviour.h"
#include "platform/camera.h"
#include "platform/draw.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/trajectory.h"
#include "platform/ui.h"

namespace salvo {

class Scene;

namespace detail {
// Whether T declares its own step M: naming it through T then gives a pointer of another class
// than Behaviour's. A step T hides from view counts as declared.
#define SALVO_DECLARES_STEP(step, signature)                       \
    template <class T>                                             \
    constexpr bool declares_##step() {                             \
        if constexpr (requires { &T::step; })                      \
            return !std::is_same_v<decltype(&T::step), signature>; \
        else                                                       \
            return true;                                           \
    }
SALVO_DECLARES_STEP(frame, void (Behaviour::*)())
SALVO_DECLARES_STEP(physics, void (Behaviour::*)())
SALVO_DECLARES_STEP(debugOverlay, void (Behaviour::*)(DebugUi&))
#undef SALVO_DECLARES_STEP
}  // namespace detail

/// A 2D body on an object. The body itself is made in the physics world when first needed.
class Body {
public:
    BodyDesc desc;
    bool colliderEnabled = true;  ///< the game's collider switch; an inactive object is off too

    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    Constraints constraints() const { return constraints_; }
    void setConstraints(Constraints c);
    BodyId id() const { return id_; }

private:
    friend class Scene;
    friend class Object;
    Object* owner_ = nullptr;
    BodyId id_ = 0;
    Constraints constraints_{};
    Vec2 velocity_{};        // kept while no body exists yet
    Vec3 syncedPosition_{};  // world placement last given to or read from the physics
    float syncedAngle_ = 0;
    Vec2 syncedScale_{1, 1};
    bool syncedEnabled_ = true;
    // What the last sync saw: while nothing has changed since, there is nothing to give the world.
    std::uint64_t syncedPlacement_ = 0, syncedHierarchy_ = 0;
    bool syncedCollider_ = true;
};

class Object {
public:
    Object(Scene& scene, std::uint32_t id, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::uint32_t id() const { return id_; }
    ObjectRef ref() const { return ref_; }
    /// One of the host's own controls shown over the game (Scene::createOutsideGame), not part of it.
    bool outsideGame() const { return outsideGame_; }
    Scene& scene() const { return *scene_; }

    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const {
        return activeSeen_ == *hierarchyVersion_ ? activeInHierarchy_ : workOutActiveInHierarchy();
    }
    void setActive(bool active);

    ObjectRef parent() const { return parent_; }
    /// Re-parents the object; it keeps its world placement. None detaches it.
    void setParent(ObjectRef parent);
    const std::vector<ObjectRef>& children() const { return children_; }
    /// First child (or deeper descendant) with this name.
    ObjectRef findChild(std::string_view name) const;

    /// On the canvas: position in canvas units relative to the parent, drawn by the UI.
    bool onCanvas() const { return canvas_; }
    void setOnCanvas(bool c) { canvas_ = c; }

    // Placement. Local values are relative to the parent; world values include it.
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p) {
        if (!(p == localPosition_)) placed();
        localPosition_ = p;
    }
    /// World position; a root's is its local one, asked for often enough to be worth the inline.
    Vec3 position() const { return parentObject_ ? positionUnderParent() : localPosition_; }
    void setPosition(Vec3 p) {
        if (parentObject_)
            setPositionUnderParent(p);
        else
            setLocalPosition(p);
    }
    Vec3 rotation() const { return rotation_; }  ///< local angles in degrees
    void setRotation(Vec3 r) {
        if (!(r == rotation_)) placed();
        rotation_ = r;
    }
    float worldRotationZ() const;
    Vec3 scale() const { return scale_; }  ///< local
    void setScale(Vec3 s) {
        if (!(s == scale_)) placed();
        scale_ = s;
    }
    Vec2 worldScale() const;
    /// The object's rightward axis in the world (its x axis turned by the world z angle).
    Vec2 right() const;

    /// Removal at the end of this frame, or `delay` seconds of game time from now.
    void remove(float delay = 0);
    bool removing() const { return removeAt_ >= 0; }
    bool keepAlive = false;  ///< survives a scene reload

    // Behaviours, owned by the object.
    template <class T, class... Args>
    T& add(Args&&... args) {
        auto b = std::make_unique<T>(std::forward<Args>(args)...);
        b->steps_ = static_cast<std::uint8_t>((detail::declares_frame<T>() ? Behaviour::kFrameStep : 0) |
                                              (detail::declares_physics<T>() ? Behaviour::kPhysicsStep : 0) |
                                              (detail::declares_debugOverlay<T>() ? Behaviour::kOverlayStep : 0));
        T& ref = *b;
        attach(std::move(b));
        return ref;
    }
    template <class T>
    T* get() const {
        for (auto& b : behaviours_) {
            // The exact type is the usual find and far cheaper to test than a dynamic_cast; type_info
            // is compared by address, as comparing two differing ones compares their names.
            const Behaviour& behaviour = *b;
            if (&typeid(behaviour) == &typeid(T)) return static_cast<T*>(b.get());
            // Nothing derives from a final type: no cast can find it where the type differs.
            if constexpr (!std::is_final_v<T>)
                if (auto* t = dynamic_cast<T*>(b.get())) return t;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Behaviour>>& behaviours() const { return behaviours_; }

    // Optional parts.
    Body& addBody(BodyDesc desc);
    Body* body() const { return body_.get(); }
    Sprite* sprite() const { return sprite_.get(); }
    Sprite& addSprite(Sprite s = {});
    TextLabel* text() const { return text_.get(); }
    TextLabel& addText(TextLabel t = {});
    UiRect* rect() const { return rect_.get(); }
    UiRect& addRect(UiRect r = {});
    Button* button() const { return button_.get(); }
    Button& addButton(Button b = {});
    Image* image() const { return image_.get(); }
    Image& addImage(Image i = {});
    Panel* panel() const { return panel_.get(); }
    Panel& addPanel(Panel p = {});
    Slider* slider() const { return slider_.get(); }
    Slider& addSlider(Slider s = {});
    Surface* surface() const { return surface_.get(); }
    Surface& addSurface(Surface s = {});
    Sound* sound() const { return sound_.get(); }
    Sound& addSound(Sound s = {});
    Trail* trail() const { return trail_.get(); }
    Trail& addTrail(Trail t = {});
    Animator* animator() const { return animator_.get(); }
    Animator& addAnimator();
    TrajectoryPreview* trajectory() const { return trajectory_.get(); }
    TrajectoryPreview& addTrajectory();

private:
    friend class Scene;
    void attach(std::unique_ptr<Behaviour> b);
    void placed();  // the object's own placement changed
    bool workOutActiveInHierarchy() const;
    Vec3 positionUnderParent() const;
    void setPositionUnderParent(Vec3 world);
    /// The latest change to the placement of this object or of any of its parents.
    std::uint64_t placedAtInHierarchy() const;

    Scene* scene_;
    std::uint32_t id_;
    ObjectRef ref_;
    std::string name_, tag_;
    bool active_ = true;
    std::uint64_t sequence_ = 0;  // creation order, for the scene's indexes by name and behaviour
    // activeInHierarchy() as last worked out, and the scene's hierarchy version it holds for.
    const std::uint64_t* hierarchyVersion_;  // the scene's
    mutable bool activeInHierarchy_ = true;
    mutable std::uint64_t activeSeen_ = 0;
    bool canvas_ = false;
    bool outsideGame_ = false;
    ObjectRef parent_;
    // The parent itself: children go before their parent does, so it never dangles, and the
    // placement and hierarchy walks need no handle lookup.
    Object* parentObject_ = nullptr;
    std::vector<ObjectRef> children_;
    Vec3 localPosition_{}, rotation_{}, scale_{1, 1, 1};
    std::uint64_t placedAt_ = 0;    // the scene's placement clock at the last change of the three
    bool listedUnstarted_ = false;  // in the scene's list of objects with a behaviour to start
    double removeAt_ = -1;          // game time at which the removal is due; -1 not asked

    std::vector<std::unique_ptr<Behaviour>> behaviours_;
    std::unique_ptr<Body> body_;
    std::unique_ptr<Sprite> sprite_;
    std::unique_ptr<TextLabel> text_;
    std::unique_ptr<UiRect> rect_;
    std::unique_ptr<Button> button_;
    std::unique_ptr<Image> image_;
    std::unique_ptr<Panel> panel_;
    std::unique_ptr<Slider> slider_;
    std::unique_ptr<Surface> surface_;
    std::unique_ptr<Sound> sound_;
    std::unique_ptr<Trail> trail_;
    std::unique_ptr<Animator> animator_;
    std::unique_ptr<TrajectoryPreview> trajectory_;
};

}  // namespace salvo
