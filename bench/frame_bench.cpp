// A full frame of the runtime on the worst board (no drawing), side by side with a bare Box2D
// world holding the same bodies stepped the same way; and the same frame with 1 to 1,000 balls.
//
// Every volley runs kEpisode frames and is then fired again from the same spots, so the figures
// are of balls in flight among the blocks. The first frame of a volley (every ball's start step at
// once) is left out: the launcher fires one ball every 0.1 s.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "board/numbered_block.h"
#include "launcher/gun.h"
#include "platform/profile.h"
#include "platform/trajectory.h"
#include "worst_board.h"

namespace salvo::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEpisode = 30;
constexpr float kVolleyAngle = 60, kVolleyForce = 40;  // the launcher's own speed, steeply up into the board
constexpr int32 kVelocityIterations = 8, kPositionIterations = 3;  // as the runtime steps
constexpr float kRestitutionThreshold = 0.01f;

double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

/// What a bare world may do differently from the game's, to show where Box2D's own time goes.
struct Variant {
    bool staticBlocks = false;  ///< kinematic pieces as static bodies
    bool noBullets = false;     ///< balls without continuous collision against each other
    bool idleAsleep = true;     ///< pieces at rest put to sleep before each step, as the runtime does
};

/// A plain b2World with the bodies of the runtime's world: same shapes, scales, placements,
/// velocities and switches, no listener and none of the runtime's own work. Built once, like the
/// runtime's world (its tree grows the same way); each volley swaps only the balls, as the runtime
/// destroys and spawns them.
class BareWorld {
public:
    explicit BareWorld(Scene& scene, Variant variant = {})
        : world_(b2Vec2(scene.physics().gravity().x, scene.physics().gravity().y)), variant_(variant) {
        world_.SetAllowSleeping(false);
        for (Object* o : scene.objects())
            if (const Body* body = o->body(); body && body->id()) {
                b2Body* b = mirror(scene, *o);
                if (body->desc.type == BodyType::Dynamic) balls_.push_back(b);
            }
    }
    /// Takes the previous volley's balls away and mirrors the runtime's balls as they are now.
    void replaceBalls(Scene& scene) {
        for (b2Body* b : balls_) world_.DestroyBody(b);
        balls_.clear();
        for (Object* o : scene.objects())
            if (const Body* body = o->body(); body && body->id() && body->desc.type == BodyType::Dynamic)
                balls_.push_back(mirror(scene, *o));
    }
    void step(float dt) {
        // Sleeping bodies seed no island of their own; a ball touching one still takes it in.
        if (variant_.idleAsleep)
            for (b2Body* b = world_.GetBodyList(); b; b = b->GetNext())
                if (b->GetType() == b2_kinematicBody && b->GetLinearVelocity() == b2Vec2_zero &&
                    b->GetAngularVelocity() == 0)
                    b->SetAwake(false);
        world_.Step(dt, kVelocityIterations, kPositionIterations);
    }
    /// Every body's placement and velocity, in the world's order.
    std::vector<float> state() const {
        std::vector<float> out;
        for (const b2Body* b = world_.GetBodyList(); b; b = b->GetNext())
            out.insert(out.end(), {b->GetPosition().x, b->GetPosition().y, b->GetAngle(), b->GetLinearVelocity().x,
                                   b->GetLinearVelocity().y});
        return out;
    }

private:
    b2Body* mirror(Scene& scene, const Object& o) {
        PhysicsWorld& physics = scene.physics();
        const Body* body = o.body();
        const BodyId id = body->id();
        b2BodyDef def;
        def.type = body->desc.type == BodyType::Dynamic                               ? b2_dynamicBody
                   : body->desc.type == BodyType::Kinematic && !variant_.staticBlocks ? b2_kinematicBody
                                                                                      : b2_staticBody;
        def.position = {physics.position(id).x, physics.position(id).y};
        def.angle = physics.angle(id) / kRadToDeg;
        def.linearVelocity = {physics.velocity(id).x, physics.velocity(id).y};
        def.bullet = body->desc.bullet && !variant_.noBullets;
        def.fixedRotation = body->constraints().freezeRotation;
        def.gravityScale = body->desc.gravityScale;
        def.enabled = o.activeInHierarchy() && body->colliderEnabled;
        b2Body* b = world_.CreateBody(&def);
        const Vec2 scale = o.worldScale();
        const float sx = std::fabs(scale.x), sy = std::fabs(scale.y);
        for (const ShapeDesc& s : body->desc.shapes) {
            b2FixtureDef fd;
            fd.isSensor = s.sensor;
            fd.friction = s.friction;
            fd.restitution = s.restitution;
            fd.restitutionThreshold = kRestitutionThreshold;
            fd.density = s.density;
            fd.filter.groupIndex = static_cast<int16_t>(s.group);
            b2CircleShape circle;
            b2PolygonShape box;
            const b2Vec2 offset(s.offset.x * scale.x, s.offset.y * scale.y);
            if (s.kind == ShapeDesc::Kind::Circle) {
                circle.m_p = offset;
                circle.m_radius = std::max(0.001f, s.radius * std::max(sx, sy));
                fd.shape = &circle;
            } else {
                box.SetAsBox(std::max(0.001f, s.halfExtents.x * sx), std::max(0.001f, s.halfExtents.y * sy), offset, 0);
                fd.shape = &box;
            }
            b->CreateFixture(&fd);
        }
        return b;
    }

    b2World world_;
    Variant variant_;
    std::vector<b2Body*> balls_;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double percentile99(std::vector<double> v) {
    if (v.empty()) return 0;
    const std::size_t rank = std::min(v.size() - 1,
                                      static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(v.size()))) - 1);
    std::nth_element(v.begin(), v.begin() + static_cast<long>(rank), v.end());
    return v[rank];
}

/// One measured frame per call: its time, Box2D's own step time inside it and its phases, kept for
/// the medians, and the heap allocations it made.
class FrameSamples {
public:
    FrameSamples() {
        frames_.reserve(kKept);
        engine_.reserve(kKept);
        for (auto& p : phases_) p.reserve(kKept);
    }

    double measure(Scene& scene) {
        const long before = allocationCount();
        const auto t0 = Clock::now();
        scene.frame(kFrameTime);
        const double us = microsSince(t0);
        allocations_ += allocationCount() - before;
        if (frames_.size() < kKept) {
            frames_.push_back(us);
            engine_.push_back(scene.physics().engineStepMicros());
            for (int i = 0; i < kPhaseCount; ++i)
                phases_[static_cast<std::size_t>(i)].push_back(scene.lastPhases()[static_cast<std::size_t>(i)]);
        }
        return us;
    }

    double frameMedian() const { return median(frames_); }

    /// The frame's median and 99th percentile, where it goes (the physics phase holds the Box2D step,
    /// "steps" the behaviours' frame steps), its allocations and its ratio to Box2D's own step.
    void report(benchmark::State& state) const {
        const double frameUs = frameMedian(), engineUs = median(engine_);
        auto phaseMedian = [&](Phase p) { return median(phases_[static_cast<std::size_t>(p)]); };
        state.counters["median_us"] = frameUs;
        state.counters["p99_us"] = percentile99(frames_);
        state.counters["start_us"] = phaseMedian(Phase::Start);
        state.counters["physics_us"] = phaseMedian(Phase::Physics);
        state.counters["steps_us"] = phaseMedian(Phase::Frame);
        state.counters["removal_us"] = phaseMedian(Phase::Removal);
        state.counters["allocs"] = static_cast<double>(allocations_) / static_cast<double>(state.iterations());
        state.counters["engine_us"] = engineUs;
        state.counters["x_engine"] = engineUs > 0 ? frameUs / engineUs : 0;
    }

private:
    static constexpr std::size_t kKept = 1 << 16;
    std::vector<double> frames_, engine_;
    std::array<std::vector<double>, kPhaseCount> phases_;
    long allocations_ = 0;
};

/// Runs volleys of `balls` on `board`, one measured frame per iteration, and gives the frame's
/// median. With `bare`, each frame is followed by a step of a bare world built once and given the
/// balls at each volley's start.
double runVolleys(benchmark::State& state, WorstBoard& board, int balls, bool bare) {
    Scene& scene = board.scene();
    FrameSamples samples;
    std::vector<double> steps;
    steps.reserve(1 << 16);
    std::unique_ptr<BareWorld> world;
    int inEpisode = kEpisode;
    long inFlight = 0;
    const long commitsBefore = scene.store().commitCount();

    for (auto _ : state) {
        if (inEpisode == kEpisode) {
            board.volley(balls);
            scene.frame(kFrameTime);
            scene.takeSounds();
            if (bare && !world)
                world = std::make_unique<BareWorld>(scene);
            else if (bare)
                world->replaceBalls(scene);
            inEpisode = 0;
        }
        ++inEpisode;
        state.SetIterationTime(samples.measure(scene) / 1e6);
        scene.takeSounds();
        inFlight += board.ballsInFlight();
        if (bare) {
            const auto t1 = Clock::now();
            world->step(kFrameTime);
            if (steps.size() < steps.capacity()) steps.push_back(microsSince(t1));
        }
    }

    const double n = static_cast<double>(state.iterations());
    samples.report(state);
    state.counters["balls"] = static_cast<double>(inFlight) / n;
    state.counters["commits"] = static_cast<double>(scene.store().commitCount() - commitsBefore) / n;
    const double frameUs = samples.frameMedian();
    if (bare) {
        const double bareUs = median(steps);
        state.counters["box2d_us"] = bareUs;
        state.counters["x_box2d"] = bareUs > 0 ? frameUs / bareUs : 0;
    }
    return frameUs;
}

// Frames of the worst board: 77 blocks, 11 pickups and 100 balls in flight, next to the bare world.
void BM_WorstBoardFrame(benchmark::State& state) {
    WorstBoard board;
    runVolleys(state, board, 100, true);
}
BENCHMARK(BM_WorstBoardFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The game's own launcher fires 100 balls (one every 0.1 s) into the full board, aimed up into
// it, and every frame of the volley is measured: the balls hit blocks, bounce off the walls and
// leave by the floor, so 8 to 21 are in flight. "contacts" and "hits" (hit points taken) per
// frame show that the balls really do hit; a board they miss shows itself by zeros.
void BM_RealVolley(benchmark::State& state) {
    WorstBoard board;
    Scene& scene = board.scene();
    Object* launcher = nullptr;
    for (Object* o : scene.objects())
        if (o->get<Gun>()) launcher = o;
    if (!launcher) {
        state.SkipWithError("no launcher");
        return;
    }
    Gun& gun = *launcher->get<Gun>();
    std::vector<std::pair<ObjectRef, int>> pieces;
    for (Object* o : scene.objects())
        if (HP* hp = o->get<HP>()) pieces.emplace_back(o->ref(), hp->Hp);
    auto hitPoints = [&] {
        long sum = 0;
        for (auto& [ref, saved] : pieces)
            if (Object* o = ref.get()) sum += o->get<HP>()->Hp;
        return sum;
    };

    FrameSamples samples;
    long contacts = 0, hits = 0, inFlight = 0;
    bool volley = false;
    for (auto _ : state) {
        if (!volley || (gun.Balls == 0 && board.ballsInFlight() == 0)) {
            for (auto& [ref, saved] : pieces)
                if (Object* o = ref.get()) o->get<HP>()->Hp = saved;
            launcher->setRotation({0, 0, kVolleyAngle});
            gun.force = kVolleyForce;
            gun.Balls = 100;
            volley = true;
        }
        const long before = hitPoints();
        state.SetIterationTime(samples.measure(scene) / 1e6);
        scene.takeSounds();
        for (const PhysicsEvent& e : scene.lastPhysicsEvents()) contacts += e.kind == PhysicsEvent::Kind::Contact;
        hits += before - hitPoints();
        inFlight += board.ballsInFlight();
    }
    const double n = static_cast<double>(state.iterations());
    samples.report(state);
    state.counters["balls"] = static_cast<double>(inFlight) / n;
    state.counters["contacts"] = static_cast<double>(contacts) / n;
    state.counters["hits"] = static_cast<double>(hits) / n;
}
BENCHMARK(BM_RealVolley)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same board with 1 to 1,000 smaller balls, so that a thousand fit left of the board. Each
// count's median is kept, so the other counts show their cost against 100 balls'.
std::map<int, double>& growthMedians() {
    static std::map<int, double> m;
    return m;
}

void BM_FrameGrowth(benchmark::State& state) {
    const int balls = static_cast<int>(state.range(0));
    WorstBoard board(0.05f);
    const double frameUs = runVolleys(state, board, balls, true);
    growthMedians()[balls] = frameUs;
    if (auto it = growthMedians().find(100); it != growthMedians().end() && balls != 100 && it->second > 0)
        state.counters["x_100_balls"] = frameUs / it->second;
}
BENCHMARK(BM_FrameGrowth)
    ->ArgName("balls")
    ->Arg(100)
    ->Arg(1)
    ->Arg(10)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Box2D alone on the worst board, as the game builds it and as it might: pieces as static bodies
// (they move only when the board advances), balls without continuous collision among themselves.
// Both change trajectories, so neither is the game's; the figures say what each would save.
void BM_Box2dWorstBoard(benchmark::State& state) {
    const Variant variant{state.range(0) != 0, state.range(1) != 0, state.range(4) != 0};
    WorstBoard board(state.range(2) / 100.0f);
    const int balls = static_cast<int>(state.range(3));
    std::vector<double> steps;
    steps.reserve(1 << 16);
    std::unique_ptr<BareWorld> world;
    int inEpisode = kEpisode;
    for (auto _ : state) {
        if (inEpisode == kEpisode) {
            board.volley(balls);
            board.scene().frame(kFrameTime);
            board.scene().takeSounds();
            if (!world)
                world = std::make_unique<BareWorld>(board.scene(), variant);
            else
                world->replaceBalls(board.scene());
            inEpisode = 0;
        }
        ++inEpisode;
        const auto t0 = Clock::now();
        world->step(kFrameTime);
        const double us = microsSince(t0);
        state.SetIterationTime(us / 1e6);
        if (steps.size() < steps.capacity()) steps.push_back(us);
    }
    state.counters["step_us"] = median(steps);
}
BENCHMARK(BM_Box2dWorstBoard)
    ->ArgNames({"static_blocks", "no_bullets", "size_pct", "balls", "idle_asleep"})
    ->ArgsProduct({{0, 1}, {0, 1}, {25}, {100}, {0}})
    ->ArgsProduct({{0}, {0}, {25}, {1, 100}, {1}})
    ->ArgsProduct({{0, 1}, {0, 1}, {5}, {1000}, {0}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Whether idle pieces asleep change anything: two bare worlds from the same volley, stepped side
// by side, must hold the same numbers after every step.
void BM_IdleAsleepSameWorld(benchmark::State& state) {
    WorstBoard board;
    long differing = 0, steps = 0;
    for (auto _ : state) {
        board.volley(100);
        board.scene().frame(kFrameTime);
        board.scene().takeSounds();
        BareWorld awake(board.scene()), asleep(board.scene(), {false, false, true});
        for (int i = 0; i < 240; ++i) {
            awake.step(kFrameTime);
            asleep.step(kFrameTime);
            ++steps;
            differing += awake.state() != asleep.state();
        }
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["differing"] = static_cast<double>(differing);
}
BENCHMARK(BM_IdleAsleepSameWorld)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace salvo::bench

namespace salvo::bench {
namespace {

// The launcher's preview on the full board at the angles the bot aims at: the whole path cast in
// stretches (the game's), and one ray cast per segment as it was done before, side by side.
void BM_Preview(benchmark::State& state) {
    const bool perSegment = state.range(0) != 0;
    WorstBoard board;
    Scene& scene = board.scene();
    Gun* gun = nullptr;
    for (Object* o : scene.objects())
        if (Gun* g = o->get<Gun>()) gun = g;
    if (!gun || !gun->tp || !gun->launchPoint) {
        state.SkipWithError("no launcher preview");
        return;
    }
    TrajectoryPreview& tp = *gun->tp;
    const Vec2 start = gun->launchPoint->position().xy(), gravity = scene.physics().gravity();
    std::vector<Vec2> path;
    long met = 0;
    int turn = 0;
    for (auto _ : state) {
        const float angle = radians(18.0f + static_cast<float>(turn++ % 63));
        const Vec2 v = Vec2{std::cos(angle), std::sin(angle)} * gun->force;
        if (!perSegment) {
            tp.predict(scene, start, v, gravity, 0);
            met += tp.hit.get() != nullptr;
            continue;
        }
        path.clear();
        Vec2 p = start, u = v;
        path.push_back(p);
        const float dt = 1.0f - tp.accuracy;
        for (int i = 0; i < tp.maxSteps; ++i) {
            u = u + gravity * dt;
            p = p + u * dt;
            path.push_back(p);
        }
        met += scene.physics().PhysicsWorld::castPath(path).has_value();
    }
    state.counters["met"] = static_cast<double>(met) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Preview)->ArgName("per_segment")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace salvo::bench
