// One drawn frame of a busy board with the software renderer (the headless path, and the window's
// fallback): 77 numbered blocks, 100 balls with trails, a preview line and a few controls.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "alloc_counter.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "platform/sdl/video.h"
#include "scene/art.h"

namespace salvo {
namespace {

// Builds one fixed scene in memory and times how long the headless video takes to draw it, at two
// output sizes. The scene is filled once by Board's constructor and its frame step is not run
// between draws, so balls, trails and preview stay where they were placed. The two benchmarks
// share drawBoard and differ only in whether some labels get new text before each draw; the gap
// between their figures is the price of changed numbers.
constexpr int kColumns = 11, kRows = 7, kBalls = 100;

struct Board {
    Scene scene{makeBox2dWorld()};
    // Raw pointers to labels that live in the scene, in block order (column * kRows + row); a
    // label must stay in the scene as long as its pointer is used here.
    std::vector<TextLabel*> numbers;

    Board() {
        makeArt(scene.art());
        Object& bg = scene.create("background");
        bg.addSprite({"background", {}, {128, 72}, -10});
        for (int c = 0; c < kColumns; ++c)
            for (int r = 0; r < kRows; ++r) {
                Object& block = scene.create("block");
                block.setPosition({8.0f + 4 * c, -18.0f + 6 * r, 0});
                // Runs from 1 to 60 and repeats after 60 blocks: column 1, row 2 gives 1 + 9 * 7 %
                // 60 = 4, and 4 % 4 picks the first tint.
                int hp = 1 + (c * kRows + r) * 7 % 60;
                static const Color tints[] = {
                    {255, 90, 90, 255}, {90, 200, 255, 255}, {120, 230, 110, 255}, {255, 197, 0, 255}};
                block.addSprite({"block", tints[hp % 4], {3.8f, 3.8f}, 0});
                Object& label = scene.create("label", block.ref());
                numbers.push_back(&label.addText({std::to_string(hp), 1.8f, {20, 20, 30, 255}}));
            }
        for (int i = 0; i < kBalls; ++i) {
            Object& ball = scene.create("Ball");
            // 37 shares no factor with 100, so all 100 balls get a different x, from -50 to 49;
            // ball 3 lands at (-39, 9).
            float x = -50.0f + static_cast<float>(i * 37 % 100), y = -30.0f + static_cast<float>(i * 53 % 60);
            ball.setPosition({x, y, 0});
            ball.addSprite({"ball" + std::to_string(i % kBallSkinCount), {}, {1, 1}, 1});
            Object& trail = scene.create("Gtrail_effect", ball.ref());
            Trail& t = trail.addTrail();
            // Filled to its limit by hand, as no frame step runs to grow it.
            for (int k = 0; k < t.maxPoints; ++k)
                t.points.push_back({x - 0.6f * static_cast<float>(k), y - 0.4f * static_cast<float>(k)});
        }
        Object& gun = scene.create("Gun");
        gun.setPosition({-56, -30, 0});
        gun.addSprite({"launcher0", {}, {2, 2}, 2});
        TrajectoryPreview& tp = gun.addTrajectory();
        // A flat arc that peaks at k = 45, y = -9.75.
        for (int k = 0; k < 60; ++k) tp.points.push_back({-56.0f + k, -30.0f + 0.9f * k - 0.01f * k * k});
        tp.drawnAt = 0;

        float x = -560;
        for (const char* name : {"pause", "atkx2", "sx2", "Timex3"}) {
            Object& b = scene.create(name);
            b.setOnCanvas(true);
            b.setPosition({x, 310, 0});
            x += 90;
            b.addRect({{72, 72}});
            b.addImage({"button", {70, 90, 140, 255}});
            b.addButton();
            Object& icon = scene.create("icon", b.ref());
            icon.setOnCanvas(true);
            icon.addRect({{48, 48}});
            icon.addImage({"icon_pause", {}});
        }
        Object& level = scene.create("level");
        level.setOnCanvas(true);
        level.setPosition({400, 320, 0});
        level.addRect({{300, 60}});
        level.addText({"LEVEL 77", 40, {255, 255, 255, 255}});
    }
};

void drawBoard(benchmark::State& state, bool changingLabels) {
    std::string error;
    auto video = Video::openHeadless(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), error);
    if (!video) {
        state.SkipWithError(error.c_str());
        return;
    }
    Board board;
    // Kept outside the loop so that this one-time work enters neither the time nor "allocs".
    video->draw(board.scene);  // the art's pictures and copies are made at the first frame
    int tick = 0;
    long allocations = 0;
    for (auto _ : state) {
        // A volley in progress: a few blocks lose a hit point every frame and re-render their number.
        if (changingLabels)
            for (int k = 0; k < 5; ++k) {
                // Five neighbouring labels per frame, wrapping at the end: tick 15 takes 75, 76,
                // 0, 1 and 2. A label comes round again after 15 or 16 frames, so its new number
                // always differs from the one last written here.
                TextLabel* t = board.numbers[static_cast<std::size_t>((tick * 5 + k) % board.numbers.size())];
                t->text = std::to_string(tick % 500);
            }
        ++tick;
        // Read after the label changes, so "allocs" covers the draw alone, while the measured time
        // includes both.
        const long before = salvo::bench::allocationCount();
        video->draw(board.scene);
        allocations += salvo::bench::allocationCount() - before;
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_DrawBoard(benchmark::State& state) { drawBoard(state, false); }
void BM_DrawBoardWhileNumbersChange(benchmark::State& state) { drawBoard(state, true); }

// The arguments are the output's width and height, read as range(0) and range(1).
BENCHMARK(BM_DrawBoard)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBoardWhileNumbersChange)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace salvo
