/*
 * Collects the SDL factories and two small lookups in one constant table, which a C function hands
 * out.
 */
#include "platform/sdl/backend.h"

#include <SDL.h>

#include "platform/sdl/audio.h"
#include "platform/sdl/events.h"
#include "platform/sdl/video.h"
#include "platform/sdl/web_opener.h"

namespace {

using namespace salvo;

std::string prefPath() {
    char* folder = SDL_GetPrefPath("salvo", "salvo");
    if (!folder) return {};
    std::string path = folder;
    SDL_free(folder);
    return path;
}

std::string keyName(const std::string& name) {
    // Going to a key code and back turns the caller's spelling into SDL's own.
    const SDL_Keycode code = SDL_GetKeyFromName(name.c_str());
    if (code == SDLK_UNKNOWN) return {};
    return SDL_GetKeyName(code);
}

const SdlBackend kBackend{
    &Video::openWindow,
    &Video::openHeadless,
    &Audio::open,
    &SdlEvents::open,
    [](Log& log) -> std::unique_ptr<WebOpener> { return std::make_unique<DesktopWebOpener>(log); },
    &prefPath,
    &keyName,
};

}  // namespace

// C linkage keeps the symbol unmangled, so dlsym can find it by this name.
extern "C" const salvo::SdlBackend* salvo_sdl_backend() { return &kBackend; }
