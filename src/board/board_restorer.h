#pragma once
// The restorer: rebuilds the saved board's blocks and pickups from the cell keys, then removes itself.
#include <string>

#include "platform/behaviour.h"

namespace salvo {

/// The saved board's restorer.
class SaveOpen : public Behaviour {
public:
    const Template* G4 = nullptr;    ///< numbered-block template
    const Template* GAdd = nullptr;  ///< extra-ball pickup template
    std::string NameSave;            ///< the cell key being read

    const char* typeName() const override { return "SaveOpen"; }
    /// Runs once after the controller spawned the restorer: scans x 40..-40, y 20..-20.
    void start() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
