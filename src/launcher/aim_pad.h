#pragma once
// The aim pad: a drag turns the launcher against it and sets the launch speed; a long enough
// release starts a volley.
#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/scene.h"

namespace salvo {

/// The aim pad.
class Button1 : public Behaviour {
public:
    int i = 0;                 ///< drag state: 0 not held, 2 just pressed, 1 dragging
    Vec2 a;                    ///< drag start
    Vec2 b;                    ///< current drag point
    Vec2 AandB;                ///< b - a
    float AB = 0;              ///< drag direction in degrees, (-180, 180]
    float ABf = 0;             ///< drag length
    ObjectRef gun;             ///< the launcher
    ObjectRef G25750515;       ///< aim indicator, shown while the drag is longer than 1
    Scene::SurfaceHit rayHit;  ///< last pointer sample
    float posX = 0, posY = 0;  ///< latest pointer world point
    bool arrowShot = false;    ///< while true the pointer sample keeps posX, posY
    ObjectRef createG;         ///< the game controller
    ObjectRef FakerUIXY;       ///< marker at the drag start while held

    const char* typeName() const override { return "Button1"; }
    /// Turns multi-touch on.
    void start() override;
    /// Follows the drag while held.
    void frame() override;
    void fields(FieldVisitor& v) override;

    /// Bound to the pad's pointer down.
    void ToPointerDown();
    /// Bound to the pad's pointer up: a drag longer than 5 starts a volley.
    void ToPointerUp();
    /// Bound to the pad's cancel: the drag ends and fires nothing.
    void ToPointerCancel();
};

}  // namespace salvo
