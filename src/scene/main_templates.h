#pragma once
// The templates the main scene spawns from: pieces, balls of every skin, sounds and the restorer.
#include <vector>

#include "platform/physics.h"

namespace salvo {

class Scene;
struct Template;

struct MainTemplates {
    const Template* block = nullptr;     ///< "G4": numbered block (HP)
    const Template* pickup = nullptr;    ///< "GAdd": extra-ball pickup (RacketRightadd)
    const Template* restorer = nullptr;  ///< "SaveOpenG": rebuilds the saved board (SaveOpen)
    std::vector<const Template*> balls;  ///< "Ball0".. per skin (ball2 with its trail)
    const Template* hitSound = nullptr;
    const Template* pickupSound = nullptr;
    const Template* pauseSound = nullptr;
    const Template* breakSound = nullptr;     ///< a block breaking
    const Template* levelSound = nullptr;     ///< a new level
    const Template* gameOverSound = nullptr;  ///< the game lost
};

/// A ball's body: a bouncing bullet circle without friction that other balls fly through.
BodyDesc ballBody();

/// Adds the templates to `scene` and returns them.
MainTemplates addMainTemplates(Scene& scene);

}  // namespace salvo
