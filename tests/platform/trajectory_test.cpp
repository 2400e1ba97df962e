// The preview casts its whole path at once; it must meet exactly what a ray cast of each segment in
// turn meets, at the same point, in the game as the bot plays it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "launcher/gun.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "platform/trajectory.h"
#include "scene/scenes.h"

namespace salvo {
namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// Casts `points` one segment at a time, as PhysicsWorld's own castPath does.
std::optional<PhysicsWorld::PathHit> segmentBySegment(const PhysicsWorld& world, const std::vector<Vec2>& points) {
    return world.PhysicsWorld::castPath(points);
}

class PreviewPath : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(PreviewPath, MeetsWhatEachSegmentsRayMeets) {
    const std::uint32_t seed = GetParam();
    Scene scene{makeBox2dWorld()};
    std::string error;
    ASSERT_TRUE(scene.settings().merge(defaultSettingsJson(), error)) << error;
    scene.random().seed(seed);
    buildMainScene(scene);
    scene.wakeAll();
    auto bot = makeAutoplay(seed);
    Gun* gun = nullptr;
    for (Object* o : scene.objects())
        if (Gun* g = o->get<Gun>()) gun = g;
    ASSERT_NE(gun, nullptr);

    int compared = 0, met = 0;
    for (int f = 0; f < 6000; ++f) {
        bot(scene);
        scene.frame(1.0f / 60.0f);
        scene.takeSounds();
        const TrajectoryPreview* tp = gun->tp;
        if (!tp || tp->points.size() < 2) continue;
        // The unobstructed path the preview stepped, then both casts along it.
        std::vector<Vec2> path{tp->points.front()};
        float dt = 1.0f - tp->accuracy;
        if (dt <= 0) dt = 0.01f;
        const Object* lp = gun->launchPoint.get();
        ASSERT_NE(lp, nullptr);
        path.front() = lp->position().xy();
        Vec2 p = path.front(), v = lp->right() * gun->force;
        for (int i = 0; i < tp->maxSteps; ++i) {
            v = (v + scene.physics().gravity() * dt) * (1.0f / (1.0f + 0 * dt));
            p = p + v * dt;
            path.push_back(p);
        }
        const auto fast = scene.physics().castPath(path);
        const auto slow = segmentBySegment(scene.physics(), path);
        // A preview predicted now gives the path up to the first segment's hit, as it always did; so
        // does the game's own asked again, which keeps its path only while neither the aim nor the
        // world has changed since (this frame's spawns and removals came after its prediction).
        gun->tp->predict(scene, path.front(), lp->right() * gun->force, scene.physics().gravity(), 0);
        TrajectoryPreview fresh;
        fresh.accuracy = tp->accuracy;
        fresh.maxSteps = tp->maxSteps;
        fresh.predict(scene, path.front(), lp->right() * gun->force, scene.physics().gravity(), 0);
        std::vector<Vec2> expected = path;
        if (slow) {
            expected.resize(slow->segment + 1);
            expected.push_back(slow->hit.point);
        }
        for (const TrajectoryPreview* preview : {static_cast<const TrajectoryPreview*>(&fresh), tp}) {
            ASSERT_EQ(preview->points.size(), expected.size())
                << "frame " << f << (preview == tp ? " (the game's)" : "");
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_TRUE(sameBits(preview->points[i].x, expected[i].x) &&
                            sameBits(preview->points[i].y, expected[i].y))
                    << "frame " << f << " point " << i;
            EXPECT_EQ(preview->hit.get(), slow ? scene.objectOfBody(slow->hit.body) : nullptr) << "frame " << f;
        }
        ASSERT_EQ(fast.has_value(), slow.has_value()) << "frame " << f;
        ++compared;
        if (!fast) continue;
        ++met;
        EXPECT_EQ(fast->segment, slow->segment) << "frame " << f;
        EXPECT_EQ(fast->hit.body, slow->hit.body) << "frame " << f;
        EXPECT_TRUE(sameBits(fast->hit.point.x, slow->hit.point.x) && sameBits(fast->hit.point.y, slow->hit.point.y) &&
                    sameBits(fast->hit.fraction, slow->hit.fraction) &&
                    sameBits(fast->hit.normal.x, slow->hit.normal.x) &&
                    sameBits(fast->hit.normal.y, slow->hit.normal.y))
            << "frame " << f;
    }
    EXPECT_GT(compared, 3000);
    EXPECT_GT(met, compared / 2);  // most previews end on a block or a wall
}

INSTANTIATE_TEST_SUITE_P(Seeds, PreviewPath, ::testing::Values(1u, 2u, 3u, 7u, 42u));

}  // namespace
}  // namespace salvo
