#pragma once
// The floor: every ball that touches it is removed.
#include "platform/behaviour.h"

namespace salvo {

/// The floor.
class WallBottom : public Behaviour {
public:
    const char* typeName() const override { return "WallBottom"; }
    /// Removes "ball" and "ballx2" objects; anything else just collides.
    void contact(Object& other) override;
};

}  // namespace salvo
