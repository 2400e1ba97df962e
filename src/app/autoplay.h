#pragma once
// The --autoplay bot: it plays through the same pointer input as a person (aim, release, play
// again after a game over).
#include <functional>

namespace salvo {

class Scene;

/// A bot for one run; the host calls it at the start of every frame, before the frame runs,
/// and it queues pointer input on the scene.
std::function<void(Scene&)> makeAutoplay();

}  // namespace salvo
