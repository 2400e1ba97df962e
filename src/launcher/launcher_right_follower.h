#pragma once
// Keeps its object one unit to the right of the launcher, whatever the launcher's angle.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// Follower that stays one unit to the launcher's right.
class X00 : public Behaviour {
public:
    ObjectRef gun;  ///< the launcher

    const char* typeName() const override { return "X00"; }
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
