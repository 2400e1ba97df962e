/*
 * Builds a complete controller scene in memory and lets tests play it one frame at a time.
 * FlowScene::build() creates the objects and templates and wires them into the create behaviour; a
 * test may then preset the store, call begin(), change the launcher's counters and call step() or
 * settle(). BoxWorld turns the sweep sensor's overlaps into begin events, on which a Piece shifts
 * one cell and writes its value to the store. The disk belongs to FlowScene and not to the scene,
 * so relaunch() starts over with only what reached the file.
 */
#pragma once
// A small game scene for the controller: screens, pads, labels, a launcher that only holds its
// counters, a sweep sensor, templates of pieces that record themselves when the sweep reaches
// them, a store on a fake file that keeps what was committed, fake services, and a physics world
// that reports sensor overlaps by box overlap.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/board_restorer.h"
#include "board/store_layout.h"
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "launcher/gun.h"
#include "platform/ads.h"
#include "platform/leaderboard.h"
#include "platform/scene.h"
#include "platform/signin.h"
#include "support/memory_store.h"
#include "support/service_fakes.h"

namespace salvo::flow_test {

// --- Physics: boxes only, overlap begin events for sensors ------------------------------------

class BoxWorld : public PhysicsWorld {
public:
    // An id is the body's index plus one, so the first body gets 1. Slots are never reused or
    // erased, which keeps the ids handed out earlier valid.
    BodyId create(const BodyDesc& desc, Vec2 position, float, Vec2 scale) override {
        bodies_.push_back({desc, position, scale, {}, true, true});
        return static_cast<BodyId>(bodies_.size());
    }
    void destroy(BodyId id) override {
        at(id).alive = false;
        forget(id);
    }
    // Switching a body off drops its pairs at once. If it is switched on again before the next
    // step while still overlapping, that step reports a new begin event instead of treating the
    // contact as an old one.
    void setEnabled(BodyId id, bool on) override {
        at(id).enabled = on;
        if (!on) forget(id);
    }
    void setScale(BodyId id, Vec2 s) override { at(id).scale = s; }
    void setTransform(BodyId id, Vec2 p, float) override { at(id).position = p; }
    Vec2 position(BodyId id) const override { return bodies_[id - 1].position; }
    float angle(BodyId) const override { return 0; }
    Vec2 velocity(BodyId id) const override { return bodies_[id - 1].velocity; }
    void setVelocity(BodyId id, Vec2 v) override { at(id).velocity = v; }
    void setConstraints(BodyId, Constraints) override {}
    void setGravity(Vec2 g) override { gravity_ = g; }
    Vec2 gravity() const override { return gravity_; }
    std::optional<PhysicsRayHit> rayCast(Vec2, Vec2) const override { return std::nullopt; }
    // Disabled bodies still count; only destroyed ones are left out.
    std::size_t bodyCount() const override {
        return static_cast<std::size_t>(std::count_if(bodies_.begin(), bodies_.end(), [](auto& b) { return b.alive; }));
    }
    // Visits each pair once with a < b and reports an overlap only in the step where it begins.
    // The time step is ignored and nothing moves by velocity: positions change through
    // setTransform() alone.
    void step(float, std::vector<PhysicsEvent>& events) override {
        for (BodyId a = 1; a <= bodies_.size(); ++a) {
            for (BodyId b = a + 1; b <= bodies_.size(); ++b) {
                const Body& x = bodies_[a - 1];
                const Body& y = bodies_[b - 1];
                // At least one of the two must be a sensor, so blocks that overlap each other
                // raise no event.
                bool live = x.alive && y.alive && x.enabled && y.enabled && (sensor(x) || sensor(y));
                bool now = live && overlapping(x, y);
                // insert() returns true in its second member only for a pair not yet in the set,
                // which keeps a lasting overlap from being reported in every step.
                if (now && touching_.insert({a, b}).second) events.push_back({PhysicsEvent::Kind::Overlap, a, b});
                if (!now) touching_.erase({a, b});
            }
        }
    }

private:
    struct Body {
        BodyDesc desc;
        Vec2 position, scale, velocity;
        bool enabled = true, alive = true;
    };
    Body& at(BodyId id) { return bodies_[id - 1]; }
    void forget(BodyId id) {
        // erase() returns the next valid iterator, so the loop must not advance again after
        // removing a pair. Both ends are compared, since the body may be the smaller or the larger
        // id.
        for (auto it = touching_.begin(); it != touching_.end();)
            it = it->first == id || it->second == id ? touching_.erase(it) : std::next(it);
    }
    // Only the first shape of a body is looked at, here and in overlapping(), so a test body
    // should have just one.
    static bool sensor(const Body& b) { return !b.desc.shapes.empty() && b.desc.shapes.front().sensor; }
    static bool overlapping(const Body& a, const Body& b) {
        if (a.desc.shapes.empty() || b.desc.shapes.empty()) return false;
        auto half = [](const Body& o) {
            const ShapeDesc& s = o.desc.shapes.front();
            return Vec2{s.halfExtents.x * std::abs(o.scale.x), s.halfExtents.y * std::abs(o.scale.y)};
        };
        Vec2 ha = half(a), hb = half(b);
        // The comparison is strict, so boxes that merely share an edge do not overlap. Example at
        // scale 1: the sweep at x = 5 with half width 55 and a block at x = 48 with half width 0.5
        // are 43 apart, less than 55.5, so they overlap along x.
        return std::abs(a.position.x - b.position.x) < ha.x + hb.x &&
               std::abs(a.position.y - b.position.y) < ha.y + hb.y;
    }
    std::vector<Body> bodies_;
    // Pairs that overlapped in the last step, with the smaller id first. step() looks them up in
    // that order, so a pair stored the other way round would never match.
    std::set<std::pair<BodyId, BodyId>> touching_;
    Vec2 gravity_{0, -9.81f};
};

using test::durableInt;
using Disk = test::MemoryDisk;
using DiskFile = test::MemoryStoreFile;
using test::FakeLeaderboards;
using test::FakeSignIn;
using test::FakeVideos;
using test::FakeWeb;

// --- Pieces ---------------------------------------------------------------------------------

/// A board piece reduced to what the saved board needs: it stands at its target and writes its
/// value under its new cell each time the sweep sensor reaches it. A copy spawned away from the
/// spawn column is a restored one and takes its value from its cell.
struct Piece : Behaviour {
    bool pickup = false;
    int value = 0;
    // The x the piece should stand at, despite the name; frame() moves the object there.
    float Y = 0;
    int sweeps = 0;
    const char* typeName() const override { return "Piece"; }
    // Runs once per copy and tells a new piece from a restored one by its x alone. A new block
    // takes three times the controller's LV at this moment, for example 42 at LV 14, so LV has to
    // be set before the piece starts. A new pickup takes -1.
    void start() override {
        Vec3 p = object().position();
        if (p.x >= 48) {
            Y = 44;
            auto* c = scene().findWithTag("create")->get<create>();
            value = pickup ? -1 : 3 * c->LV;
        } else {
            Y = p.x;
            // The key must match the one the piece was saved under, so a restored copy has to be
            // spawned exactly on its cell.
            value = scene().store().getInt(cellKey(static_cast<int>(p.x), static_cast<int>(p.y)));
        }
    }
    // Only x is corrected. A piece spawned at 48 has Y = 44 and therefore stands at 44 after its
    // first frame step.
    void frame() override {
        Vec3 p = object().position();
        object().setPosition({Y, p.y, p.z});
    }
    void overlap(Object& other) override {
        if (other.tag() != "addY") return;
        ++sweeps;
        // Y moves before the key is built: a piece standing at 44 writes its value under x = 40,
        // although the object itself follows only in its next frame().
        Y -= 4;
        scene().store().setInt(cellKey(Y, object().position().y), value);
    }
};

inline BodyDesc box(float hx, float hy, bool sensor) {
    BodyDesc d;
    d.type = BodyType::Static;
    ShapeDesc s;
    s.halfExtents = {hx, hy};
    s.sensor = sensor;
    d.shapes.push_back(s);
    return d;
}

constexpr float kDt = 0.125f;  // exact in binary, so advance stages land on whole frames

/// The controller's scene. Build it, preset the store if needed, then `begin()`.
struct FlowScene {
    // Shared with the file object inside each scene's store, so the committed values survive when
    // build() replaces the scene.
    std::shared_ptr<Disk> disk = std::make_shared<Disk>();
    std::unique_ptr<Scene> scene;
    // The fakes are not rebuilt by relaunch(), so their counts add up over several launches.
    FakeVideos videos;
    FakeSignIn signIn;
    FakeLeaderboards boards;
    FakeWeb web;

    create* ctl = nullptr;
    Gun* gun = nullptr;
    GameOverCollider* gameOver = nullptr;
    Object *controller = nullptr, *g1 = nullptr, *g2 = nullptr, *g3 = nullptr, *g4 = nullptr, *g5 = nullptr;
    Object *pad1 = nullptr, *pad2 = nullptr, *backG = nullptr, *sweep = nullptr;
    Object *score = nullptr, *scoreTop = nullptr, *score3 = nullptr, *scoreTop3 = nullptr, *scoreTop5 = nullptr;
    Object *tatk = nullptr, *tsx = nullptr, *buttonAtk = nullptr, *buttonSx = nullptr;
    const Template *block = nullptr, *pickup = nullptr, *restorer = nullptr, *pauseSound = nullptr;

    explicit FlowScene(unsigned seed = 1) { build(seed); }

    /// Starts again on what the file holds, as after a kill (memory lost) and a new launch.
    void relaunch(unsigned seed = 1) { build(seed); }

    void build(unsigned seed) {
        // Replaces any earlier scene together with its objects. The pointers of this struct are
        // all assigned again below, but a reference a test took to an object before relaunch() is
        // dangling afterwards.
        scene = std::make_unique<Scene>(std::make_unique<Store>(std::make_unique<DiskFile>(disk)),
                                        std::make_unique<BoxWorld>());
        Scene& s = *scene;
        // A fixed seed makes the random choices of a run repeatable.
        s.random().seed(seed);
        s.time().fixedDeltaTime = kDt;
        s.services().videos = &videos;
        s.services().signIn = &signIn;
        s.services().leaderboards = &boards;
        s.services().web = &web;

        block = s.addTemplate("block", [](Object& o) {
            o.setTag("RacketRight");
            o.addBody(box(0.5f, 0.5f, false));
            o.add<Piece>();
        });
        pickup = s.addTemplate("pickup", [](Object& o) {
            o.addBody(box(0.5f, 0.5f, false));
            o.add<Piece>().pickup = true;
        });
        pauseSound = s.addTemplate("pauseSound", [](Object&) {});

        controller = &s.create("create");
        controller->setTag("create");
        // The odd position and tilt let the pause test see that the sound appears at the
        // controller's x and y, one lower in z and without its rotation. At the origin those cases
        // would look alike.
        controller->setPosition({1, 2, 3});
        controller->setRotation({0, 0, 30});
        ctl = &controller->add<create>();

        // The builder reads block and pickup through this when it runs, so both have to be
        // assigned first.
        restorer = s.addTemplate("restorer", [this](Object& o) {
            auto& r = o.add<SaveOpen>();
            r.G4 = block;
            r.GAdd = pickup;
        });

        auto screen = [&](const char* name) {
            Object& o = s.create(name);
            o.setActive(false);
            return &o;
        };
        g1 = screen("G1L");
        g2 = screen("G2L");
        g3 = screen("G3L");
        g4 = screen("G4L");
        g5 = screen("G5L");
        pad1 = screen("Button1");
        pad2 = screen("Button2");
        backG = screen("BackG");
        backG->addButton();
        auto label = [&](const char* name) {
            Object& o = s.create(name);
            o.addText();
            return &o;
        };
        score = label("Score");
        scoreTop = label("ScoreTop");
        score3 = label("Score3L");
        scoreTop3 = label("ScoreTop3L");
        scoreTop5 = label("ScoreTop5L");
        tatk = label("Tatkx2");
        tsx = label("Tsx2");
        buttonAtk = &s.create("Buttonatkx2");
        buttonAtk->addButton();
        buttonSx = &s.create("Buttonx2");
        buttonSx->addButton();

        sweep = &s.create("addY");
        sweep->setTag("addY");
        // The box spans x from -50 to 60 and y from -25 to 25. That covers the spawn column at 48
        // and every cell that savedCells() looks at, so one activation reaches the whole board.
        sweep->setPosition({5, 0, 0});
        sweep->addBody(box(55, 25, true));
        // Starts hidden; settle() and the tests take its active state as the sign that a sweep is
        // running.
        sweep->setActive(false);

        Object& over = s.create("GameOverCollider");
        gameOver = &over.add<GameOverCollider>();

        // Inactive, so the launcher's own steps stay out: the tests play its counters.
        Object& launcher = s.create("Gun");
        gun = &launcher.add<Gun>();
        launcher.setActive(false);

        // All of this wiring has to be in place before begin() wakes the scene.
        ctl->G4 = block;
        ctl->GAdd = pickup;
        ctl->SaveOpenG = restorer;
        ctl->Bgmopen2L = pauseSound;
        ctl->addY = sweep->ref();
        ctl->Button1 = pad1->ref();
        ctl->Button2 = pad2->ref();
        ctl->gun = launcher.ref();
        ctl->Tatkx2 = tatk->ref();
        ctl->Tsx2 = tsx->ref();
        ctl->Buttonatkx2 = buttonAtk->ref();
        ctl->Buttonx2 = buttonSx->ref();
        ctl->Score = score->ref();
        ctl->ScoreTop = scoreTop->ref();
        ctl->Score3L = score3->ref();
        ctl->ScoreTop3L = scoreTop3->ref();
        ctl->ScoreTop5L = scoreTop5->ref();
        ctl->G1L = g1->ref();
        ctl->G2L = g2->ref();
        ctl->G3L = g3->ref();
        ctl->G4L = g4->ref();
        ctl->G5L = g5->ref();
        ctl->GGameOverCollider = over.ref();
        ctl->BackG = backG->ref();
    }

    Store& store() { return scene->store(); }

    /// Wakes the scene and runs the first frame (the start steps).
    void begin() {
        scene->wakeAll();
        step();
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) scene->frame(kDt);
    }

    std::vector<Object*> named(const std::string& name) const {
        std::vector<Object*> out;
        // Objects marked for removal can still be in the scene's list, so they are skipped here
        // and in piecesAt().
        for (Object* o : scene->objects())
            if (o->name() == name && !o->removing()) out.push_back(o);
        return out;
    }
    /// Pieces (blocks and pickups) standing at x.
    std::vector<Object*> piecesAt(float x) const {
        std::vector<Object*> out;
        for (Object* o : scene->objects())
            if (o->get<Piece>() && !o->removing() && o->position().x == x) out.push_back(o);
        return out;
    }
    Object& spawnBall(const std::string& tag) {
        Object& b = scene->create("Ball");
        b.setTag(tag);
        return b;
    }
    /// Plays one volley's bookkeeping: the launcher counts one level more.
    void finishVolley() {
        // The launcher is inactive and never counts by itself, so both counters are moved by hand
        // and kept equal. The controller notices the change in its next frame.
        gun->NexLvfa += 1;
        gun->NexLv = gun->NexLvfa;
    }
    /// Frames until the running board advance (if any) is over and its sensor hidden.
    void settle() {
        // The loop gives up after 40 frames, which is 5 s at normal speed, and does not report it.
        // A test that relies on a finished advance should check the state it needs.
        for (int i = 0; i < 40 && (ctl->YI != 0 || sweep->activeSelf() || ctl->I != 0); ++i) step();
    }
    /// Saved cells (x -40..40) holding a value, from memory.
    std::map<std::string, int> savedCells() {
        std::map<std::string, int> out;
        // Columns lie 4 apart and the range ends at 40, so a piece still standing at 44 or 48 does
        // not appear until a sweep has made it write. A missing key reads as 0 and is left out,
        // while a pickup's -1 is kept.
        for (int x = -40; x <= 40; x += 4)
            for (int y = -20; y <= 20; y += 4)
                if (int v = store().getInt(cellKey(x, y))) out[cellKey(x, y)] = v;
        return out;
    }
    // Reads the same cells from the disk and not from memory. Comparing the result with
    // savedCells() shows whether the board would survive a kill.
    std::map<std::string, int> durableCells() const {
        std::map<std::string, int> out;
        for (int x = -40; x <= 40; x += 4)
            for (int y = -20; y <= 20; y += 4)
                if (int v = durableInt(*disk, cellKey(x, y))) out[cellKey(x, y)] = v;
        return out;
    }
};

}  // namespace salvo::flow_test
