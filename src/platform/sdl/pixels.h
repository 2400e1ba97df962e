#pragma once
// Drawing straight into the ARGB8888 surface behind a software renderer, pixel for pixel as SDL 2.26's
// own blitters draw there: its copies keep the target out of the cache (non-temporal stores) and its
// modulated blend visits every pixel of a mostly empty text line. Everything else stays SDL's.
#include <SDL.h>

#include <cstdint>

namespace salvo::sdl {

/// The pixels of a software renderer's target and the renderer's clip on them.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;  // in pixels
    SDL_Rect clip{};
};

/// The target's pixels when `renderer` is a plain software renderer on the ARGB8888 surface `target`
/// (scale 1, no viewport offset, blend mode `mode`); false otherwise. Flushes what the renderer queued,
/// so what it drew so far lands first.
bool pixelTarget(SDL_Renderer* renderer, SDL_Surface* target, PixelTarget& out, SDL_BlendMode mode);

/// SDL's blend of one pixel onto another without a colour or alpha mod (its MMX blitter, also the
/// last step of its triangles: each term shifted down on its own).
inline std::uint32_t blendPixel(std::uint32_t src, std::uint32_t dst) {
    const std::uint32_t a = src >> 24;
    if (a == 0) return dst;
    if (a == 255) return src;
    const std::uint32_t na = 255 - a;
    auto mix = [&](int shift, std::uint32_t k) {
        return ((((src >> shift) & 255) * k >> 8) + (((dst >> shift) & 255) * na >> 8)) << shift;
    };
    return mix(24, 255) | mix(16, a) | mix(8, a) | mix(0, a);
}

/// `src` (ARGB8888) at (x, y), unscaled and clipped, as SDL_BlitSurface draws it: copied when `blend`
/// is false (SDL_BLENDMODE_NONE, no mods), else blended with the colour and alpha mod `mod`.
void blitPixels(const PixelTarget& target, const SDL_Surface& src, int x, int y, bool blend,
                SDL_Color mod = {255, 255, 255, 255});

}  // namespace salvo::sdl
