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

}  // namespace

std::vector<float> synthesiseClip(std::string_view name, int sampleRate) {
    if (sampleRate < 8000 || sampleRate > 192000) return {};
    if (name == "hit") return hit(sampleRate);
    if (name == "pickup") return pickup(sampleRate);
    if (name == "pause") return pause(sampleRate);
    return {};
}

}  // namespace salvo
