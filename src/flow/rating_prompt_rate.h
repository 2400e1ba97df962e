#pragma once
// The rating prompt's rate button: hides the prompt and opens the game's store page.
#include <string>

#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// The rating prompt's rate button.
class C_3L02DoyoulikethisgameStar : public Behaviour {
public:
    ObjectRef G_3L02Doyoulikethisgame;  ///< the rating prompt

    const char* typeName() const override { return "C_3L02DoyoulikethisgameStar"; }
    /// Reads the store page's address from the deployment settings.
    void wake() override;
    void fields(FieldVisitor& v) override;

    /// Hides the prompt, then opens the store page.
    void Bool();

private:
    std::string storePage_;
};

}  // namespace salvo
