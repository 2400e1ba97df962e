#pragma once
// The --autoplay bot: it plays through the same pointer input as a person (aim, release, play
// again after a game over).
#include <cstdint>
#include <functional>

namespace salvo {

class Scene;

/// A bot for one run; the host calls it at the start of every frame, before the frame runs,
/// and it queues pointer input on the scene. Its choices come from its own generator seeded
/// with `seed` (the run's seed), so a run with the same seed plays the same game.
std::function<void(Scene&)> makeAutoplay(std::uint32_t seed = 1);

}  // namespace salvo
