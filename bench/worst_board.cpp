/*
 * Builds a benchmark scene from a generated saved board and fires repeatable volleys of balls into
 * it. The constructor writes the board to the store, builds the main scene on it, runs frames
 * until the pieces stand and then notes the hit points of the blocks. volley uses those notes to
 * restore the blocks before it spawns new balls. Fixed seeds drive both the scene's random source
 * and the choice of starting spots.
 */
#include "worst_board.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "board/extra_ball_pickup.h"
#include "board/numbered_block.h"
#include "board/store_layout.h"
#include "launcher/launched_ball.h"
#include "platform/box2d/box2d_physics.h"
#include "scene/layout.h"
#include "scene/scenes.h"

namespace salvo::bench {

namespace {

constexpr float kLaunchSpeed = 40;  // the launcher's default force
constexpr float kLaunchAngle = 50;
constexpr int kSettleFrames = 120;

// A fixed sequence, so every run fires the same volley.
struct Lcg {
    std::uint32_t state;
    std::uint32_t next() { return state = state * 1664525u + 1013904223u; }
};

}  // namespace

SavedBoard worstSavedBoard(int columns) {
    SavedBoard b;
    for (int c = 0; c < kColumns; ++c) {
        // The filled columns are the rightmost ones: with columns = 3, c from 0 to 7 gets zeros
        // and 8 to 10 get pieces. The zeros are written too, so they replace whatever a store on
        // file held under those keys.
        if (c < kColumns - columns) {
            for (int r = 0; r < 11; ++r) b.cells.emplace_back(cellKey(4 * c, -20 + 4 * r), 0);
            continue;
        }
        // One pickup and seven blocks on the other rows, turning from column to column.
        const int pickupRow = (3 * c) % 11;
        std::vector<int> rows;
        for (int r = 0; r < 11; ++r)
            if (r != pickupRow) rows.push_back(r);
        // rows has ten entries here, so c % 10 is a valid offset. The first seven after the turn
        // become blocks and the other three stay 0.
        std::rotate(rows.begin(), rows.begin() + c % 10, rows.end());
        std::vector<int> value(11, 0);
        value[static_cast<std::size_t>(pickupRow)] = -1;
        for (int k = 0; k < kBlocksPerColumn; ++k) {
            const int r = rows[static_cast<std::size_t>(k)];
            // Hit points fall in 60 to 299, apart from the 0 of an empty cell and the -1 of a
            // pickup. For c = 2, r = 5 the sum is 74 + 265 = 339, which leaves 99 and gives 159.
            value[static_cast<std::size_t>(r)] = 60 + (c * 37 + r * 53) % 240;
        }
        for (int r = 0; r < 11; ++r)
            b.cells.emplace_back(cellKey(4 * c, -20 + 4 * r), value[static_cast<std::size_t>(r)]);
    }
    return b;
}

WorstBoard::WorstBoard(float ballSize, int columns, std::unique_ptr<StoreFile> file) : ballSize_(ballSize) {
    scene_ = std::make_unique<Scene>(file ? std::make_unique<Store>(std::move(file)) : std::make_unique<Store>(),
                                     makeBox2dWorld());
    Scene& s = *scene_;
    const SavedBoard board = worstSavedBoard(columns);
    // The store has to hold the whole board before buildMainScene, because the game is resumed
    // from it. Level and balls are SavedBoard's defaults, as worstSavedBoard fills in only the
    // cells.
    for (const auto& [key, value] : board.cells) s.store().setInt(key, value);
    s.store().setInt("LV", board.level);
    s.store().setInt("Balls", board.balls);
    s.store().setReal("Size", ballSize);
    s.store().commit();

    std::string error;
    if (!s.settings().merge(defaultSettingsJson(), error)) throw std::runtime_error("settings: " + error);
    s.random().seed(1);
    buildMainScene(s);
    s.wakeAll();
    // The controller resumes the saved game at its start step; the pieces grow to their rest scale.
    for (int i = 0; i < kSettleFrames; ++i) {
        s.frame(kFrameTime);
        s.takeSounds();
    }
    // Taken after the settle frames, once the blocks exist. References are kept instead of
    // pointers, since a block may be gone when volley looks it up; such an entry is skipped there.
    for (Object* o : s.objects())
        if (HP* hp = o->get<HP>()) hitPoints_.emplace_back(o->ref(), hp->Hp);
    if (blocks() != columns * kBlocksPerColumn || pickups() != columns)
        throw std::runtime_error("the saved board was not rebuilt: " + std::to_string(blocks()) + " blocks, " +
                                 std::to_string(pickups()) + " pickups");
}

void WorstBoard::volley(int count) {
    Scene& s = *scene_;
    for (Object* o : s.objects())
        if (o->tag() == "ball" || o->sound()) o->remove();
    s.flushRemovals();
    s.takeSounds();
    for (auto& [ref, hp] : hitPoints_)
        if (Object* o = ref.get()) o->get<HP>()->Hp = hp;

    // Spots on a grid left of the board, taken in a fixed shuffle. Neighbours start far enough apart
    // that Box2D sees no pair of them until they meet.
    const float diameter = 2 * layout::kBallRadius * 1.5f * ballSize_;
    // The step between centres, which leaves 0.6 clear between the edges of two neighbours. The
    // factor 1.5 in the diameter must match the scale set on each ball below, or the spacing no
    // longer fits the balls.
    const float gap = diameter + 0.6f;
    std::vector<Vec2> spots;
    for (float x = layout::kLeftWallInner + gap; x < -4; x += gap)
        for (float y = layout::kFloorTop + gap; y < layout::kTopWallInner - gap; y += gap) spots.push_back({x, y});
    if (static_cast<int>(spots.size()) < count)
        throw std::runtime_error("no room for " + std::to_string(count) + " balls of size " +
                                 std::to_string(ballSize_));
    Lcg lcg{12345};
    // A Fisher-Yates shuffle from the end: spot i changes places with one of 0 to i. The generator
    // starts from the same seed on each call, so for one ball size a smaller volley uses the first
    // spots of a larger one.
    for (std::size_t i = spots.size() - 1; i > 0; --i) std::swap(spots[i], spots[lcg.next() % (i + 1)]);

    const Template* ball = s.findTemplate("Ball0");
    for (int i = 0; i < count; ++i) {
        const Vec2 at = spots[static_cast<std::size_t>(i)];
        ObjectRef copy = s.spawn(ball, {at.x, at.y, 0}, {0, 0, kLaunchAngle});
        copy->setName("Ball");
        copy->setScale({1.5f * ballSize_, 1.5f * ballSize_, 1});
        ball2* b = copy->get<ball2>();
        b->AB.z = kLaunchAngle;
        b->speed = kLaunchSpeed;
    }
}

int WorstBoard::ballsInFlight() const {
    int n = 0;
    for (Object* o : scene_->objects()) n += o->tag() == "ball" && !o->removing();
    return n;
}

int WorstBoard::blocks() const {
    int n = 0;
    for (Object* o : scene_->objects()) n += o->get<HP>() != nullptr;
    return n;
}

int WorstBoard::pickups() const {
    int n = 0;
    for (Object* o : scene_->objects()) n += o->get<RacketRightadd>() != nullptr;
    return n;
}

}  // namespace salvo::bench
