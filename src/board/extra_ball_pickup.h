#pragma once
// The extra-ball pickup: one more ball for the controller, collected by the first ball that reaches it.
#include <string>

#include "flow/game_controller.h"
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// The extra-ball pickup.
class RacketRightadd final : public Behaviour {
public:
    float Rz = 0;                   ///< rotation about the view axis (template value)
    float Y = 0;                    ///< target x, as for the block
    ObjectRef createG;              ///< the game controller's object
    float SXY = 0;                  ///< grow value of the appear animation
    float SXYD = 0;                 ///< shrink value of the vanish animation
    bool eat = false;               ///< collected, or the game is lost
    std::string NameSave;           ///< cell key written at the last sweep
    bool Save = false;              ///< rebuilt from the saved board (set by the restorer)
    const Template* Bgm = nullptr;  ///< effect spawned when a ball enters the pickup

    const char* typeName() const override { return "RacketRightadd"; }
    /// First frame after spawning; relies on the restorer having set Save and Y already.
    void start() override;
    /// Vanish or grow, then slide towards Y.
    void frame() override;
    /// A solid pickup is collected by a ball's contact.
    void contact(Object& other) override;
    /// The sweep sensor records the pickup; a ball entering a sensor pickup collects it.
    void overlap(Object& other) override;
    void fields(FieldVisitor& v) override;

private:
    bool leftBoard_ = false;  // pushed past the last column the saved board keeps
    GameOverWatch gameOver_;
    void collect();
    void leaveBoardIfPast();
};

}  // namespace salvo
