#pragma once
// The game's sounds, made from tiny sine and noise envelopes (no sound files).
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <string_view>
#include <vector>

namespace salvo {

/// Mono samples in [-1, 1] of the clip `name` (one of clipNames()) at `sampleRate`; empty for any
/// other name. Clips start and end at silence, so queued clips never click.
std::vector<float> synthesiseClip(std::string_view name, int sampleRate);
/// The names of every clip synthesiseClip makes.
std::vector<std::string_view> clipNames();

struct ClipPart {
    const std::vector<float>* samples;
    float volume;
};
/// The clips laid over one another from their start, each at its volume, clamped to [-1, 1], into
/// `out` (its memory reused).
void mixClips(const std::vector<ClipPart>& parts, std::vector<float>& out);

}  // namespace salvo
