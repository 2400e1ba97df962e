// The restorer: rebuilds pieces from the cells x -40..40 and removes itself.
#include "board/board_restorer.h"

#include <gtest/gtest.h>

#include "board/extra_ball_pickup.h"
#include "board/numbered_block.h"
#include "board/store_layout.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

// A scene with the three templates a restore needs. Tests fill the store first, then spawn the
// restorer and run one frame.
struct RestoreScene {
    Scene scene{makeBox2dWorld()};
    const Template* restorer = nullptr;

    RestoreScene() {
        const Template* block = scene.addTemplate("block", [](Object& o) {
            o.addSprite();
            o.add<HP>().I顏色數量 = 4;
        });
        const Template* pickup = scene.addTemplate("add", [](Object& o) { o.add<RacketRightadd>(); });
        // Registered after the other two because the lambda copies their pointers when it is
        // created.
        restorer = scene.addTemplate("SaveOpen", [=](Object& o) {
            auto& r = o.add<SaveOpen>();
            r.G4 = block;
            r.GAdd = pickup;
        });
        scene.wakeAll();
    }
    // Keeps the order of scene.objects(), which the rebuild test relies on to check the order of
    // spawning.
    std::vector<Object*> with(auto pred) {
        std::vector<Object*> out;
        for (Object* o : scene.objects())
            if (pred(*o)) out.push_back(o);
        return out;
    }
};

// The board has 21 columns (-40 to 40 in steps of 4) and 11 rows (-20 to 20), so 231 cells. The
// exact size together with a check of each key proves that no other key was written.
TEST(BoardRestorer, FreshStoreWritesEveryCellAndSpawnsNothing) {
    RestoreScene s;
    ObjectRef r = s.scene.spawn(s.restorer, {0, 0, 0});
    s.scene.frame(1.0f / 60);
    EXPECT_FALSE(r) << "the restorer removes itself";
    EXPECT_EQ(s.scene.store().size(), 21u * 11u);
    for (int x = -40; x <= 40; x += 4)
        for (int y = -20; y <= 20; y += 4) {
            ASSERT_TRUE(s.scene.store().hasKey(cellKey(x, y)));
            ASSERT_EQ(s.scene.store().getInt(cellKey(x, y)), 0);
        }
    EXPECT_TRUE(s.with([](Object& o) { return o.get<HP>() || o.get<RacketRightadd>(); }).empty());
}

// Of the five stored values, -1 becomes a pickup, 7 and 2 become blocks holding those hit points,
// -5 becomes nothing, and the cell in column 44 is ignored.
TEST(BoardRestorer, RebuildsBlocksAndPickupsFromTheirCells) {
    RestoreScene s;
    Store& st = s.scene.store();
    st.setInt("X40Y20", -1);
    st.setInt("X-40Y-20", 7);  // negative columns are read too
    st.setInt("X0Y0", -5);     // neither block nor pickup
    st.setInt("X-4Y8", 2);
    st.setInt("X44Y0", 9);  // outside the board: never read
    s.scene.spawn(s.restorer, {0, 0, 0}, {0, 0, 15});
    s.scene.frame(1.0f / 60);

    auto blocks = s.with([](Object& o) { return o.get<HP>() != nullptr; });
    ASSERT_EQ(blocks.size(), 2u);
    // Spawned in scan order: x from 40 down, y from 20 down.
    EXPECT_EQ(blocks[0]->position(), (Vec3{-4, 8, 0}));
    EXPECT_EQ(blocks[0]->get<HP>()->Hp, 2);
    EXPECT_EQ(blocks[1]->position(), (Vec3{-40, -20, 0}));
    EXPECT_EQ(blocks[1]->get<HP>()->Hp, 7);
    // Despite its name, Y holds a column: the x where the piece should stand. It equals the
    // block's x here, so a restored block has nowhere to slide.
    EXPECT_EQ(blocks[1]->get<HP>()->Y, -40);
    EXPECT_TRUE(blocks[1]->get<HP>()->Save);
    EXPECT_EQ(blocks[1]->rotation(), (Vec3{0, 0, 15})) << "the restorer's own rotation";

    auto pickups = s.with([](Object& o) { return o.get<RacketRightadd>() != nullptr; });
    ASSERT_EQ(pickups.size(), 1u);
    EXPECT_EQ(pickups[0]->position(), (Vec3{40, 20, 0}));
    EXPECT_TRUE(pickups[0]->get<RacketRightadd>()->Save);
    EXPECT_EQ(pickups[0]->get<RacketRightadd>()->Y, 40);

    EXPECT_EQ(st.getInt("X0Y0"), -5) << "values are read, not rewritten";
    EXPECT_EQ(st.getInt("X44Y0"), 9);
}

}  // namespace
}  // namespace salvo
