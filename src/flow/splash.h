#pragma once
// The splash: opens the title screen after 0.5 s of game time and removes itself.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// The splash.
class G6L : public Behaviour {
public:
    ObjectRef G4L;  ///< the title screen

    const char* typeName() const override { return "G6L"; }
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    float timetime = 0;  // game time since the first frame step
};

}  // namespace salvo
