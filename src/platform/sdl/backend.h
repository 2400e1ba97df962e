#pragma once
// What a host reaches of SDL, in one table. The desktop binary loads it from a module of its own
// (salvo-sdl.so) the first time it needs a window, a picture or one of SDL's names: SDL and the
// libraries it brings took most of the start of every run, and a headless run needs none of them.
// Tests, benchmarks and the browser build link the backend in, and get the same table.
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <memory>
#include <string>

namespace salvo {

class Audio;
class Log;
class SdlEvents;
class Video;
class WebOpener;

struct SdlBackend {
    /// As Video::openWindow and Video::openHeadless.
    std::unique_ptr<Video> (*openWindow)(int width, int height, std::string& error);
    std::unique_ptr<Video> (*openHeadless)(int width, int height, std::string& error);
    std::unique_ptr<Audio> (*openAudio)(Log& log);
    std::unique_ptr<SdlEvents> (*events)();
    /// The desktop's browser, through xdg-open (platform/sdl/web_opener.h).
    std::unique_ptr<WebOpener> (*webOpener)(Log& log);
    /// SDL's per-user folder for Salvo's files, made if missing, with a trailing slash; empty if none.
    std::string (*prefPath)();
    /// SDL's own spelling of a key name ("w" is "W", "left" is "Left"); empty if SDL knows no such key.
    std::string (*keyName)(const std::string& name);
};

/// The table, or null with `error` set when the module cannot be loaded. Loaded once; safe to call
/// again (it answers the same).
const SdlBackend* sdlBackend(std::string& error);

}  // namespace salvo

/// The module's entry point: its table.
extern "C" const salvo::SdlBackend* salvo_sdl_backend();
