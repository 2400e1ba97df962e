#include "platform/sdl/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace salvo {

namespace {

constexpr float kTau = 6.2831853f;

/// A fixed noise source, so every run sounds the same.
struct Noise {
    std::uint32_t state = 0x2545f491u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1;
    }
};

/// Fades the first and last few milliseconds so a clip starts and stops at zero.
void edges(std::vector<float>& s, int rate, float attackSec, float releaseSec) {
    int attack = std::max(1, static_cast<int>(attackSec * rate));
    int release = std::max(1, static_cast<int>(releaseSec * rate));
    int n = static_cast<int>(s.size());
    for (int i = 0; i < n; ++i) {
        float a = std::min(1.0f, static_cast<float>(i) / attack);
        float r = std::min(1.0f, static_cast<float>(n - 1 - i) / release);
        s[static_cast<std::size_t>(i)] *= a * r;
    }
}

/// A short knock: a falling sine with a burst of noise at the front.
std::vector<float> hit(int rate) {
    std::vector<float> s(static_cast<std::size_t>(0.07f * rate));
    Noise noise;
    float phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        float freq = 920 - 2600 * t;
        phase += kTau * freq / rate;
        float tone = std::sin(phase) * std::exp(-t / 0.018f);
        float click = noise.next() * std::exp(-t / 0.004f);
        s[i] = 0.42f * tone + 0.18f * click;
    }
    edges(s, rate, 0.001f, 0.006f);
    return s;
}

/// Two rising bell notes.
std::vector<float> pickup(int rate) {
    std::vector<float> s(static_cast<std::size_t>(0.18f * rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        bool second = t >= 0.07f;
        float local = second ? t - 0.07f : t;
        float f = second ? 1175 : 784;
        float env = std::exp(-local / 0.05f);
        s[i] = 0.34f * env * (std::sin(kTau * f * local) + 0.3f * std::sin(2 * kTau * f * local));
    }
    // The jump between the notes would click: soften the start of the second one.
    int joint = static_cast<int>(0.07f * rate), fade = static_cast<int>(0.003f * rate);
    for (int i = 0; i < fade && joint + i < static_cast<int>(s.size()); ++i)
        s[static_cast<std::size_t>(joint + i)] *= static_cast<float>(i) / fade;
    for (int i = 1; i <= fade && joint - i >= 0; ++i)
        s[static_cast<std::size_t>(joint - i)] *= static_cast<float>(i) / fade;
    edges(s, rate, 0.002f, 0.01f);
    return s;
}

/// A soft downward blip.
std::vector<float> pause(int rate) {
    std::vector<float> s(static_cast<std::size_t>(0.12f * rate));
    float phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        phase += kTau * (520 - 1200 * t) / rate;
        float env = std::sin(3.14159265f * t / 0.12f);
        s[i] = 0.36f * env * std::sin(phase);
    }
    edges(s, rate, 0.002f, 0.01f);
    return s;
}

/// A dry crunch: noise through a falling resonance, over a low thud.
std::vector<float> breakClip(int rate) {
    std::vector<float> s(static_cast<std::size_t>(0.16f * rate));
    Noise noise;
    float phase = 0, low = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        phase += kTau * (260 - 900 * t) / rate;
        low += (noise.next() - low) * 0.18f;  // a soft low-pass keeps the noise from hissing
        float crunch = low * std::exp(-t / 0.035f);
        float thud = std::sin(phase) * std::exp(-t / 0.05f);
        s[i] = 0.55f * crunch + 0.32f * thud;
    }
    edges(s, rate, 0.001f, 0.02f);
    return s;
}

/// Notes one after another, `step` seconds apart, each a soft bell that rings for about `ring`.
std::vector<float> notes(int rate, const std::vector<float>& freqs, float step, float ring, float gain) {
    const float length = step * static_cast<float>(freqs.size() - 1) + ring * 4;
    std::vector<float> s(static_cast<std::size_t>(length * rate));
    for (std::size_t n = 0; n < freqs.size(); ++n) {
        const float start = step * static_cast<float>(n), f = freqs[n];
        for (std::size_t i = static_cast<std::size_t>(start * rate); i < s.size(); ++i) {
            float local = static_cast<float>(i) / rate - start;
            float attack = std::min(1.0f, local / 0.004f);  // no click at each note's start
            s[i] += gain * attack * std::exp(-local / ring) *
                    (std::sin(kTau * f * local) + 0.25f * std::sin(2 * kTau * f * local));
        }
    }
    edges(s, rate, 0.002f, 0.03f);
    return s;
}

/// A bright rising arpeggio.
std::vector<float> level(int rate) { return notes(rate, {523.25f, 659.25f, 783.99f, 1046.5f}, 0.065f, 0.07f, 0.2f); }

/// A slow falling line that ends low.
std::vector<float> gameOver(int rate) { return notes(rate, {392.0f, 329.63f, 261.63f, 196.0f}, 0.14f, 0.1f, 0.24f); }

struct Maker {
    std::string_view name;
    std::vector<float> (*make)(int rate);
};
constexpr Maker kMakers[] = {{"hit", hit},         {"pickup", pickup}, {"pause", pause},
                             {"break", breakClip}, {"level", level},   {"gameover", gameOver}};

}  // namespace

std::vector<float> synthesiseClip(std::string_view name, int sampleRate) {
    if (sampleRate < 8000 || sampleRate > 192000) return {};
    for (const Maker& m : kMakers)
        if (m.name == name) return m.make(sampleRate);
    return {};
}

std::vector<std::string_view> clipNames() {
    std::vector<std::string_view> names;
    for (const Maker& m : kMakers) names.push_back(m.name);
    return names;
}

void mixClips(const std::vector<ClipPart>& parts, std::vector<float>& out) {
    std::size_t length = 0;
    for (const ClipPart& p : parts) length = std::max(length, p.samples->size());
    out.assign(length, 0.0f);
    for (const ClipPart& p : parts)
        for (std::size_t i = 0; i < p.samples->size(); ++i) out[i] += p.volume * (*p.samples)[i];
    for (float& v : out) v = std::clamp(v, -1.0f, 1.0f);
}

}  // namespace salvo
