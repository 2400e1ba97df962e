#pragma once
// The ball count where the eye is: "x12" beside the launcher, and the side panel's ball in the
// chosen skin. Both follow what the ball-count label shows.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

class LauncherCount : public Behaviour {
public:
    ObjectRef gun;        ///< the launcher
    ObjectRef ballText;   ///< the ball-count label (BallText) it repeats
    ObjectRef panelBall;  ///< the side panel's ball picture

    const char* typeName() const override { return "LauncherCount"; }
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
