#pragma once
// A sound object: plays when spawned (the runtime's Sound part) and removes itself after DestroyTime.
#include "platform/behaviour.h"

namespace salvo {

/// A short-lived sound object.
class bgm : public Behaviour {
public:
    float DestroyTime = 0;  ///< lifetime in seconds (template value)

    const char* typeName() const override { return "bgm"; }
    /// Asks for removal DestroyTime from now; the earliest request stands.
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
