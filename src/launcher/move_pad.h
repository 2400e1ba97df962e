#pragma once
// The move pad: a sideways drag slides the launcher along x within +-17.5.
#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/scene.h"

namespace salvo {

/// The move pad.
class Button2 : public Behaviour {
public:
    ObjectRef Button;          ///< hidden while the pad is held
    int i = 0;                 ///< drag state: 0 not held, 2 just pressed, 1 dragging
    Vec2 a;                    ///< drag start
    Vec2 b;                    ///< current drag point
    ObjectRef gun;             ///< the launcher
    float gunX = 0;            ///< the launcher's x when the pad was pressed
    Scene::SurfaceHit rayHit;  ///< last pointer sample
    float posX = 0, posY = 0;  ///< latest pointer world point
    bool arrowShot = false;    ///< while true the pointer sample keeps posX, posY

    const char* typeName() const override { return "Button2"; }
    /// Follows the drag while held.
    void frame() override;
    void fields(FieldVisitor& v) override;

    /// Bound to the pad's pointer down.
    void ToPointerDown();
    /// Bound to the pad's pointer up.
    void ToPointerUp();
    /// Bound to the pad's cancel: the launcher stays where the drag left it.
    void ToPointerCancel();

    static constexpr float L = 17.5f;
};

}  // namespace salvo
