#pragma once
// Escape (a phone's Back): closes the topmost screen that has a close action, else pauses the game
// in play (a game behind the title or the splash is left alone).
#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// The Escape or Back key.
class BackKey : public Behaviour {
public:
    std::vector<std::string> closeButtons;  ///< names of the buttons that close a screen
    ObjectRef createG;                      ///< the game controller

    const char* typeName() const override { return "BackKey"; }
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
