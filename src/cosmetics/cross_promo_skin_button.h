#pragma once
// A cross-promotion skin button: selects the skin when owned, otherwise opens another game's
// store page on every click.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// A cross-promotion skin button.
class SkinButtomGooglePlay : public Behaviour {
public:
    int nameNO = 0;
    ObjectRef skinOn;

    const char* typeName() const override { return "SkinButtomGooglePlay"; }
    void start() override;
    void frame() override;
    void fields(FieldVisitor& v) override;
    void Bool();

private:
    bool numbered_ = false;  ///< the name is a number; one with no skin is still selected (the launcher falls back)
};

}  // namespace salvo
