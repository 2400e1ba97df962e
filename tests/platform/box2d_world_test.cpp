/*
 * Checks the Box2D-backed PhysicsWorld from outside, by building small scenes, stepping them and
 * comparing the reported events, positions and velocities with values worked out by hand. The
 * descriptor helpers feed the World fixture, whose run() steps the world, returns the events of
 * that call and also adds them to a history for the whole test. Only beginnings are reported: a
 * pair that stays together or parts adds no event, so a repeated event means that the pair
 * separated, or was switched off, in between. Changes made between steps show up as events in the
 * next run().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <tuple>
#include <vector>

#include "platform/box2d/box2d_physics.h"
#include "platform/physics.h"

namespace salvo {
namespace {

// Step counts turn into time through this: run(30) is half a second, and a ball at speed 100
// covers 100 / 60 = 1.67 units in one step.
constexpr float kStep = 1.0f / 60.0f;
using Kind = PhysicsEvent::Kind;

// The positions in the tests count on the radius of 0.5: a ball meeting a face at x = 5 touches it
// when its centre is at 4.5.
BodyDesc ballDesc(float restitution = 1.0f) {
    BodyDesc d;
    d.type = BodyType::Dynamic;
    d.bullet = true;
    ShapeDesc s;
    s.kind = ShapeDesc::Kind::Circle;
    s.radius = 0.5f;
    s.restitution = restitution;
    d.shapes = {s};
    return d;
}

BodyDesc boxDesc(BodyType type, Vec2 half, bool sensor = false) {
    BodyDesc d;
    d.type = type;
    ShapeDesc s;
    // Half extents, so {0.5, 4} makes a box 1 wide and 8 high. The shape's kind is left at the
    // default of ShapeDesc.
    s.halfExtents = half;
    s.sensor = sensor;
    d.shapes = {s};
    return d;
}

// Which body of a pair is a and which is b is left open, so both orders match.
bool samePair(const PhysicsEvent& e, BodyId a, BodyId b) { return (e.a == a && e.b == b) || (e.a == b && e.b == a); }

int count(const std::vector<PhysicsEvent>& events, Kind kind, BodyId a, BodyId b) {
    int n = 0;
    // The comparison yields a bool that adds 0 or 1, so an event counts only if both its kind and
    // its pair match.
    for (const PhysicsEvent& e : events) n += e.kind == kind && samePair(e, a, b);
    return n;
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty world
// and an empty event history.
class World : public ::testing::Test {
protected:
    std::unique_ptr<PhysicsWorld> world = makeBox2dWorld();
    std::vector<PhysicsEvent> events;

    BodyId ball(Vec2 at, Vec2 v, float restitution = 1.0f) {
        BodyId id = world->create(ballDesc(restitution), at, 0, {1, 1});
        world->setVelocity(id, v);
        return id;
    }
    BodyId box(BodyType type, Vec2 at, Vec2 half, bool sensor = false) {
        return world->create(boxDesc(type, half, sensor), at, 0, {1, 1});
    }
    /// Steps `n` times; returns this call's events.
    std::vector<PhysicsEvent> run(int n) {
        // One vector collects all n steps, which relies on step() appending to it: the three
        // bounces that run(150) has to return happen in three different steps.
        std::vector<PhysicsEvent> out;
        for (int i = 0; i < n; ++i) world->step(kStep, out);
        // The history spans all calls within a test. Checks on `events` therefore see everything
        // since the start, while checks on the returned vector see this call alone.
        events.insert(events.end(), out.begin(), out.end());
        return out;
    }
};

// --- Contacts ------------------------------------------------------------------------------------

class ContactBetweenBlocks : public World, public ::testing::WithParamInterface<BodyType> {};

TEST_P(ContactBetweenBlocks, EachBounceBeginsOnce) {
    world->setGravity({0, 0});
    // Inner faces at x = -5 and 5: the ball's centre runs between -4.5 and 4.5, hitting the right
    // block at 0.45 s and 2.25 s and the left one at 1.35 s.
    BodyId left = box(GetParam(), {-5.5f, 0}, {0.5f, 4});
    BodyId right = box(GetParam(), {5.5f, 0}, {0.5f, 4});
    BodyId b = ball({0, 0}, {10, 0});
    // 150 steps are 2.5 s, past the third hit at 2.25 s and short of the fourth at 3.15 s.
    run(150);
    EXPECT_EQ(count(events, Kind::Contact, b, right), 2);
    EXPECT_EQ(count(events, Kind::Contact, b, left), 1);
    EXPECT_EQ(events.size(), 3u);
    // With restitution 1 three bounces must leave the speed of 10 as it was; the tolerance allows
    // a loss of half a percent.
    EXPECT_NEAR(world->velocity(b).length(), 10.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(BlockTypes, ContactBetweenBlocks, ::testing::Values(BodyType::Static, BodyType::Kinematic));

TEST_F(World, RestingOnTwoShapesOfOneBodyIsOneContact) {
    BodyDesc floor = boxDesc(BodyType::Static, {0.9f, 0.5f});
    // push_back may be given an element of its own vector; the standard requires this to work even
    // when the storage is reallocated.
    floor.shapes.push_back(floor.shapes[0]);
    // The two floor boxes cover x from -1.9 to -0.1 and from 0.1 to 1.9. The plank reaches from -2
    // to 2, so it lies on both, and the two touching shape pairs must be reported as one contact
    // between bodies.
    floor.shapes[0].offset = {-1, 0};
    floor.shapes[1].offset = {1, 0};
    BodyId ground = world->create(floor, {0, 0}, 0, {1, 1});
    BodyDesc plank = boxDesc(BodyType::Dynamic, {2, 0.25f});
    BodyId p = world->create(plank, {0, 1.5f}, 0, {1, 1});
    run(120);
    EXPECT_EQ(count(events, Kind::Contact, p, ground), 1);
    EXPECT_EQ(events.size(), 1u);
    // The floor's top is at 0.5 and the plank is 0.25 thick below its centre, so it comes to rest
    // at 0.75.
    EXPECT_NEAR(world->position(p).y, 0.75f, 0.05f);
}

TEST_F(World, ShapesOfOneNegativeGroupPassThroughEachOtherButNotTheRest) {
    world->setGravity({0, 0});
    BodyDesc grouped = ballDesc(1.0f);
    // In Box2D shapes that share a negative group never collide with each other, while pairs
    // outside the group follow the usual rules.
    grouped.shapes[0].group = -1;
    BodyId a = world->create(grouped, {-3, 0}, 0, {1, 1});
    BodyId b = world->create(grouped, {3, 0}, 0, {1, 1});
    BodyId wall = box(BodyType::Kinematic, {8, 0}, {0.5f, 5});
    BodyId gate = box(BodyType::Static, {0, 0}, {0.2f, 5}, true);
    world->setVelocity(a, {20, 0});
    world->setVelocity(b, {-20, 0});
    // After 12 steps, 0.2 s, a has gone from -3 to 1 and b from 3 to -1. They met at x = 0, and a
    // has also crossed the gate.
    run(12);
    EXPECT_EQ(count(events, Kind::Contact, a, b), 0);
    EXPECT_GT(world->position(a).x, 0) << "a flew through b";
    EXPECT_EQ(count(events, Kind::Overlap, a, gate), 1) << "a group keeps its sensors";
    // The wall's face is at 7.5, so a hits it with its centre at 7, after 10 units or 0.5 s. These
    // steps take the total to 0.7 s, enough for one hit and too little to get back to the gate.
    run(30);
    EXPECT_EQ(count(events, Kind::Contact, a, wall), 1) << "and its walls, resting kinematic ones too";
}

// --- Overlaps ------------------------------------------------------------------------------------

TEST_F(World, FallingBallOverlapsStaticSensorOnceAndPassesThrough) {
    BodyId sensor = box(BodyType::Static, {0, 0}, {2, 0.5f}, true);
    BodyId b = ball({0, 3}, {0, 0}, 0.0f);
    run(90);
    EXPECT_EQ(count(events, Kind::Overlap, b, sensor), 1);
    // The ball also leaves the sensor on its way down, and that must add no event.
    EXPECT_EQ(events.size(), 1u);
    EXPECT_LT(world->position(b).y, -2.0f);
}

TEST_F(World, TheEngineStepIsTimedOnlyWhileAsked) {
    ball({0, 3}, {1, 0});
    run(1);
    EXPECT_GT(world->engineStepMicros(), 0);
    world->setTimed(false);
    // Switching the timing off clears the last reading at once, without waiting for another step.
    EXPECT_EQ(world->engineStepMicros(), 0);
    run(1);
    EXPECT_EQ(world->engineStepMicros(), 0) << "an untimed step reads no clock";
}

// No case has a dynamic body, and Box2D makes no contacts between static and kinematic bodies, so
// these overlaps cannot rest on the engine's contacts.
struct MovedCase {
    BodyType moverType;
    bool moverIsSensor;
    bool targetIsSensor;
};

class MovedIntoSensor : public World, public ::testing::WithParamInterface<MovedCase> {};

TEST_P(MovedIntoSensor, BeginsOnEachEntry) {
    const MovedCase c = GetParam();
    BodyId target = box(BodyType::Static, {0, 0}, {1, 1}, c.targetIsSensor);
    BodyId mover = box(c.moverType, {10, 0}, {0.5f, 0.5f}, c.moverIsSensor);
    run(2);
    EXPECT_TRUE(events.empty());

    // The mover now spans x from 0 to 1 and lies within the target, which spans -1 to 1. It got
    // there by a jump, not by moving through the edge.
    world->setTransform(mover, {0.5f, 0.2f}, 0);
    auto in = run(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].kind, Kind::Overlap);
    EXPECT_TRUE(samePair(in[0], mover, target));

    world->setTransform(mover, {-0.3f, 0}, 0);  // moved within: still the same overlap
    EXPECT_TRUE(run(5).empty());
    world->setTransform(mover, {10, 0}, 0);
    // Leaving is silent, but this step has to run for the world to see the pair apart; the next
    // entry then counts as a new one.
    EXPECT_TRUE(run(1).empty());
    world->setTransform(mover, {0, -0.8f}, 0);
    EXPECT_EQ(count(run(3), Kind::Overlap, mover, target), 1);
}

INSTANTIATE_TEST_SUITE_P(BodyTypes, MovedIntoSensor,
                         ::testing::Values(MovedCase{BodyType::Static, false, true},
                                           MovedCase{BodyType::Kinematic, false, true},
                                           MovedCase{BodyType::Static, true, false},
                                           MovedCase{BodyType::Kinematic, true, true}));

TEST_F(World, SensorSwitchedOnOverSevenBoxesOverlapsEachOnce) {
    std::vector<BodyId> boxes;
    // The centres run from y = -12 to 12 in steps of 4. Each box is 3.8 high, so gaps of 0.2 keep
    // them apart, and the sweep, reaching from -20 to 20, covers all seven.
    for (int row = 0; row < 7; ++row) boxes.push_back(box(BodyType::Static, {0, -12.0f + 4.0f * row}, {1.9f, 1.9f}));
    BodyId sweep = box(BodyType::Static, {0, 0}, {3, 20}, true);
    // Switched off before the first step, so the sweep has overlapped nothing yet when it comes
    // on.
    world->setEnabled(sweep, false);
    EXPECT_TRUE(run(3).empty());

    world->setEnabled(sweep, true);
    auto first = run(1);
    ASSERT_EQ(first.size(), 7u);
    for (BodyId b : boxes) EXPECT_EQ(count(first, Kind::Overlap, b, sweep), 1);
    world->setEnabled(sweep, true);  // shown again while shown: nothing new
    EXPECT_TRUE(run(10).empty());

    world->setEnabled(sweep, false);
    run(1);
    world->setEnabled(sweep, true);
    EXPECT_EQ(run(1).size(), 7u);
}

TEST_F(World, ShapeSwitchedOnInsideSensorBegins) {
    BodyId sensor = box(BodyType::Static, {0, 0}, {2, 2}, true);
    BodyId piece = box(BodyType::Kinematic, {0, 0}, {0.5f, 0.5f});
    EXPECT_EQ(run(1).size(), 1u);
    world->setEnabled(piece, false);
    EXPECT_TRUE(run(2).empty());
    world->setEnabled(piece, true);
    EXPECT_EQ(count(run(1), Kind::Overlap, piece, sensor), 1);
    world->setEnabled(sensor, false);  // off and on again between two steps: a new begin
    world->setEnabled(sensor, true);
    EXPECT_EQ(count(run(1), Kind::Overlap, piece, sensor), 1);
}

TEST_F(World, PieceGrowingInPlaceIntoARestingSensorBegins) {
    BodyId sensor = box(BodyType::Static, {0, 0}, {1, 1}, true);
    // The piece's left edge is at 1.5 and the sensor's right edge at 1, a gap of 0.5 that only the
    // scaling closes.
    BodyId piece = box(BodyType::Kinematic, {2, 0}, {0.5f, 0.5f});
    EXPECT_TRUE(run(5).empty()) << "neither moves: nothing begins";
    world->setScale(piece, {3, 3});  // its edge now at 0.5, inside the sensor; the body stays put
    EXPECT_EQ(count(run(3), Kind::Overlap, piece, sensor), 1);
    world->setScale(piece, {1, 1});
    EXPECT_TRUE(run(2).empty());
    world->setScale(piece, {3, 3});
    EXPECT_EQ(count(run(1), Kind::Overlap, piece, sensor), 1);
}

TEST_F(World, OverlapsOfOneStepFollowThePath) {
    world->setGravity({0, 0});
    // Created far one first, so body ids alone would give the wrong order.
    BodyId far = box(BodyType::Static, {1.2f, 0}, {0.05f, 5}, true);
    BodyId near = box(BodyType::Static, {0.2f, 0}, {0.05f, 5}, true);
    // The ball's front edge goes from -0.5 to 1.17 in one step, past the near sensor's face at
    // 0.15 and just past the far one's at 1.15. Both overlaps thus begin in the same step, and
    // only their order along the path can sort them.
    ball({-1.0f, 0}, {100, 0});
    auto out = run(1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].a == near || out[0].b == near);
    EXPECT_TRUE(out[1].a == far || out[1].b == far);
}

TEST_F(World, BallStoppingJustShortOfSensorBeginsOnlyWhenInside) {
    world->setGravity({0, 0});
    // After one step the ball's edge is 0.003 short of the sensor (whose polygon skin is 0.01 thick);
    // it enters during the next step.
    BodyId sensor = box(BodyType::Static, {1.5f + 0.5f + 0.013f + 0.5f, 0}, {0.5f, 5}, true);
    // 90 / 60 = 1.5 units a step: the edge is at 2.0 after the first step, with the sensor's face
    // at 2.013, and at 3.5 after the second.
    BodyId b = ball({0, 0}, {90, 0});
    EXPECT_TRUE(run(1).empty());
    EXPECT_EQ(count(run(3), Kind::Overlap, b, sensor), 1);
}

// --- Rebuild, enable, destroy --------------------------------------------------------------------

class Resting : public World {
protected:
    // 0 means no body here; SetUp fills in the ids.
    BodyId block = 0, sensor = 0, b = 0;
    void SetUp() override {
        block = box(BodyType::Static, {0, 0}, {2, 0.5f});
        // The sensor's shape sits off its body's origin, so scaling the body down moves it off the ball.
        BodyDesc zone = boxDesc(BodyType::Static, {1, 0.8f}, true);
        // The offset of -3 from a body at x = 3 puts the zone around x = 0, from y = 1.0 to 2.6,
        // where it covers the upper half of the ball.
        zone.shapes[0].offset = {-3, 0};
        sensor = world->create(zone, {3, 1.8f}, 0, {1, 1});
        // The ball's lower edge is at 0.5, exactly on the block's top, and with no restitution it
        // stays there.
        b = ball({0, 1}, {0, 0}, 0.0f);
        auto out = run(30);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can count on
        // exactly one contact and one overlap having begun.
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].kind, Kind::Contact);  // contacts come before overlaps
        EXPECT_EQ(out[1].kind, Kind::Overlap);
    }
};

TEST_F(Resting, ScaleRebuildBeginsNothingNew) {
    // The pairs must outlast each change of size. At 1.2 the zone's centre is at 3 - 3 * 1.2 =
    // -0.6 with a half width of 1.2, so it still reaches to x = 0.6, over the ball's centre.
    for (float s : {1.1f, 1.2f, 1.15f}) {
        world->setScale(block, {s, s});
        world->setScale(sensor, {s, s});
        world->setScale(b, {s, s});
        EXPECT_TRUE(run(2).empty()) << "scale " << s;
    }
    world->setScale(sensor, {0.1f, 0.1f});  // now at x = 2.7, clear of the ball
    EXPECT_TRUE(run(1).empty());
    world->setScale(sensor, {1, 1});
    EXPECT_EQ(count(run(1), Kind::Overlap, b, sensor), 1);
}

TEST_F(Resting, ReenabledBallBeginsAgainInOrder) {
    // Both pairs end here without an event, which lets them begin again once the ball is back.
    world->setEnabled(b, false);
    EXPECT_TRUE(run(3).empty());
    world->setEnabled(b, true);
    auto out = run(3);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, Kind::Contact);
    EXPECT_TRUE(samePair(out[0], b, block));
    EXPECT_EQ(out[1].kind, Kind::Overlap);
    EXPECT_TRUE(samePair(out[1], b, sensor));
}

TEST_F(Resting, DestroyWhileTouchingIsSafe) {
    // The block is destroyed while switched off, the sensor while it is on and still overlaps the
    // ball.
    world->setEnabled(block, false);
    world->destroy(block);
    world->destroy(sensor);
    world->destroy(sensor);  // twice: harmless
    world->destroy(0);
    EXPECT_EQ(world->bodyCount(), 1u);
    EXPECT_TRUE(run(30).empty());
    EXPECT_LT(world->position(b).y, 0.5f);  // falls now that the block is gone
    world->destroy(b);
    EXPECT_EQ(world->bodyCount(), 0u);
    // Steps a world with no bodies left; the check is that the call returns.
    run(1);
}

// --- Fast balls ----------------------------------------------------------------------------------

enum class Target { Wall, Block, Sensor, SensorBeforeWall };

// The tuple holds the target, the angle in degrees and the speed.
class FastBall : public World, public ::testing::WithParamInterface<std::tuple<Target, float, float>> {};

TEST_P(FastBall, NeverCrossesUnseen) {
    const auto [target, angleDeg, speed] = GetParam();
    world->setGravity({0, 0});
    // An id that stays 0 marks a body this target lacks, and the checks on it are skipped.
    BodyId wall = 0, sensor = 0;
    float face = 0;  // x of the solid face the ball meets
    switch (target) {
        case Target::Wall:
            wall = box(BodyType::Static, {6, 0}, {0.05f, 30});
            face = 5.95f;
            break;
        case Target::Block:
            wall = box(BodyType::Static, {6.5f, 0}, {2, 30});
            face = 4.5f;
            break;
        case Target::Sensor: sensor = box(BodyType::Static, {6, 0}, {0.05f, 30}, true); break;
        case Target::SensorBeforeWall:
            wall = box(BodyType::Static, {6, 0}, {0.05f, 30});
            // This sensor ends at 5.9, just 0.05 before the wall's face. The ball meets both in
            // nearly the same moment, and its bounce must not hide the overlap.
            sensor = box(BodyType::Static, {5.85f, 0}, {0.05f, 30}, true);
            face = 5.95f;
            break;
    }
    const float a = radians(angleDeg);
    BodyId b = ball({0, 0}, {speed * std::cos(a), speed * std::sin(a)});
    // Stepping singly checks the position after every step, so a ball that got through the wall is
    // caught where it happened. At speed 100 a step is over sixteen times the thin wall's
    // thickness.
    for (int i = 0; i < 45; ++i) {
        run(1);
        if (wall) {
            // A touching ball has its centre 0.5 before the face, so this allows it to sink in by
            // less than 0.05.
            ASSERT_LT(world->position(b).x, face - 0.45f) << "step " << i;
        }
    }
    if (wall) {
        EXPECT_EQ(count(events, Kind::Contact, b, wall), 1);
        EXPECT_LT(world->velocity(b).x, 0.0f);
    }
    if (sensor) {
        EXPECT_EQ(count(events, Kind::Overlap, b, sensor), 1);
    }
    if (target == Target::Sensor) {
        // Even the slowest case, 73 at 61 degrees, moves about 35 units a second along x and gets
        // to about 26 in 45 steps.
        EXPECT_GT(world->position(b).x, 7.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AnglesAndSpeeds, FastBall,
    ::testing::Combine(::testing::Values(Target::Wall, Target::Block, Target::Sensor, Target::SensorBeforeWall),
                       ::testing::Values(0.0f, 13.0f, -29.0f, 47.0f, 61.0f), ::testing::Values(100.0f, 73.0f, 119.0f)));

class SlowBall : public World, public ::testing::WithParamInterface<float> {};

// Box2D by default gives no restitution to hits slower than 1 m/s. The speeds here lie below that,
// and the ball must still come back.
TEST_P(SlowBall, KeepsBouncing) {
    world->setGravity({0, 0});
    const float speed = GetParam();
    box(BodyType::Static, {5.5f, 0}, {0.5f, 4});
    BodyId b = ball({4.5f - 0.1f, 0}, {speed, 0});
    // The gap to the block is 0.1, so 0.2 / speed is twice the time to the hit. At 0.05 that is 4
    // s, about 240 steps, and 30 more are added.
    run(static_cast<int>(0.2f / speed / kStep) + 30);
    EXPECT_NEAR(world->velocity(b).x, -speed, 0.02f * speed);
}

INSTANTIATE_TEST_SUITE_P(BelowBox2dThreshold, SlowBall, ::testing::Values(0.05f, 0.3f, 0.9f));

// --- Constraints ---------------------------------------------------------------------------------

class Frozen : public World, public ::testing::WithParamInterface<Constraints> {};

TEST_P(Frozen, HoldsFrozenAxesUnderGravityAndHits) {
    const Constraints c = GetParam();
    world->setGravity({0, -10});
    BodyId held = ball({0, 0}, {0, 0});
    world->setConstraints(held, c);
    BodyDesc hitterDesc = ballDesc();
    // Without gravity the hitter flies level and meets the held ball after 2 units, 0.1 s, when a
    // ball free to fall has dropped only about 0.05.
    hitterDesc.gravityScale = 0;
    BodyId hitter = world->create(hitterDesc, {-3, 0}, 0, {1, 1});
    world->setVelocity(hitter, {20, 0});
    run(30);

    const Vec2 p = world->position(held);
    if (c.freezeX) {
        // EXPECT_FLOAT_EQ accepts only a few units in the last place, so even a slight drift along
        // a frozen axis fails.
        EXPECT_FLOAT_EQ(p.x, 0.0f);
    } else {
        EXPECT_GT(p.x, 1.0f);
    }
    if (c.freezeY) {
        EXPECT_FLOAT_EQ(p.y, 0.0f);
    } else {
        // Free fall at 10 for 0.5 s is 1.25 units.
        EXPECT_LT(p.y, -1.0f);
    }
    if (c.freezeX && c.freezeY) {
        EXPECT_LT(world->velocity(hitter).x, -19.0f);  // bounced as off a wall
    }
    EXPECT_EQ(count(events, Kind::Contact, held, hitter), 1);

    world->setTransform(held, {2, 2}, 0);  // frozen balls are still moved by hand
    run(10);
    if (c.freezeX) {
        EXPECT_FLOAT_EQ(world->position(held).x, 2.0f);
    }
    if (c.freezeY) {
        EXPECT_FLOAT_EQ(world->position(held).y, 2.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Axes, Frozen,
                         ::testing::Values(Constraints{true, true, true}, Constraints{true, false, true},
                                           Constraints{false, true, true}));

// --- Ray casts -----------------------------------------------------------------------------------

TEST_F(World, RayHitsFirstSolidSkippingSensorsAndDisabled) {
    box(BodyType::Static, {3, 0}, {0.5f, 2}, true);
    BodyId off = box(BodyType::Static, {4, 0}, {0.2f, 2});
    world->setEnabled(off, false);
    BodyId first = box(BodyType::Static, {5, 0}, {0.5f, 2});
    // Box2D reports the shapes along a ray in no fixed order, so this farther box checks that the
    // nearest hit wins.
    box(BodyType::Static, {8, 0}, {0.5f, 2});

    // The first solid face is at 4.5 on a ray 10 long, hence the fraction 0.45; the normal points
    // back towards the start.
    auto hit = world->rayCast({0, 0}, {10, 0});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->body, first);
    EXPECT_NEAR(hit->point.x, 4.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hit->fraction, 0.45f, 1e-3f);

    EXPECT_FALSE(world->rayCast({0, 0}, {3.5f, 0}).has_value());  // only the sensor on the way
    // Start and end are the same point, which leaves no direction to cast along, and the result is
    // empty.
    EXPECT_FALSE(world->rayCast({1, 1}, {1, 1}).has_value());
}

}  // namespace
}  // namespace salvo
