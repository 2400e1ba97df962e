#pragma once
// The order a frame is drawn in, for any drawing backend: world objects through the scene's camera
// by layer (trails and aim previews under the sprites and labels of their layer, then creation
// order), canvas objects in canvas order with the look of their control's state, debug buttons on top.
#include <cstddef>
#include <vector>

#include "platform/painter.h"

namespace salvo {

class Object;
class Scene;

class SceneDrawer {
public:
    /// Draws the scene's visible objects through `painter`, in order.
    void draw(Scene& scene, Painter& painter);

private:
    void drawWorld(Scene& scene, Painter& painter);
    void drawCanvas(Scene& scene, Painter& painter);

    // Per-frame scratch, kept to avoid allocations.
    struct WorldItem {
        int layer, pass;
        std::size_t order;
        Object* object;
    };
    std::vector<WorldItem> items_;
    std::vector<Object*> all_, canvas_;
    std::vector<Painter::RibbonPoint> points_;
};

}  // namespace salvo
