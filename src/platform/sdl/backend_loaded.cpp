// The backend loaded when first asked for (the desktop binary), from salvo-sdl.so beside the
// binary (a build tree) or where it is installed, found from the binary's own path: never through
// a search path or the environment, which could name another library. A module from another build
// is refused: its classes and its table may be laid out otherwise.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "build_stamp.h"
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
        using Stamp = const char* (*)();
        const auto stamp = reinterpret_cast<Stamp>(dlsym(module, "salvo_sdl_stamp"));
        const char* theirs = stamp ? stamp() : nullptr;
        if (!theirs || std::strcmp(theirs, SALVO_BUILD_STAMP) != 0) {
            why = candidate.string() + " is from another build of Salvo (" + (theirs ? theirs : "no stamp") +
                  "; this binary's is " + SALVO_BUILD_STAMP + "): install the two together";
            continue;  // left loaded: the libraries it brought may have registered exit handlers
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
