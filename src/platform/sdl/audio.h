#pragma once
// Sound for the window host: short synthesised clips queued on an SDL audio device.
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"

namespace salvo {

// An interface, for the same reason as Video (video.h).
class Audio {
public:
    /// Synthesises the clips now; the device is opened on the first play.
    static std::unique_ptr<Audio> open(Log& log);
    virtual ~Audio() = default;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    /// Plays the sounds of one frame together, each at its volume: each clip once, as loud as the
    /// loudest that asked for it. Without an audio device this logs one line the first time and is
    /// silent from then on.
    virtual void play(const std::vector<Sound>& sounds) = 0;

protected:
    Audio() = default;
};

}  // namespace salvo
