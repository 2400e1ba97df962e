#pragma once
// The recall button: calls the flying balls back (also on the W key).
#include "platform/behaviour.h"

namespace salvo {

/// The recall button.
class ButtonBack : public Behaviour {
public:
    const char* typeName() const override { return "ButtonBack"; }
    /// W pressed in this frame recalls like a click.
    void frame() override;

    /// Switches the animation "a" on and writes 1 under "Back".
    void backBool();
};

}  // namespace salvo
