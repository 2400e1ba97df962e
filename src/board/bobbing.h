#pragma once
// Bobs its object up and down between local heights 224 and 309, two units per frame step.
#include "platform/behaviour.h"

namespace salvo {

/// Decoration that bobs up and down.
class PosY : public Behaviour {
public:
    bool UP = false;  ///< direction of travel: true = up

    const char* typeName() const override { return "PosY"; }
    /// Steps by frame, not by time, so the motion goes on while the game is paused.
    void frame() override;
    void fields(FieldVisitor& v) override { v.field("UP", UP); }
};

}  // namespace salvo
