// No backend at all (the score server): a program that only plays replays headless has no use for a
// window, sound or pictures, and links none of the libraries behind them.
#include "platform/sdl/backend.h"

namespace salvo {

const SdlBackend* sdlBackend(std::string& error) {
    error = "this program has no window, sound or picture support";
    return nullptr;
}

}  // namespace salvo
