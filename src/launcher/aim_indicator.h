#pragma once
// The aim indicator: stands on the launcher, turned with it.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// The aim indicator on the launcher.
class g25750515 : public Behaviour {
public:
    ObjectRef gun;  ///< the launcher

    const char* typeName() const override { return "g25750515"; }
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
