#pragma once
// A paddle: the vertical input axis drives its body up and down.
#include <string>

#include "platform/behaviour.h"

namespace salvo {

/// Paddle mover on the vertical input axis.
class MoveRacket : public Behaviour {
public:
    float speed = 30;               ///< units per second
    std::string axis = "Vertical";  ///< input axis that drives the paddle

    const char* typeName() const override { return "MoveRacket"; }
    /// Runs physics at the frame rate and at normal speed, whatever else set the time scale.
    void frame() override;
    /// Velocity (0, axis x speed): no key held stops the paddle at once.
    void physics() override;
    void fields(FieldVisitor& v) override {
        v.field("speed", speed);
        v.field("axis", axis);
    }
};

}  // namespace salvo
