#pragma once
// Removes a ball's trail one second after the ball let go of it.
#include "platform/behaviour.h"

namespace salvo {

/// Remover of a ball's detached trail.
class traileffect : public Behaviour {
public:
    float timeDel = 0;  ///< game seconds spent without a parent

    const char* typeName() const override { return "traileffect"; }
    /// Counts only while detached, so a trail that keeps its ball goes with the ball.
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
