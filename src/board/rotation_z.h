#pragma once
// Spins its object about the view axis; game time, so the spin stops while paused.
#include "platform/behaviour.h"

namespace salvo {

/// Decoration that spins.
class rotationZ : public Behaviour {
public:
    int Z = 0;  ///< degrees per second; negative spins the other way

    const char* typeName() const override { return "rotationZ"; }
    void frame() override;
    void fields(FieldVisitor& v) override { v.field("Z", Z); }
};

}  // namespace salvo
