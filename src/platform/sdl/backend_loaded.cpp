// The backend loaded when first asked for (the desktop binary), from salvo-sdl.so beside the
// binary (a build tree) or where it is installed, found from the binary's own path: never through
// a search path or the environment, which could name another library.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/sdl/backend.h"

namespace salvo {

namespace {

struct Loaded {
    const SdlBackend* table = nullptr;
    std::string error;
};

Loaded load() {
    namespace fs = std::filesystem;
    Loaded out;
    std::error_code ec;
    const fs::path binary = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        out.error = "cannot find the game's own binary: " + ec.message();
        return out;
    }
    const fs::path dir = binary.parent_path();
    std::string why;
    for (const fs::path& candidate : {dir / "salvo-sdl.so", dir / SALVO_SDL_MODULE_FROM_BINARY / "salvo-sdl.so"}) {
        if (!fs::exists(candidate, ec)) continue;
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* e = dlerror();
            why = e ? e : "unknown error";
            continue;
        }
        using Entry = const SdlBackend* (*)();
        if (auto entry = reinterpret_cast<Entry>(dlsym(module, "salvo_sdl_backend"))) {
            out.table = entry();
            return out;
        }
        why = candidate.string() + " has no salvo_sdl_backend";
    }
    out.error = "cannot load the window and sound module salvo-sdl.so" +
                (why.empty() ? " (not beside " + binary.string() + " nor where it is installed)" : ": " + why);
    return out;
}

}  // namespace

const SdlBackend* sdlBackend(std::string& error) {
    static const Loaded loaded = load();
    if (!loaded.table) error = loaded.error;
    return loaded.table;
}

}  // namespace salvo
