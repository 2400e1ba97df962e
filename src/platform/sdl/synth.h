#pragma once
// The game's sounds, made from tiny sine and noise envelopes (no sound files).
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <string_view>
#include <vector>

namespace salvo {

/// Mono samples in [-1, 1] of the clip "hit", "pickup" or "pause" at `sampleRate`; empty for any
/// other name. Clips start and end at silence, so queued clips never click.
std::vector<float> synthesiseClip(std::string_view name, int sampleRate);

}  // namespace salvo
