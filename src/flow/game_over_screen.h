#pragma once
// The game-over screen: the continue button, and the rating prompt at the first game over.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// The game-over screen.
class C_3L : public Behaviour {
public:
    ObjectRef Continue;                 ///< the continue button
    ObjectRef G_3L02Doyoulikethisgame;  ///< the rating prompt

    const char* typeName() const override { return "C_3L"; }
    /// Runs only while the game-over screen is shown (it sits on that screen).
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
