#pragma once
// A software renderer on a small surface filled with noise, for drawing the same thing two ways and
// comparing every pixel: noise under it shows any blend that goes wrong.
#include <SDL.h>

#include <cstdint>
#include <random>

namespace salvo::test {

struct SoftwareCanvas {
    static constexpr int kW = 97, kH = 61;  // odd sizes, so no row is a whole number of cache lines

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    explicit SoftwareCanvas(std::uint32_t seed) {
        std::mt19937 rng(seed);
        auto* px = static_cast<std::uint32_t*>(surface->pixels);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) px[y * surface->pitch / 4 + x] = static_cast<std::uint32_t>(rng());
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    }
    ~SoftwareCanvas() {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    SoftwareCanvas(const SoftwareCanvas&) = delete;
    SoftwareCanvas& operator=(const SoftwareCanvas&) = delete;
    std::uint32_t at(int x, int y) const {
        return static_cast<std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x];
    }
};

}  // namespace salvo::test
