#pragma once
// The window (or an offscreen surface) that shows a scene, letter-boxed to the scene's canvas
// (16:9, or 9:16 held upright): SDL's painter for
// the scene drawer (platform/scene_drawer.h), with its textures of the scene's pictures. Its events
// are platform/sdl/events.h's.
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <memory>
#include <string>
#include <utility>

#include "platform/math.h"
#include "platform/ui.h"

namespace salvo {

class Scene;

// An interface: the desktop binary loads this backend only when it needs it
// (platform/sdl/backend.h), so it reaches these functions through the vtable, never by name.
class Video {
public:
    /// A resizable window (hardware-accelerated where available, vsync). Null with `error` set on failure.
    static std::unique_ptr<Video> openWindow(int width, int height, std::string& error);
    /// Offscreen: SDL's dummy video driver and the software renderer on a width x height surface.
    static std::unique_ptr<Video> openHeadless(int width, int height, std::string& error);
    virtual ~Video() = default;
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    /// Draws a frame: world objects through the scene's camera, canvas objects, debug buttons.
    virtual void draw(Scene& scene) = 0;
    /// Shows the drawn frame (window only; offscreen frames are complete after draw()).
    virtual void present() = 0;
    /// A PNG of the last drawn frame; call between draw() and present().
    virtual bool saveScreenshot(const std::string& path, std::string& error) = 0;

    /// A window point (SDL window coordinates) in units of `canvas`: origin at the centre, y up.
    virtual Vec2 windowToCanvas(int x, int y, CanvasShape canvas = kLandscapeCanvas) const = 0;
    /// The window's size in points; offscreen, the surface's size in pixels.
    virtual std::pair<int, int> windowSize() const = 0;

    virtual bool headless() const = 0;
    /// Size of the drawing surface in pixels (a window's may differ from its size in points).
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    /// False when no font was found: labels are then not drawn (the first draw logs it once).
    virtual bool hasText() const = 0;

protected:
    Video() = default;
};

}  // namespace salvo
