#pragma once
// SDL's events as the scene's input: the pointer in units of the canvas its events are queued for
// (Scene::nextCanvas) through the window's letter-box,
// touches while the scene's input has multi-touch on (else SDL's mouse events made from them), keys
// by SDL key name, and the window going to the background and back. A touch the browser cancels
// lets its press go as a lost focus does, never as a release.
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <memory>

namespace salvo {

class Scene;
class Video;

// An interface, for the same reason as Video (video.h).
class SdlEvents {
public:
    /// SDL's event queue.
    static std::unique_ptr<SdlEvents> open();
    virtual ~SdlEvents() = default;
    struct Result {
        bool quit = false;
        bool paused = false;   ///< the window was minimised or the app went to the background
        bool resumed = false;  ///< back from that
    };
    /// Queues the pending SDL events into the scene's input, placed on `video`'s canvas. Offscreen
    /// there are only the events pushed into SDL's queue.
    virtual Result poll(Scene& scene, const Video& video) = 0;
};

}  // namespace salvo
