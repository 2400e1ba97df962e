// The physics step of a busy volley: 100 bullet balls bouncing among 100 blocks in a walled board,
// with and without pickup sensors on the board.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/box2d/box2d_physics.h"
#include "platform/physics.h"

namespace salvo {
namespace {

// A Board is built once per call of the benchmark, outside the timed loop, and the loop then
// advances that same world by 1/60 s per iteration, so ball positions and velocities carry over
// from one measured step to the next. The constructor draws cells and directions from one
// pseudo-random sequence, and no cell is given out twice, so blocks, pickups and balls start
// apart. The grid here and the walls in Board share the same limits and must change together.
constexpr int kColumns = 22, kRows = 11;  // cells of 4 units, x -44..44, y -22..22
constexpr float kCell = 4.0f;

// Columns 0 to 21 give x from -42 to 42, and rows 0 to 10 give y from -20 to 20.
Vec2 cellCentre(int column, int row) { return {-44.0f + kCell * (column + 0.5f), -22.0f + kCell * (row + 0.5f)}; }

BodyDesc box(BodyType type, Vec2 half, bool sensor = false) {
    BodyDesc d;
    d.type = type;
    ShapeDesc s;
    s.halfExtents = half;
    s.sensor = sensor;
    d.shapes = {s};
    return d;
}

struct Board {
    std::unique_ptr<PhysicsWorld> world = makeBox2dWorld();

    // Blocks and balls take 200 of the 242 cells, so pickups must stay at 42 or below, or freeCell
    // would search for ever.
    explicit Board(int pickups) {
        // Walls
        world->create(box(BodyType::Static, {46, 1}), {0, -23}, 0, {1, 1});
        world->create(box(BodyType::Static, {46, 1}), {0, 23}, 0, {1, 1});
        world->create(box(BodyType::Static, {1, 24}), {-45, 0}, 0, {1, 1});
        world->create(box(BodyType::Static, {1, 24}), {45, 0}, 0, {1, 1});

        // A fixed pseudo-random board: 100 blocks (half static, half kinematic), then pickups, then balls.
        std::uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        std::vector<bool> taken(kColumns * kRows, false);
        auto freeCell = [&] {
            for (;;) {
                // The shift drops the low bits, which repeat quickly in such a generator, and
                // keeps the value non-negative as an int.
                int cell = static_cast<int>(next() >> 8) % (kColumns * kRows);
                if (!taken[cell]) {
                    taken[cell] = true;
                    return cellCentre(cell % kColumns, cell / kColumns);
                }
            }
        };
        for (int i = 0; i < 100; ++i)
            world->create(box(i % 2 ? BodyType::Kinematic : BodyType::Static, {1.9f, 1.9f}), freeCell(), 0, {1, 1});
        BodyDesc pickup = box(BodyType::Static, {}, true);
        pickup.shapes[0].kind = ShapeDesc::Kind::Circle;
        pickup.shapes[0].radius = 1.0f;
        for (int i = 0; i < pickups; ++i) world->create(pickup, freeCell(), 0, {1, 1});

        BodyDesc ball;
        ball.type = BodyType::Dynamic;
        ball.bullet = true;
        ShapeDesc s;
        s.kind = ShapeDesc::Kind::Circle;
        s.radius = 0.5f;
        s.restitution = 1.0f;
        s.friction = 0.0f;
        ball.shapes = {s};
        for (int i = 0; i < 100; ++i) {
            BodyId id = world->create(ball, freeCell(), 0, {1, 1});
            // Pickups draw from the sequence first, so the balls' cells and directions differ
            // between the two runs.
            float a = static_cast<float>(next() % 360) / kRadToDeg;
            world->setVelocity(id, {40.0f * std::cos(a), 40.0f * std::sin(a)});
        }
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    Board board(static_cast<int>(state.range(0)));
    std::vector<PhysicsEvent> events;
    events.reserve(1024);
    for (auto _ : state) {
        events.clear();
        board.world->step(1.0f / 60.0f, events);
        benchmark::DoNotOptimize(events.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsStep)->ArgName("pickups")->Arg(0)->Arg(10);

}  // namespace
}  // namespace salvo
