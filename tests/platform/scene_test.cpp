// The runtime contract a game relies on: step order, spawning, removal, handles, tags, UI dispatch,
// contact and overlap delivery.
#include "platform/scene.h"
#include "platform/box2d/box2d_physics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace salvo {
namespace {

constexpr float kDt = 1.0f / 60.0f;

/// Records every step it gets into a shared journal.
struct Recorder : Behaviour {
    // Not owned, so it must outlive the scene. Null keeps the recorder silent, as in the tests
    // that read only the counters.
    std::vector<std::string>* journal = nullptr;
    std::string label;
    // Stays -1 until the start step copies value into it, so a test can tell a step that never ran
    // from one that saw a zero.
    int seenAtStart = -1;
    int value = 0;
    int contacts = 0, overlaps = 0;
    const char* typeName() const override { return "Recorder"; }
    void wake() override { note("wake"); }
    void start() override {
        seenAtStart = value;
        note("start");
    }
    void physics() override { note("physics"); }
    void frame() override { note("frame"); }
    void contact(Object&) override { ++contacts; }
    void overlap(Object&) override { ++overlaps; }
    void teardown() override { note("teardown"); }
    void note(const char* step) {
        if (journal) journal->push_back(label + ":" + step);
    }
};

TEST(SceneSteps, OrderWithinAFrameAndAcrossASpawn) {
    std::vector<std::string> journal;  // outlives the scene, whose teardown steps write to it
    Scene scene{makeBox2dWorld()};
    auto& root = scene.create("root").add<Recorder>();
    root.journal = &journal;
    root.label = "root";
    // The journal is set inside the template's builder because spawn runs the copy's wake step
    // before it returns; set any later, "copy:wake" would go unrecorded.
    const Template* copy = scene.addTemplate("copy", [&](Object& o) {
        auto& r = o.add<Recorder>();
        r.journal = &journal;
        r.label = "copy";
    });
    scene.wakeAll();
    scene.frame(kDt);
    EXPECT_EQ(journal, (std::vector<std::string>{"root:wake", "root:start", "root:physics", "root:frame"}));

    journal.clear();
    ObjectRef c = scene.spawn(copy, {1, 2, 0});
    c->get<Recorder>()->value = 42;  // set after spawn, before the copy's start step
    EXPECT_EQ(journal, (std::vector<std::string>{"copy:wake"}));
    scene.frame(kDt);
    EXPECT_EQ(c->get<Recorder>()->seenAtStart, 42);
    EXPECT_EQ(journal, (std::vector<std::string>{"copy:wake", "copy:start", "root:physics", "copy:physics",
                                                 "root:frame", "copy:frame"}));
    EXPECT_EQ(c->position(), (Vec3{1, 2, 0}));
}

TEST(SceneSteps, InactiveObjectsGetNoSteps) {
    std::vector<std::string> journal;
    Scene scene{makeBox2dWorld()};
    Object& parent = scene.create("parent");
    Object& child = scene.create("child", parent.ref());
    auto& r = child.add<Recorder>();
    r.journal = &journal;
    r.label = "child";
    scene.wakeAll();
    // Only the parent is switched off, never the child itself, yet the child gets no start,
    // physics or frame step. Its wake came earlier, in wakeAll.
    parent.setActive(false);
    scene.frame(kDt);
    EXPECT_EQ(journal, (std::vector<std::string>{"child:wake"}));
    parent.setActive(true);
    scene.frame(kDt);
    EXPECT_EQ(journal.back(), "child:frame");
}

/// A step its class keeps out of view still runs.
class HiddenStep : public Behaviour {
public:
    std::vector<std::string>* journal = nullptr;
    const char* typeName() const override { return "HiddenStep"; }

private:
    // Access is checked on the static type, so a call through Behaviour reaches this private
    // override. Naming the step on the derived class from outside would not compile.
    void frame() override { journal->push_back("hidden:frame"); }
};

struct NoSteps final : Behaviour {
    const char* typeName() const override { return "NoSteps"; }
};

// The objects are made as a, b, c, d but get their behaviours as c, b, d, a, so an order by adding
// would put b before a.
TEST(SceneSteps, CreationOrderHoldsThroughLateAddsAndRemovals) {
    std::vector<std::string> journal;
    Scene scene{makeBox2dWorld()};
    Object& a = scene.create("a");
    Object& b = scene.create("b");
    scene.create("c").add<NoSteps>();
    Object& d = scene.create("d");
    auto add = [&](Object& o, const char* label) {
        auto& r = o.add<Recorder>();
        r.journal = &journal;
        r.label = label;
    };
    add(b, "b");
    d.add<HiddenStep>().journal = &journal;
    add(a, "a");  // added to an older object than the newest with a step
    scene.wakeAll();
    scene.frame(kDt);
    journal.clear();
    scene.frame(kDt);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:physics", "b:physics", "a:frame", "b:frame", "hidden:frame"}));

    journal.clear();
    // remove only marks: both objects still get their physics and frame steps in the next frame
    // and are torn down at its end, in creation order and not in the order asked.
    b.remove();
    a.remove();  // asked last, made first: goes first
    scene.frame(kDt);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:physics", "b:physics", "a:frame", "b:frame", "hidden:frame",
                                                 "a:teardown", "b:teardown"}));
    journal.clear();
    // The two removals may have freed slots, but e is newer than d and must come after it, so
    // "hidden:frame" stays ahead of "e:frame". The wake step is noted although the journal is set
    // only after add returns, so for an object made between frames it runs at the next frame.
    add(scene.create("e"), "e");
    scene.frame(kDt);
    scene.frame(kDt);
    EXPECT_EQ(journal, (std::vector<std::string>{"e:wake", "e:start", "e:physics", "hidden:frame", "e:frame",
                                                 "e:physics", "hidden:frame", "e:frame"}));
}

/// At its start, gives an older object a new behaviour and makes a new object.
struct Starter : Behaviour {
    std::vector<std::string>* journal = nullptr;
    Object* older = nullptr;
    const char* typeName() const override { return "Starter"; }
    void start() override {
        journal->push_back("starter:start");
        // The list is built before the loop's first pass, so the new object exists before the
        // older one gets its recorder. As wake does not run inside add, journal and label are set
        // in time for it.
        for (auto [o, label] : {std::pair{older, "older"}, std::pair{&scene().create("newer"), "newer"}}) {
            auto& r = o->add<Recorder>();
            r.journal = journal;
            r.label = label;
        }
    }
};

// Creation order is older, middle, starter, newer. The older object starts last, yet its physics
// and frame steps come first, since those follow creation and not the order of starting.
TEST(SceneSteps, BehavioursAddedWhileStartingStartInTheSameFrame) {
    std::vector<std::string> journal;
    Scene scene{makeBox2dWorld()};
    Object& older = scene.create("older");
    Object& middle = scene.create("middle");
    auto& s = scene.create("starter").add<Starter>();
    s.journal = &journal;
    s.older = &older;
    auto& m = middle.add<Recorder>();
    m.journal = &journal;
    m.label = "middle";
    scene.wakeAll();
    scene.frame(kDt);
    // The newer object comes after the starter and starts in the same round; the older one, passed
    // already, in the next round of the same frame.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"middle:wake", "middle:start", "starter:start", "newer:wake", "newer:start",
                                        "older:wake", "older:start", "older:physics", "middle:physics", "newer:physics",
                                        "older:frame", "middle:frame", "newer:frame"}));
}

class SceneRemoval : public ::testing::TestWithParam<float> {};

TEST_P(SceneRemoval, NowAndAfterADelayOfGameTime) {
    float scale = GetParam();
    Scene scene{makeBox2dWorld()};
    scene.time().timeScale = scale;
    ObjectRef now = scene.create("now").ref();
    ObjectRef later = scene.create("later").ref();
    scene.wakeAll();
    now->remove();
    now->remove();  // twice is harmless
    // The delay counts in game time: at a scale of 1 a frame adds 1/60 s and 0.5 s takes about 30
    // frames, at 3 it adds 0.05 s and takes about 10, and at 0 it adds nothing.
    later->remove(0.5f);
    scene.frame(kDt);
    EXPECT_FALSE(now);
    EXPECT_TRUE(later);
    int frames = 1;
    while (later && frames < 400) {
        scene.frame(kDt);
        ++frames;
    }
    if (scale == 0) {
        EXPECT_TRUE(later) << "a delay never comes due while game time stands still";
    } else {
        EXPECT_FALSE(later);
        float gameTime = frames * kDt * scale;
        // Removal falls on a whole frame, so it may miss the half second by up to one frame of
        // game time; the extra 1e-4 takes up rounding.
        EXPECT_NEAR(gameTime, 0.5f, kDt * scale + 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(TimeScales, SceneRemoval, ::testing::Values(0.0f, 1.0f, 3.0f));

TEST(SceneRemoval, EarliestDelayDecides) {
    Scene scene{makeBox2dWorld()};
    ObjectRef o = scene.create("o").ref();
    scene.wakeAll();
    o->remove(0.1f);
    o->remove(5.0f);
    // Eight frames are about 0.133 s, past the 0.1 s asked first and far short of the 5 s asked
    // second, so a later request cannot put off an earlier one.
    for (int i = 0; i < 8; ++i) scene.frame(kDt);
    EXPECT_FALSE(o);
}

TEST(SceneHandles, RemovedObjectsReadAsNoneEvenWhenTheirSlotIsReused) {
    Scene scene{makeBox2dWorld()};
    ObjectRef a = scene.create("a").ref();
    ObjectRef parentRef = scene.create("parent").ref();
    ObjectRef child = scene.create("child", parentRef).ref();
    a->remove();
    parentRef->remove();
    scene.flushRemovals();
    EXPECT_FALSE(a);
    EXPECT_TRUE(a == nullptr);
    EXPECT_FALSE(child) << "removing a parent removes its children";
    // b may be given the slot that a had. The old handle must still read as none, so a handle has
    // to tell a slot's occupants apart and not just name the slot.
    ObjectRef b = scene.create("b").ref();
    EXPECT_TRUE(b);
    EXPECT_FALSE(a) << "a new object in the old slot is not the old one";
    EXPECT_FALSE(a == b);
}

TEST(SceneReload, KeepsWhatIsKeptAliveAndDropsTheRestWithTheirChildren) {
    Scene scene{makeBox2dWorld()};
    Object& dropped = scene.create("dropped");
    ObjectRef droppedChild = scene.create("droppedChild", dropped.ref()).ref();
    scene.create("grandchild", droppedChild);
    Object& kept = scene.create("kept");
    kept.keepAlive = true;
    ObjectRef keptChild = scene.create("keptChild", kept.ref()).ref();
    // Taken before the reload, because the plain reference dropped refers to a removed object
    // after it, while a handle can still be asked.
    ObjectRef droppedRef = dropped.ref();
    scene.reload([](Scene& s) { s.create("built"); });
    EXPECT_FALSE(droppedRef);
    EXPECT_FALSE(droppedChild);
    EXPECT_FALSE(scene.findByName("grandchild"));
    EXPECT_TRUE(keptChild) << "a child goes with its kept parent";
    EXPECT_TRUE(scene.findByName("built"));
    EXPECT_EQ(scene.objectCount(), 3u);
}

TEST(SceneTags, FirstActiveInCreationOrder) {
    Scene scene{makeBox2dWorld()};
    Object& first = scene.create("first");
    first.setTag("ball");
    Object& second = scene.create("second");
    second.setTag("ball");
    Object& other = scene.create("other");
    other.setTag("RacketRight");
    EXPECT_EQ(scene.findWithTag("ball").get(), &first);
    first.setActive(false);
    EXPECT_EQ(scene.findWithTag("ball").get(), &second);
    second.remove();
    scene.flushRemovals();
    EXPECT_FALSE(scene.findWithTag("ball"));
    first.setActive(true);
    EXPECT_EQ(scene.findWithTag("ball").get(), &first);
    EXPECT_FALSE(scene.findWithTag("ballx2"));
}

struct Block final : Behaviour {
    const char* typeName() const override { return "Block"; }
};
struct Pickup final : Behaviour {
    const char* typeName() const override { return "Pickup"; }
};

TEST(SceneBehaviourIndex, HoldersInCreationOrderFollowLateAddsAndRemovals) {
    Scene scene{makeBox2dWorld()};
    Object& early = scene.create("early");
    Object& block = scene.create("block");
    block.add<Block>();
    Object& both = scene.create("both");
    both.add<Pickup>();
    both.add<Block>();
    both.add<Block>();
    Object& parent = scene.create("parent");
    Object& child = scene.create("child", parent.ref());
    child.add<Pickup>();
    scene.create("plain").add<Recorder>();
    early.add<Pickup>();  // added to an older object: still listed in creation order

    std::vector<Object*> out{&parent};  // stale contents are replaced
    scene.objectsWith<Block>(out);
    EXPECT_EQ(out, (std::vector<Object*>{&block, &both})) << "an object with two of a kind is listed once";
    scene.objectsWith<Pickup>(out);
    EXPECT_EQ(out, (std::vector<Object*>{&early, &both, &child}));
    // Asking for two kinds gives their union, merged by creation order; both holds either kind and
    // still appears once.
    scene.objectsWith<Block, Pickup>(out);
    EXPECT_EQ(out, (std::vector<Object*>{&early, &block, &both, &child}));

    both.remove();
    parent.remove();  // and its child with it
    scene.flushRemovals();
    Object& late = scene.create("late");  // may take a freed slot
    late.add<Block>();
    scene.objectsWith<Block, Pickup>(out);
    EXPECT_EQ(out, (std::vector<Object*>{&early, &block, &late}));
}

TEST(SceneNames, AllLiveObjectsOfAName) {
    Scene scene{makeBox2dWorld()};
    Object& a = scene.create("ring");
    Object& hidden = scene.create("ring");
    hidden.setActive(false);
    scene.create("other");
    EXPECT_EQ(scene.objectsNamed("ring"), (std::vector<Object*>{&a, &hidden}));
    a.remove();
    scene.flushRemovals();
    EXPECT_EQ(scene.objectsNamed("ring"), (std::vector<Object*>{&hidden}));
    EXPECT_TRUE(scene.objectsNamed("missing").empty());
}

TEST(SceneOutsideGame, HostObjectsTakeNoGameIdAndTheirChildrenAreOutsideToo) {
    // without is the control: it makes only the game's objects, so b's id there is what b must get
    // in the other scene, despite the three objects made there between a and b.
    Scene with{makeBox2dWorld()}, without{makeBox2dWorld()};
    without.create("a");
    with.create("a");
    Object& host = with.createOutsideGame("host");
    // Made by the ordinary create, this object and the next are outside the game only through
    // their parent, down to the second level.
    Object& child = with.create("child", host.ref());
    Object& grandchild = with.create("grandchild", child.ref());
    const Object& b = with.create("b");
    EXPECT_TRUE(host.outsideGame() && child.outsideGame() && grandchild.outsideGame());
    EXPECT_FALSE(b.outsideGame());
    EXPECT_EQ(b.id(), without.create("b").id()) << "the game's ids go on as if the host's were not there";
    EXPECT_NE(host.id(), child.id());
    EXPECT_NE(child.id(), grandchild.id());
    EXPECT_GT(grandchild.id(), b.id());
}

TEST(ScenePlacement, ChildrenFollowTheirParent) {
    Scene scene{makeBox2dWorld()};
    Object& parent = scene.create("p");
    parent.setPosition({10, 0, 0});
    // Angles are in degrees. The quarter turn carries the child's local (1, 0) to (0, 1), and the
    // parent's position then puts it at (10, 1).
    parent.setRotation({0, 0, 90});
    Object& child = scene.create("c", parent.ref());
    child.setLocalPosition({1, 0, 0});
    Vec3 p = child.position();
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    child.setParent(nullptr);  // detaching keeps the world placement
    EXPECT_NEAR(child.position().y, 1, 1e-5);
    EXPECT_NEAR(child.worldRotationZ(), 90, 1e-4);
}

struct UiFixture : ::testing::Test {
    Scene scene{makeBox2dWorld()};
    std::vector<std::string> calls;
    Object& button(const char* name, Vec2 at, Vec2 size) {
        Object& o = scene.create(name);
        o.setOnCanvas(true);
        o.setPosition({at.x, at.y, 0});
        o.addRect({size});
        Button& b = o.addButton();
        // The callbacks run during later frames, so they hold their own copy of the name rather
        // than the caller's pointer.
        std::string n = name;
        b.onDown = [this, n] { calls.push_back(n + ":down"); };
        b.onUp = [this, n] { calls.push_back(n + ":up"); };
        b.onClick = [this, n] { calls.push_back(n + ":click"); };
        return o;
    }
    void pointer(InputEvent::Kind kind, Vec2 at) { scene.queueInput({kind, at, {}}); }
};

TEST_F(UiFixture, TopmostControlTakesThePointerAndUpGoesToIt) {
    button("below", {0, 0}, {200, 200});
    button("above", {0, 0}, {100, 100});
    // Controls are centred on their position: (10, 10) lies on both buttons and (500, 300) on
    // neither. The button made later is on top, and the release still goes to the one that took
    // the press.
    pointer(InputEvent::Kind::PointerDown, {10, 10});
    pointer(InputEvent::Kind::PointerMove, {500, 300});
    pointer(InputEvent::Kind::PointerUp, {500, 300});
    scene.frame(kDt);
    EXPECT_EQ(calls, (std::vector<std::string>{"above:down", "above:up"})) << "no click when released elsewhere";
    calls.clear();
    // "above" reaches 50 from the centre and "below" 100, so (80, 80) lies on the lower one alone.
    // Press and release on the same control add a click after the up.
    pointer(InputEvent::Kind::PointerDown, {80, 80});
    pointer(InputEvent::Kind::PointerUp, {80, 80});
    scene.frame(kDt);
    EXPECT_EQ(calls, (std::vector<std::string>{"below:down", "below:up", "below:click"}));
}

// What a host shows over the game takes its gestures out of the game's input (which a recorder
// reads), and they still reach it; the game's gestures stay the game's.
TEST_F(UiFixture, GesturesOnControlsOutsideTheGameAreSetAsideForThem) {
    button("game", {0, 0}, {400, 400});
    // The cover reaches 50 and the game's button 200 from the centre, so (10, 10) and (20, 20) are
    // on the cover and (150, 150) is only on the button.
    Object& cover = scene.createOutsideGame("cover");
    cover.setOnCanvas(true);
    cover.addRect({{100, 100}});
    cover.addButton().onClick = [this] { calls.push_back("cover:click"); };
    using K = InputEvent::Kind;
    pointer(K::PointerDown, {10, 10});
    pointer(K::PointerMove, {150, 150});  // a drag off the cover is still the cover's
    pointer(K::PointerUp, {20, 20});
    pointer(K::PointerDown, {150, 150});
    pointer(K::PointerUp, {150, 150});
    // Must run between queueing and the frame. The first three events form the cover's gesture and
    // leave the queue; the press and release at (150, 150) stay. The cover still gets its gesture
    // during the next frame, where "cover:click" is noted first.
    scene.setAsideOverlayInput();
    ASSERT_EQ(scene.pendingInput().size(), 2u);
    EXPECT_EQ(scene.pendingInput()[0].kind, K::PointerDown);
    scene.frame(kDt);
    EXPECT_EQ(calls, (std::vector<std::string>{"cover:click", "game:down", "game:up", "game:click"}));
    EXPECT_EQ(scene.input().pointer().x, 150) << "the game's pointer moved with its own events only";

    // The window losing sight ends the cover's gesture, and the game hears of it too.
    calls.clear();
    pointer(K::PointerDown, {10, 10});
    pointer(K::SightLost, {});
    pointer(K::PointerMove, {30, 30});
    // The press goes to the cover. SightLost stays in the game's queue and ends that gesture, so
    // the move at (30, 30) is the game's although it lies over the cover.
    scene.setAsideOverlayInput();
    ASSERT_EQ(scene.pendingInput().size(), 2u);
    EXPECT_EQ(scene.pendingInput()[0].kind, K::SightLost);
    EXPECT_EQ(scene.pendingInput()[1].kind, K::PointerMove);
    scene.frame(kDt);
    EXPECT_TRUE(calls.empty());
}

TEST_F(UiFixture, DisabledAndHiddenButtonsDoNothing) {
    Object& b = button("b", {0, 0}, {100, 100});
    b.button()->enabled = false;
    pointer(InputEvent::Kind::PointerDown, {0, 0});
    pointer(InputEvent::Kind::PointerUp, {0, 0});
    scene.frame(kDt);
    EXPECT_TRUE(calls.empty());
    b.button()->enabled = true;
    b.setActive(false);
    EXPECT_FALSE(scene.findControl("b"));
    pointer(InputEvent::Kind::PointerDown, {0, 0});
    pointer(InputEvent::Kind::PointerUp, {0, 0});
    scene.frame(kDt);
    EXPECT_TRUE(calls.empty());
}

TEST_F(UiFixture, LookupsByNameFollowCreationRenamesAndRemovals) {
    Object& hidden = button("twice", {0, 0}, {10, 10});
    hidden.setActive(false);
    Object& shown = button("twice", {50, 0}, {10, 10});
    scene.create("plain").setOnCanvas(true);  // on the canvas, but no control
    EXPECT_EQ(scene.findByName("twice"), hidden.ref()) << "the first one made, shown or not";
    EXPECT_EQ(scene.findControl("twice"), shown.ref()) << "the first one shown";
    EXPECT_TRUE(scene.findByName("plain"));
    EXPECT_FALSE(scene.findControl("plain"));
    EXPECT_FALSE(scene.findByName("missing"));

    // A renamed object is found by its new name, in its place by creation among the others.
    Object& late = button("late", {90, 0}, {10, 10});
    // hidden was made before late, so it comes first under the new name even though late had it
    // sooner. "twice" then leads to shown.
    hidden.setName("late");
    EXPECT_FALSE(scene.findByName("twice") == hidden.ref());
    EXPECT_EQ(scene.findByName("late"), hidden.ref());
    EXPECT_EQ(scene.findControl("late"), late.ref()) << "the renamed one is still hidden";
    hidden.setActive(true);
    EXPECT_EQ(scene.findControl("late"), hidden.ref());

    shown.remove();
    scene.frame(kDt);
    EXPECT_FALSE(scene.findByName("twice"));
    hidden.remove();
    scene.frame(kDt);
    EXPECT_EQ(scene.findByName("late"), late.ref());
}

TEST(ScenePointer, RayMeetsTheNearestSurface) {
    Scene scene{makeBox2dWorld()};
    Object& far = scene.create("far");
    far.setPosition({0, 0, 20});
    far.addSurface();
    Object& near = scene.create("near");
    near.setPosition({0, 0, 10});
    near.addSurface({{5, 5}});
    // The hit must come back at the x and y given here. x = 3 lies on the near surface, while x =
    // 30 lies beside it, where the ray goes on to the far one.
    Vec2 canvas = scene.camera().worldToCanvas({3, -2});
    auto hit = scene.raycastSurfaces(scene.camera().rayThrough(canvas), 1000);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.object.get(), &near);
    EXPECT_NEAR(hit.point.x, 3, 1e-4);
    EXPECT_NEAR(hit.point.y, -2, 1e-4);
    canvas = scene.camera().worldToCanvas({30, 0});  // outside the near surface
    EXPECT_EQ(scene.raycastSurfaces(scene.camera().rayThrough(canvas), 1000).object.get(), &far);
    EXPECT_FALSE(scene.raycastSurfaces(scene.camera().rayThrough(canvas), 5).hit);
}

// --- Physics through the runtime -------------------------------------------------------------

BodyDesc box(BodyType type, float half, bool sensor) {
    BodyDesc d;
    d.type = type;
    ShapeDesc s;
    s.halfExtents = {half, half};
    s.sensor = sensor;
    d.shapes.push_back(s);
    return d;
}

// A restitution of 1 keeps the speed in a bounce, so the ball comes back from the block in the
// tunnelling test.
BodyDesc ball() {
    BodyDesc d;
    d.type = BodyType::Dynamic;
    d.bullet = true;
    ShapeDesc s;
    s.kind = ShapeDesc::Kind::Circle;
    s.radius = 0.5f;
    s.restitution = 1;
    d.shapes.push_back(s);
    return d;
}

TEST(ScenePhysics, SensorSwitchedOnOverPiecesGivesEachOneOverlap) {
    Scene scene{makeBox2dWorld()};
    scene.physics().setGravity({0, 0});
    Object& sensor = scene.create("sweep");
    sensor.setTag("addY");
    sensor.addBody(box(BodyType::Static, 30, true));
    auto& sensorSteps = sensor.add<Recorder>();
    std::vector<Recorder*> pieces;
    for (int i = 0; i < 7; ++i) {
        Object& p = scene.create("piece");
        // Centres run from -12 to 12 in steps of 4. Boxes 3.8 wide leave gaps of 0.2, so the
        // pieces do not touch each other, and the sensor, reaching 30 each way, covers all seven.
        p.setPosition({-12.0f + 4 * i, 0, 0});
        // Static and kinematic pieces alternate and the sensor is static, so overlaps must be
        // delivered with no dynamic body involved.
        p.addBody(box(i % 2 ? BodyType::Kinematic : BodyType::Static, 1.9f, false));
        pieces.push_back(&p.add<Recorder>());
    }
    sensor.setActive(false);
    scene.wakeAll();
    for (int i = 0; i < 3; ++i) scene.frame(kDt);
    sensor.setActive(true);
    // Ten frames of lying together still count as one: an overlap is delivered when it begins, not
    // per step.
    for (int i = 0; i < 10; ++i) scene.frame(kDt);
    for (Recorder* r : pieces) EXPECT_EQ(r->overlaps, 1);
    sensor.setActive(false);
    scene.frame(kDt);
    sensor.setActive(true);
    for (int i = 0; i < 3; ++i) scene.frame(kDt);
    for (Recorder* r : pieces) EXPECT_EQ(r->overlaps, 2) << "each showing is a new begin";
    EXPECT_EQ(sensorSteps.overlaps, 14);
}

TEST(ScenePhysics, PieceMovedByPositionIntoASensorOverlapsOnce) {
    Scene scene{makeBox2dWorld()};
    Object& sensor = scene.create("gameover");
    sensor.setPosition({-3, 0, 0});
    sensor.addBody(box(BodyType::Static, 1, true));
    auto& seen = sensor.add<Recorder>();
    Object& piece = scene.create("block");
    piece.setPosition({6, 0, 0});
    piece.addBody(box(BodyType::Kinematic, 1.9f, false));
    scene.wakeAll();
    // The piece goes from 6 to -18 in steps of 0.2, placed by setPosition without a velocity. The
    // boxes meet while its centre is between -0.1 and -5.9, about 29 frames, and the whole
    // crossing must count once.
    for (int i = 0; i < 120; ++i) {
        Vec3 p = piece.position();
        piece.setPosition({p.x - 0.2f, p.y, p.z});
        scene.frame(kDt);
    }
    EXPECT_EQ(seen.overlaps, 1);
}

class SceneTunnelling : public ::testing::TestWithParam<float> {};

TEST_P(SceneTunnelling, FastBallNeverPassesABlockOrASensor) {
    Scene scene{makeBox2dWorld()};
    scene.physics().setGravity({0, 0});
    Object& block = scene.create("block");
    block.setPosition({20, 0, 0});
    block.addBody(box(BodyType::Static, 1.9f, false));
    auto& hits = block.add<Recorder>();
    Object& pickup = scene.create("pickup");
    pickup.setPosition({10, 0, 0});
    // At 100 units a second the ball moves about 1.67 per frame, while pickup and ball together
    // span only 1.6 (0.6 + 1). Looking only at the positions where frames end could miss the
    // pickup.
    pickup.addBody(box(BodyType::Static, 0.3f, true));
    auto& crossed = pickup.add<Recorder>();
    Object& b = scene.create("ball");
    b.addBody(ball());
    b.add<Recorder>();
    scene.wakeAll();
    float angle = radians(GetParam());
    // The parameter is an angle in degrees. At -1 the ball is off by about 0.17 at the pickup and
    // 0.31 at the block, so it still meets both.
    b.body()->setVelocity(Vec2{std::cos(angle), std::sin(angle)} * 100.0f);
    // 13 frames: the ball reaches the block (about 0.18 s) but not the pickup again on its way back.
    for (int i = 0; i < 13; ++i) scene.frame(kDt);
    EXPECT_EQ(crossed.overlaps, 1);
    EXPECT_EQ(hits.contacts, 1);
    // 18.1 is the block's near side, 20 - 1.9. At angle 0 the ball's centre stops at 17.6 after
    // 0.176 s, and by the end of 13 frames, 0.217 s, it is back near 13.5, short of 10.8 where it
    // would touch the pickup again.
    EXPECT_LT(b.position().x, 18.1f);
    EXPECT_LT(b.body()->velocity().x, 0) << "the ball bounced back";
}

INSTANTIATE_TEST_SUITE_P(Angles, SceneTunnelling, ::testing::Values(0.0f, 0.5f, -1.0f));

}  // namespace
}  // namespace salvo
