#pragma once
// What keeps the lab scene playing: plain balls take the launcher's aim, the arc shot flies
// again and again, broken blocks come back, and the latest log lines show on screen.
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

struct Template;

/// The lab scene's bench.
class LabBench : public Behaviour {
public:
    ObjectRef gun;                    ///< the launcher (Gun); its angle and force aim plain balls
    const Template* shot = nullptr;   ///< the arc shot (Guns)
    float shotEvery = 3;              ///< seconds between arc shots; G launches one at once
    const Template* block = nullptr;  ///< the second block kind (Hpg3)
    std::vector<Vec3> blockCells;     ///< where the blocks stand
    float blocksBackAfter = 1.5f;     ///< seconds from the last block's break to a new set
    ObjectRef logText;                ///< label for the latest log lines
    int logLines = 6;

    ObjectRef currentShot;  ///< the arc shot in flight

    const char* typeName() const override { return "LabBench"; }
    /// The first blocks and the first arc shot.
    void start() override;
    /// Created after the launcher and before anything it spawns: it sees the balls launched in
    /// this frame before their start steps, and its own copies after their start steps but
    /// before their first frame steps.
    void frame() override;
    void fields(FieldVisitor& v) override;

    void launchShot();
    void spawnBlocks();

private:
    struct Pending {
        ObjectRef block;
        Vec3 cell;
        float hp;
    };
    std::vector<Pending> pending_;
    std::vector<ObjectRef> blocks_;
    float sinceShot_ = 0;
    float blocksGone_ = 0;
};

}  // namespace salvo
