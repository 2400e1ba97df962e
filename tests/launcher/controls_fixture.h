#pragma once
// Test fixture for the on-screen controls: one canvas unit is one world unit, and a background
// surface stands behind the board, so a pointer at canvas (x, y) samples world (x, y) exactly.
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo::test {

struct PointerScene {
    Scene scene{makeBox2dWorld()};

    PointerScene() {
        scene.camera().halfHeight = kCanvasHeight / 2;
        Object& back = scene.create("background");
        back.addSurface();
        back.setPosition({0, 0, 10});
    }
    /// The pointer is at world (x, y) from the next frame on.
    void point(float x, float y) { scene.queueInput({InputEvent::Kind::PointerMove, {x, y}, {}}); }
    void frame() { scene.frame(1.0f / 60); }
};

}  // namespace salvo::test
