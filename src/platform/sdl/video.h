#pragma once
// The window (or an offscreen surface) that shows a scene: world sprites through the camera, the
// canvas, debug buttons and service overlays, letter-boxed to 16:9. Also turns SDL's events into the
// scene's input. The host's other SDL pieces (sound, the web opener) come with this header.
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <functional>
#include <memory>
#include <string>

#include "platform/math.h"
#include "platform/painter.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/web_opener.h"

namespace salvo {

class Scene;

class Video {
public:
    /// A resizable window (hardware-accelerated where available, vsync). Null with `error` set on failure.
    static std::unique_ptr<Video> openWindow(int width, int height, std::string& error);
    /// Offscreen: SDL's dummy video driver and the software renderer on a width x height surface.
    static std::unique_ptr<Video> openHeadless(int width, int height, std::string& error);
    ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    /// Draws a frame: world objects through the scene's camera, canvas objects, debug buttons, overlays.
    void draw(Scene& scene);
    /// Shows the drawn frame (window only; offscreen frames are complete after draw()).
    void present();
    /// A PNG of the last drawn frame; call between draw() and present().
    bool saveScreenshot(const std::string& path, std::string& error);

    struct Events {
        bool quit = false;
        bool paused = false;   ///< the window was minimised or the app went to the background
        bool resumed = false;  ///< back from that
    };
    /// Turns pending SDL events into the scene's input: the pointer in canvas units, touches while
    /// the scene's input has multi-touch on (else SDL's mouse events made from them), keys by SDL key
    /// name. Offscreen there are only the events pushed into SDL's queue.
    Events pollEvents(Scene& scene);
    /// A window point (SDL window coordinates) in canvas units: origin at the centre, y up.
    Vec2 windowToCanvas(int x, int y) const;

    using Overlay = std::function<void(Painter&)>;
    /// Something a service draws over everything else, every frame until removed; returns its id.
    int addOverlay(Overlay overlay);
    void removeOverlay(int id);

    bool headless() const;
    /// Size of the drawing surface in pixels (a window's may differ from its size in points).
    int pixelWidth() const;
    int pixelHeight() const;
    /// False when no font was found: labels are then not drawn (the first draw logs it once).
    bool hasText() const;

private:
    struct Impl;
    explicit Video(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace salvo
