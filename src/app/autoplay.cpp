#include "app/autoplay.h"

#include "platform/scene.h"

namespace salvo {

// Placeholder: the bot queues no input yet, so --autoplay runs leave the game idle.
std::function<void(Scene&)> makeAutoplay() {
    return [](Scene&) {};
}

}  // namespace salvo
