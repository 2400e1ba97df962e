// The in-place copies and blends against the software renderer's own SDL_RenderCopy: two renderers on
// surfaces with the same random backdrop draw the same picture, one each way, and must agree to the pixel.
#include "platform/sdl/pixels.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "support/software_canvas.h"

namespace salvo {
namespace {

using Canvas = test::SoftwareCanvas;
constexpr int kW = Canvas::kW, kH = Canvas::kH;

/// A picture like text or a sprite: runs of empty or solid pixels of any length, edges in between.
SDL_Surface* picture(int w, int h, std::uint32_t seed) {
    // ARGB8888 keeps alpha in the top byte, which is why the pixels below are put together as
    // `alpha << 24 | colour`.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    std::mt19937 rng(seed);
    auto* px = static_cast<std::uint32_t*>(s->pixels);
    std::uint32_t kind = 0, run = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // `run` starts at 0, so the first pixel picks a kind. A drawn value of 5 covers this
            // pixel and the next five, so runs are 1 to 20 pixels long. The wrap below zero does
            // no harm, as `run` is set again at once.
            if (run-- == 0) kind = rng() % 4, run = rng() % 20;
            // The colour is random even where alpha is 0, so a blend that lets the colour of a
            // clear pixel through would show as a difference.
            const std::uint32_t colour = static_cast<std::uint32_t>(rng()) & 0xffffffu;
            // Kind 0 is empty and kind 1 solid; kinds 2 and 3 take a new alpha for each pixel.
            const std::uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
            // `pitch` is in bytes and may be more than the width needs; dividing by 4 turns it
            // into whole pixels.
            px[y * s->pitch / 4 + x] = alpha << 24 | colour;
        }
    return s;
}

struct Case {
    std::string name;
    int x, y, w, h;
    bool blend;
    // The modulation multiplies the picture's colour and alpha; 255 in each channel leaves them as
    // they are.
    SDL_Color mod{255, 255, 255, 255};
    bool clip = false;
};

TEST(SoftwareBlits, MatchSdlRenderCopy) {
    const SDL_Color text{20, 20, 30, 255}, faded{255, 255, 255, 120}, both{250, 200, 10, 77};
    const Case cases[] = {
        {"copy", 10, 7, 40, 30, false},
        {"copy, clipped at every edge", -5, -4, 120, 80, false},
        {"copy inside the clip", -5, -4, 120, 80, false, {255, 255, 255, 255}, true},
        {"blend", 10, 7, 40, 30, true},
        {"blend, off the left and top", -12, -9, 40, 30, true},
        {"blend, off the right and bottom", 80, 50, 40, 30, true},
        {"blend, wholly outside", 200, 10, 40, 30, true},
        {"blend inside the clip", 0, 0, 90, 60, true, {255, 255, 255, 255}, true},
        {"one pixel", 3, 3, 1, 1, true, text},
        {"colour mod", 10, 7, 40, 30, true, text},
        {"alpha mod", 10, 7, 40, 30, true, faded},
        {"colour and alpha mod, clipped", -7, 20, 70, 50, true, both, true},
    };
    // Covers x 13 to 63 and y 9 to 45, so the clipped cases reach over it on every side or on
    // some.
    const SDL_Rect clip{13, 9, 51, 37};
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        // One seed for both gives them the same backdrop, without which the comparison would mean
        // nothing.
        Canvas sdl(seed), own(seed);
        // `seed` moves on only here, after both canvases are made, so each case gets a backdrop
        // and picture of its own.
        SDL_Surface* src = picture(c.w, c.h, seed++);
        if (c.clip) {
            SDL_RenderSetClipRect(sdl.renderer, &clip);
            SDL_RenderSetClipRect(own.renderer, &clip);
        }
        SDL_Texture* t = SDL_CreateTextureFromSurface(sdl.renderer, src);
        ASSERT_NE(t, nullptr);
        // Set in both cases, because a texture made from a surface with alpha starts out blending
        // and the plain copies would not be plain.
        SDL_SetTextureBlendMode(t, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(t, c.mod.r, c.mod.g, c.mod.b);
        SDL_SetTextureAlphaMod(t, c.mod.a);
        const SDL_Rect at{c.x, c.y, c.w, c.h};
        ASSERT_EQ(SDL_RenderCopy(sdl.renderer, t, nullptr, &at), 0);
        // The renderer may hold its commands back in a batch; flushing puts them on the surface
        // before the pixels are read.
        SDL_RenderFlush(sdl.renderer);
        sdl::PixelTarget target;
        // The target is made after the clip is set, and `blitPixels` is given no clip of its own:
        // it has to come through `target`.
        ASSERT_TRUE(sdl::pixelTarget(own.renderer, own.surface, target, SDL_BLENDMODE_BLEND)) << c.name;
        sdl::blitPixels(target, *src, c.x, c.y, c.blend, c.mod);
        // Counts each differing pixel but describes only the first, so a broken blend does not
        // flood the log.
        int differing = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (sdl.at(x, y) != own.at(x, y) && differing++ == 0)
                    ADD_FAILURE() << c.name << ": first difference at " << x << "," << y << ": SDL " << std::hex
                                  << sdl.at(x, y) << ", own " << own.at(x, y);
        EXPECT_EQ(differing, 0) << c.name;
        // Freed here because its renderer belongs to the canvas `sdl`, which goes at the end of
        // this round.
        SDL_DestroyTexture(t);
        SDL_FreeSurface(src);
    }
}

// Each condition is undone before the next is tried, so every refusal has one cause.
TEST(SoftwareBlits, NoTargetWhereSdlMustDraw) {
    Canvas c(1);
    sdl::PixelTarget t;
    EXPECT_FALSE(sdl::pixelTarget(c.renderer, c.surface, t, SDL_BLENDMODE_ADD)) << "another blend";
    SDL_RenderSetScale(c.renderer, 2, 2);
    EXPECT_FALSE(sdl::pixelTarget(c.renderer, c.surface, t, SDL_BLENDMODE_BLEND)) << "scaled";
    SDL_RenderSetScale(c.renderer, 1, 1);
    SDL_Surface* other = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ABGR8888);
    EXPECT_FALSE(sdl::pixelTarget(c.renderer, other, t, SDL_BLENDMODE_BLEND)) << "another pixel layout";
    SDL_FreeSurface(other);
    const SDL_Rect viewport{5, 5, 40, 40};
    SDL_RenderSetViewport(c.renderer, &viewport);
    EXPECT_FALSE(sdl::pixelTarget(c.renderer, c.surface, t, SDL_BLENDMODE_BLEND)) << "a viewport offset";
    // A null viewport means the whole surface again.
    SDL_RenderSetViewport(c.renderer, nullptr);
    // With everything put back the target is granted, and as no clip rect is set its clip is the
    // full canvas.
    ASSERT_TRUE(sdl::pixelTarget(c.renderer, c.surface, t, SDL_BLENDMODE_BLEND));
    EXPECT_EQ(t.clip.w, kW);
    EXPECT_EQ(t.clip.h, kH);
}

}  // namespace
}  // namespace salvo
