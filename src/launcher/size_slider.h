#pragma once
// The size slider: a sideways drag sets the ball size, stored under "Size".
#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/scene.h"

namespace salvo {

/// The ball-size slider.
class Button5L : public Behaviour {
public:
    int i = 0;                 ///< drag state: 0 not held, 2 just pressed, 1 dragging
    Vec2 a;                    ///< drag start
    Vec2 b;                    ///< current drag point
    Scene::SurfaceHit rayHit;  ///< last pointer sample
    float posX = 0, posY = 0;  ///< latest pointer world point
    bool arrowShot = false;    ///< while true the pointer sample keeps posX, posY
    ObjectRef unadd510;        ///< size preview: its scale shows the size
    float sizefa = 0;          ///< size from the drag; the stored size until the first drag
    Vec3 azz;                  ///< the preview's scale when pressed
    ObjectRef ImageSize;       ///< the knob, moved along its local x

    const char* typeName() const override { return "Button5L"; }
    /// Writes the 0.25 default when "Size" is absent and starts from the stored size.
    void start() override;
    /// Follows the drag; stores the size and places preview and knob every frame.
    void frame() override;
    void fields(FieldVisitor& v) override;

    /// Bound to the slider's pointer down.
    void ToPointerDown();
    /// Bound to the slider's pointer up.
    void ToPointerUp();

    static constexpr float kMinSize = 0.025f, kMaxSize = 0.4f;
};

}  // namespace salvo
