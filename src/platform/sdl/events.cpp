#include "platform/sdl/events.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include "platform/scene.h"
#include "platform/sdl/video.h"

namespace salvo {

namespace {

class SdlEventQueue final : public SdlEvents {
public:
    SdlEventQueue();
    ~SdlEventQueue() override;
    SdlEventQueue(const SdlEventQueue&) = delete;
    SdlEventQueue& operator=(const SdlEventQueue&) = delete;
    Result poll(Scene& scene, const Video& video) override;

private:
    std::int64_t finger_ = 0;  // the one finger followed
    bool fingerDown_ = false;
    bool inBackground_ = false;
    // Fingers the browser took back (a call, the notification shade): SDL reports them lifted,
    // and their lift is a cancel, not a release.
    std::set<std::int64_t> cancelled_;
#ifdef __EMSCRIPTEN__
    static EM_BOOL onTouchCancel(int, const EmscriptenTouchEvent* e, void* self) {
        for (int i = 0; i < e->numTouches; ++i)
            if (e->touches[i].isChanged) static_cast<SdlEventQueue*>(self)->cancelled_.insert(e->touches[i].identifier);
        return EM_FALSE;  // SDL still lets its fingers go
    }
#endif
};

// Registered on the window in the capture phase: it runs before SDL's own handler on the canvas
// queues the lift, and both before the next poll.
SdlEventQueue::SdlEventQueue() {
#ifdef __EMSCRIPTEN__
    emscripten_set_touchcancel_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onTouchCancel);
#endif
}

SdlEventQueue::~SdlEventQueue() {
#ifdef __EMSCRIPTEN__
    emscripten_set_touchcancel_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
#endif
}

}  // namespace

std::unique_ptr<SdlEvents> SdlEvents::open() { return std::make_unique<SdlEventQueue>(); }

SdlEvents::Result SdlEventQueue::poll(Scene& scene, const Video& video) {
    Result ev;
    bool touch = scene.input().multiTouch();
    const CanvasShape canvas = scene.nextCanvas();
    auto pointer = [&](InputEvent::Kind kind, Vec2 at) { scene.queueInput({kind, at, {}}); };
    auto fingerAt = [&](float nx, float ny) {  // fingers come in window fractions
        auto [w, h] = video.windowSize();
        return video.windowToCanvas(static_cast<int>(nx * w), static_cast<int>(ny * h), canvas);
    };
    auto sightLost = [&] { scene.queueInput({InputEvent::Kind::SightLost, {}, {}}); };
    auto background = [&](bool goingAway) {
        if (goingAway) sightLost();
        if (goingAway && !inBackground_) ev.paused = true;
        if (!goingAway && inBackground_) ev.resumed = true;
        inBackground_ = goingAway;
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING: ev.quit = true; break;
            case SDL_APP_WILLENTERBACKGROUND: background(true); break;
            case SDL_APP_DIDENTERFOREGROUND: background(false); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN)
                    background(true);
                else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN)
                    background(false);
                else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    sightLost();
                break;
            // Touches arrive as mouse events too; with multi-touch on, the finger events are used instead.
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if ((touch && e.button.which == SDL_TOUCH_MOUSEID) || e.button.button != SDL_BUTTON_LEFT) break;
                // SDL's mouse made from a cancelled finger: its button is let go as on a lost focus.
                if (e.type == SDL_MOUSEBUTTONUP && e.button.which == SDL_TOUCH_MOUSEID && !cancelled_.empty()) {
                    sightLost();
                    break;
                }
                pointer(e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp,
                        video.windowToCanvas(e.button.x, e.button.y, canvas));
                break;
            case SDL_MOUSEMOTION:
                if (touch && e.motion.which == SDL_TOUCH_MOUSEID) break;
                pointer(InputEvent::Kind::PointerMove, video.windowToCanvas(e.motion.x, e.motion.y, canvas));
                break;
            case SDL_FINGERDOWN:
                if (!touch || fingerDown_) break;
                fingerDown_ = true;
                finger_ = e.tfinger.fingerId;
                pointer(InputEvent::Kind::PointerDown, fingerAt(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERMOTION:
                if (!touch || !fingerDown_ || e.tfinger.fingerId != finger_) break;
                pointer(InputEvent::Kind::PointerMove, fingerAt(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERUP: {
                const bool cancelled = cancelled_.erase(e.tfinger.fingerId) > 0;
                if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
                fingerDown_ = false;
                if (cancelled)
                    sightLost();
                else
                    pointer(InputEvent::Kind::PointerUp, fingerAt(e.tfinger.x, e.tfinger.y));
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (e.key.repeat) break;
                std::string name = SDL_GetKeyName(e.key.keysym.sym);
                if (name.empty()) break;
                scene.queueInput(
                    {e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, {}, std::move(name)});
                break;
            }
            default: break;
        }
    }
    // A cancel's lifts were queued with it: one SDL never knew of must not outlive this poll.
    cancelled_.clear();
    return ev;
}

}  // namespace salvo
