#pragma once
// Shows the pointer's world position in two labels.
#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/scene.h"

namespace salvo {

/// Pointer readout: the pointer's world position in two labels.
class aaa : public Behaviour {
public:
    ObjectRef t0h;             ///< label for x
    ObjectRef t0w;             ///< label for y
    Scene::SurfaceHit rayHit;  ///< last pointer ray

    const char* typeName() const override { return "aaa"; }
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
