#pragma once
// The runtime: one scene of objects, its clocks, physics, store, input, UI and services,
// run frame by frame in a fixed order (see docs/ARCHITECTURE.md, The frame).
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/camera.h"
#include "platform/draw.h"
#include "platform/handle.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace salvo {

/// A named builder of fresh copies. The builder fills the new object (and makes its children).
struct Template {
    std::string name;
    std::function<void(Object&)> build;
};

/// Phases of a frame, timed for the profile.
enum class Phase { Input, Start, Physics, Frame, Removal, Commit, Draw, Count };
const char* phaseName(Phase p);

class Scene {
public:
    /// A scene on the given physics world, which the host picks (the runtime has no backend of its
    /// own), and the given store (a memory store when null). Throws std::invalid_argument without a world.
    explicit Scene(std::unique_ptr<PhysicsWorld> physics);
    Scene(std::unique_ptr<Store> store, std::unique_ptr<PhysicsWorld> physics);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // --- Objects -------------------------------------------------------------------------
    /// A new empty object (active, at the origin). Wake steps of its behaviours run when the
    /// scene is woken (at load) or, for copies, inside spawn().
    Object& create(std::string name, ObjectRef parent = nullptr);
    /// An object of what the host offers over the game, which the game never reads: it and the
    /// objects made under it take ids of their own (counting down from the top), and dumps and
    /// digests leave them out. A game then plays, dumps and replays the same whether or not its
    /// host shows them.
    Object& createOutsideGame(std::string name, ObjectRef parent = nullptr);
    const Template* addTemplate(std::string name, std::function<void(Object&)> build);
    const Template* findTemplate(std::string_view name) const;
    /// A fresh copy of `t` at `position` with `rotation` (degrees); its wake steps have run.
    ObjectRef spawn(const Template* t, Vec3 position, Vec3 rotation = {});
    /// Runs the wake steps of every behaviour that has not woken yet (the end of scene building).
    void wakeAll();

    /// First active object with this tag, in creation order; none when there is none.
    ObjectRef findWithTag(std::string_view tag) const;
    /// First object with this name (active or not), in creation order.
    ObjectRef findByName(std::string_view name) const;
    /// First active object with this name that has a button, slider or panel.
    ObjectRef findControl(std::string_view name) const;
    /// Live objects with this name, in creation order (active or not).
    const std::vector<Object*>& objectsNamed(std::string_view name) const;
    /// Live objects holding a behaviour of any of these types, in creation order, into `out`
    /// (reusing its memory). The types are final: the index goes by exact type.
    template <class... T>
    void objectsWith(std::vector<Object*>& out) const {
        static_assert(sizeof...(T) > 0 && (std::is_final_v<T> && ...), "indexed by exact, final type");
        holders({&typeid(T)...}, out);
    }
    std::vector<Object*> objects() const;           ///< live objects in creation order
    void objects(std::vector<Object*>& out) const;  ///< the same into `out`, reusing its memory
    std::size_t objectCount() const { return live_; }

    /// Unloads every object not kept alive and builds the scene again with `build`.
    void reload(const std::function<void(Scene&)>& build);

    // --- Subsystems ----------------------------------------------------------------------
    Time& time() { return time_; }
    /// Physics steps run so far: a sensor shown now has met what it overlaps once this has grown.
    long physicsSteps() const { return physicsSteps_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    Store& store() { return *store_; }
    PhysicsWorld& physics() { return *physics_; }
    Input& input() { return input_; }
    Camera& camera() { return camera_; }
    /// The canvas the scene is laid out on; a Canvas input event changes it in the input phase.
    CanvasShape canvas() const { return canvas_; }
    /// The canvas the input queued now is placed on: the last queued change's, else the scene's.
    CanvasShape nextCanvas() const;
    /// What the scene takes for a wanted canvas: portrait for any taller than wide, if the scene has
    /// a layout for it; landscape otherwise.
    CanvasShape canvasFor(CanvasShape wanted) const {
        return layout_ && wanted.portrait() ? kPortraitCanvas : kLandscapeCanvas;
    }
    /// How the scene places its camera and controls on each canvas: called whenever the canvas
    /// changes. Without one the scene keeps the landscape canvas it was built on.
    void setCanvasLayout(std::function<void(Scene&)> layout) { layout_ = std::move(layout); }
    Log& log() { return log_; }
    Art& art() { return art_; }
    Settings& settings() { return settings_; }
    Services& services() { return services_; }
    AnswerQueue& answers() { return answers_; }
    RequestLog& requests() { return requests_; }
    DebugUi& debugUi() { return debugUi_; }

    /// The sounds (clip and volume) of sound objects spawned since the host last took them.
    std::vector<Sound> takeSounds() { return std::exchange(sounds_, {}); }
    /// Every sound started in this run: its clip and the frame it started in.
    struct SoundStarted {
        std::string clip;
        long frame = 0;
    };
    /// Kept only while recording is on (a dump asks for it), and of a long run only the first
    /// kMaxSoundsKept; soundsStartedCount() counts them all.
    const std::vector<SoundStarted>& soundsStarted() const { return soundsStarted_; }
    long soundsStartedCount() const { return soundsStartedCount_; }
    void recordSounds(bool on) { recordSounds_ = on; }
    static constexpr std::size_t kMaxSoundsKept = 100000;

    // --- Physics helpers for behaviours ----------------------------------------------------
    Object* objectOfBody(BodyId id) const;
    /// The point where the pointer ray through a canvas point meets the nearest surface.
    struct SurfaceHit {
        bool hit = false;
        Vec3 point{};
        ObjectRef object;
        float distance = 0;
    };
    SurfaceHit raycastSurfaces(const Ray& ray, float maxDistance) const;
    SurfaceHit pointerRay(float maxDistance = 1000) const {
        return raycastSurfaces(camera_.rayThrough(input_.pointer()), maxDistance);
    }

    // --- The frame loop ------------------------------------------------------------------
    /// Queues input for the next frame's input phase.
    void queueInput(InputEvent e) { pendingInput_.push_back(std::move(e)); }
    /// Input queued for the next frame (a recorder reads and rounds it there).
    std::vector<InputEvent>& pendingInput() { return pendingInput_; }
    /// Takes out of the queued input the pointer gestures that begin on a control outside the game
    /// (createOutsideGame): the next input phase hands them to that control alone, and the game's
    /// input (what a recorder reads next) never holds them. A live host calls it before recording;
    /// a replay, whose input is the game's alone, does not.
    void setAsideOverlayInput();
    /// Runs one frame of `dt` unscaled seconds: input, start, physics, frame, removals and
    /// answers, store commit. Drawing is the host's.
    void frame(float dt);
    /// Canvas-space hit test: the topmost visible control (button, slider, blocking panel).
    ObjectRef controlAt(Vec2 canvas) const;
    /// Centre of a canvas object in canvas units (its parents' placements included).
    Vec2 canvasPosition(const Object& o) const;
    /// Canvas objects in drawing order (later on top); world objects in creation order.
    void canvasOrder(std::vector<Object*>& out) const;

    /// Durations of the last frame's phases in microseconds (all 0 while untimed).
    const std::array<double, static_cast<int>(Phase::Count)>& lastPhases() const { return phases_; }
    /// Whether frames read the clock, for their phases and the physics engine's step: a replay's
    /// check has no profile to show.
    void setTimed(bool on);
    void recordPhase(Phase p, double us) { phases_[static_cast<int>(p)] = us; }
    /// The begin events of the latest physics step, as they were delivered.
    const std::vector<PhysicsEvent>& lastPhysicsEvents() const { return events_; }

    /// Destroys removed objects now (also used by tests between frames).
    void flushRemovals();

private:
    friend class Object;
    friend class Body;
    enum StepWalk { kFrameWalk, kPhysicsWalk, kOverlayWalk, kPartsWalk, kWalks };
    /// The order every list of objects keeps: the order they were made in.
    static bool createdBefore(const Object* a, const Object* b) { return a->sequence_ < b->sequence_; }

    void applyInput();
    void runStarts();
    void runPhysics();
    void syncBodiesToWorld();
    void syncWorldToBodies();
    void deliver(const PhysicsEvent& e);
    void runFrames();
    void updateTrails();
    Object& make(std::uint32_t id, std::string name, ObjectRef parent);
    void destroy(Object& o);
    void ensureBody(Body& b);
    void tagChanged(Object& o, const std::string& oldTag);
    void nameChanged(Object& o, const std::string& oldName);
    void unlistName(Object& o, std::string_view name);
    void behaviourAdded(Object& o, const Behaviour& b);
    void listFor(StepWalk walk, Object& o);
    void listUnstarted(Object& o);
    void unlistFrom(StepWalk walk, const Object& o);
    const std::vector<Object*>& walk(StepWalk walk);
    void partAdded(Object& o) { listFor(kPartsWalk, o); }
    void removalAsked(Object& o) { removing_.push_back(&o); }
    void holders(std::initializer_list<const std::type_info*> types, std::vector<Object*>& out) const;
    void merge(const std::array<const std::type_info*, 4>& types, std::vector<Object*>& out) const;
    void dispatchPointer(const InputEvent& e);
    void applyCanvas(CanvasShape wanted);

    std::vector<HandleSlot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<Object*> order_;  // creation order; null entries are compacted at removal time
    std::unordered_map<std::string, std::vector<Object*>> tags_;
    // Live objects by name, each list in creation order: the bot and the looks ask by name every frame.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<Object*>, NameHash, std::equal_to<>> names_;
    // Live objects by the exact type of a behaviour they hold, each list in creation order: the
    // looks over every block or pickup visit only those. Keyed by address, as Object::get compares.
    // Each entry keeps its object's creation number, so merging lists reads no object.
    struct Holder {
        std::uint64_t sequence;
        Object* object;
    };
    struct Holders {
        std::vector<Holder> list;
        std::uint64_t changedAt = 0;  // holdersClock_ when the list last changed
    };
    std::unordered_map<const std::type_info*, Holders> holders_;
    // The looks ask for the same few merges every frame, and the lists seldom change between them.
    struct Merged {
        std::array<const std::type_info*, 4> types{};
        std::uint64_t madeAt = 0;
        std::vector<Object*> objects;
    };
    mutable std::vector<Merged> merged_;
    std::uint64_t holdersClock_ = 1;
    std::uint64_t nextSequence_ = 0;
    // Live objects with a step the runtime walks (frame, physics, debug overlay), and those with a
    // trail or an animator, each in creation order: most objects have none, and the walks pass
    // them by. An object older than the newest listed waits in `late` until the list is next walked
    // (so a walk never sees its list shift); a removed one leaves a null until then.
    struct StepList {
        std::vector<Object*> objects, late, merged;
        std::uint64_t after = 0;  // one past the creation number of the newest listed
        bool holes = false;
    };
    std::array<StepList, kWalks> stepLists_;
    // Objects asked to be removed, not yet destroyed.
    std::vector<Object*> removing_;
    std::unordered_map<BodyId, Object*> bodies_;
    std::vector<Object*> bodyObjects_;  // objects whose body exists, in creation order
    std::vector<std::unique_ptr<Template>> templates_;
    std::size_t live_ = 0;
    std::uint64_t hierarchyVersion_ = 1;  // bumped when an active flag or a parent changes
    std::uint64_t placementClock_ = 1;    // counts changes of any object's placement
    bool bodiesPending_ = false;          // a body was added that may not be in the world yet
    std::size_t unstarted_ = 0;           // behaviours of live objects not started yet
    // Objects holding a behaviour not started yet, in creation order, and the start pass's place in
    // them: an object listed while the pass runs goes where creation order puts it, as if the pass
    // walked every object.
    std::vector<Object*> unstartedObjects_;
    std::size_t startCursor_ = 0;
    bool starting_ = false;
    // The start pass found nothing to start at this hierarchy version, and no behaviour came since:
    // the unstarted ones are all under inactive objects and stay there until something changes.
    std::uint64_t nothingToStartAt_ = 0;
    bool addedSinceStarts_ = false;
    std::uint32_t nextId_ = 1;
    std::uint32_t nextOutsideId_ = UINT32_MAX;
    bool removalsDue_ = false;

    Time time_;
    Random random_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<PhysicsWorld> physics_;
    Input input_;
    Camera camera_;
    CanvasShape canvas_;
    std::function<void(Scene&)> layout_;
    Log log_;
    Art art_;
    Settings settings_;
    Services services_;
    AnswerQueue answers_;
    RequestLog requests_;
    DebugUi debugUi_;
    std::vector<Sound> sounds_;
    std::vector<SoundStarted> soundsStarted_;
    long soundsStartedCount_ = 0;
    bool recordSounds_ = false;
    std::vector<InputEvent> pendingInput_;
    std::vector<InputEvent> overlayInput_;   // set aside for controls outside the game
    bool overlayGesture_ = false;            // the pointer went down on one of them and is not up yet
    mutable std::vector<Object*> hitOrder_;  // controlAt's walk, reusing its memory
    std::vector<PhysicsEvent> events_;
    ObjectRef pointerTarget_;
    bool debugClick_ = false;
    float physicsCarry_ = 0;
    long physicsSteps_ = 0;
    std::array<double, static_cast<int>(Phase::Count)> phases_{};
    bool phasesTimed_ = true;
};

/// Shorthands used by behaviours.
inline Scene& Behaviour::scene() const { return object_->scene(); }

}  // namespace salvo
