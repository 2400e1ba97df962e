#pragma once
// Danger and loss as the player sees them: the column one advance from the game-over line pulses,
// the lost board stays on screen a moment before the game-over card slides in, and a new best
// level is celebrated. The rules end the game at once; these only delay and add what is drawn.
#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace salvo {

class create;

/// A red glow over the column from which the next advance reaches the game-over line.
class DangerPulse : public Behaviour {
public:
    ObjectRef Create;
    bool danger = false;  ///< a block stands in the last column while a game is played
    float glow = 0;       ///< the glow's strength now, 0 to 1

    /// Pieces whose target is at or left of this x are one advance from the line.
    static constexpr float kLastColumn = 0.5f;

    const char* typeName() const override { return "DangerPulse"; }
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    float phase_ = 0;
    std::vector<Object*> objects_;  // the frame's walk, reusing its memory
};

/// Keeps the lost board on screen and holds the game-over card back. Lives on a world object of
/// its own; the pieces it shows are copies it makes from what it saw in the last frames of play.
class GameOverHold : public Behaviour {
public:
    ObjectRef Create;
    ObjectRef G3L;                            ///< the game-over screen, whose dim it fades in
    ObjectRef card;                           ///< the screen's card group, slid in from below
    const Template* gameOverSound = nullptr;  ///< played as the board is held, while the sound switch is on
    float held = -1;                          ///< seconds since the game-over screen appeared; -1 while it is not shown
    bool holding = false;                     ///< the lost board is shown, the card not yet

    static constexpr float kHold = 0.7f;
    static constexpr float kSlide = 0.3f;
    static constexpr float kCardFrom = -760;

    const char* typeName() const override { return "GameOverHold"; }
    void start() override;
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    struct Piece {
        Vec3 position, scale;
        Color tint;
        std::string label;
        bool block;
    };
    bool mayEndNext(const create& c);
    void record();
    void showHeld();
    void dropHeld();
    void place(float t);
    std::vector<Piece> seen_;
    bool recorded_ = false;  // seen_ holds a frame of this game's play
    std::vector<ObjectRef> shown_;
    ObjectRef crossing_;
    Color dim_{};
    std::vector<Object*> objects_;  // the frame's walk, reusing its memory
};

/// Remembers the best level a game started with; says "NEW BEST" when the game passes it.
class BestWatch : public Behaviour {
public:
    ObjectRef Create;
    ObjectRef toast;     ///< in-game "NEW BEST" flourish
    ObjectRef badge;     ///< the game-over card's "NEW BEST"
    int bestBefore = 0;  ///< best level when this game began
    bool newBest = false;
    float toastTime = -1;

    const char* typeName() const override { return "BestWatch"; }
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    bool wasPlaying_ = false;
    bool wasOver_ = false;
    int levelAtOver_ = 0;
};

}  // namespace salvo
