#pragma once
// The rating prompt's dismiss button.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// The rating prompt's dismiss button.
class C_3L02DoyoulikethisgameButton : public Behaviour {
public:
    ObjectRef G_3L02Doyoulikethisgame;  ///< the rating prompt

    const char* typeName() const override { return "C_3L02DoyoulikethisgameButton"; }
    void fields(FieldVisitor& v) override;

    /// Hides the prompt.
    void Bool();
};

}  // namespace salvo
