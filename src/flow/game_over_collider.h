#pragma once
// The game-over sensor: a block that enters it sets the game-over flag.
#include "platform/behaviour.h"

namespace salvo {

/// The game-over sensor.
class GameOverCollider : public Behaviour {
public:
    bool gameoverB = false;  ///< the game-over flag, read by the controller and every piece

    const char* typeName() const override { return "GameOverCollider"; }
    void start() override;
    /// Only a "RacketRight" block sets the flag; nothing here clears it.
    void overlap(Object& other) override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
