#pragma once
// The ball-count label: the launcher's count during a volley, the player's between volleys.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// The ball-count label.
class BallText : public Behaviour {
public:
    ObjectRef Gun;     ///< the launcher's object
    ObjectRef Create;  ///< the game controller's object

    const char* typeName() const override { return "BallText"; }
    /// Writes "X" and the count into the label on its own object.
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
