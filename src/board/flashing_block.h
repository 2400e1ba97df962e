#pragma once
// The second block kind: a random colour, real-valued hit points, a white flash on every hit and a
// slower slide. It takes no part in the saved board.
#include "flow/game_controller.h"
#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace salvo {

/// The second block kind, which flashes on every hit.
class Hpg3 : public Behaviour {
public:
    float Hp = 0;           ///< hit points; alive while at least 1
    ObjectRef Text;         ///< label showing Hp
    float Rz = 0;           ///< rotation about the view axis, applied at the start step
    float Y = 0;            ///< target x
    ObjectRef createG;      ///< the game controller's object
    float SXY = 0;          ///< grow value
    float SXYD = 0;         ///< shrink value
    float OX = 0;           ///< flash timer: white while 0 or more
    int R = 0;              ///< colour index 1 to 3
    bool cancolor = false;  ///< a flash is showing and the colour must be put back

    const char* typeName() const override { return "Hpg3"; }
    /// Colour, rotation, target and hit points from the controller's level.
    void start() override;
    /// Flash, game over, grow or break, slide.
    void frame() override;
    /// "ball" takes 1, "ballx2" 2; both flash.
    void contact(Object& other) override;
    /// The sweep sensor moves the target one column left; nothing is recorded.
    void overlap(Object& other) override;
    void fields(FieldVisitor& v) override;

    /// The tint of a colour index; false for an index outside 1 to 3.
    static bool colourOf(int r, Color& tint);

private:
    void putBackColour();

    GameOverWatch gameOver_;
};

}  // namespace salvo
