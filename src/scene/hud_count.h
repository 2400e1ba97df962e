#pragma once
// The ball count where the eye is: "x12" beside the launcher, as the ball-count label shows it.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

class LauncherCount : public Behaviour {
public:
    ObjectRef gun;       ///< the launcher
    ObjectRef ballText;  ///< the ball-count label (BallText) it repeats

    const char* typeName() const override { return "LauncherCount"; }
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
