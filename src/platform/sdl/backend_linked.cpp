// The backend linked in (tests, benchmarks, the browser build): its table is at hand.
#include "platform/sdl/backend.h"

namespace salvo {

const SdlBackend* sdlBackend(std::string&) { return salvo_sdl_backend(); }

}  // namespace salvo
