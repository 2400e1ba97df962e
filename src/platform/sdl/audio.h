#pragma once
// Sound for the window host: short synthesised clips queued on an SDL audio device.
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/log.h"

namespace salvo {

// Virtual for the same reason as Video's calls (video.h).
class Audio {
public:
    /// Synthesises the clips now; the device is opened on the first play.
    explicit Audio(Log& log);
    virtual ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    /// Plays the clips of one frame together (each name once). Without an audio device this
    /// logs one line the first time and is silent from then on.
    virtual void play(const std::vector<std::string>& clips);

private:
    bool open();

    enum class State { Closed, Open, Failed };
    Log& log_;
    State state_ = State::Closed;
    unsigned device_ = 0;
    int rate_ = 44100;
    std::unordered_map<std::string, std::vector<float>> clips_;
    std::set<std::string> unknown_;
    std::vector<float> mix_;
};

}  // namespace salvo
