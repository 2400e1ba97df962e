/*
 * Writes ARGB8888 pixels straight into the surface behind a software renderer. pixelTarget comes
 * first: it checks that direct writing is possible and hands out the surface's memory, its row
 * pitch and the clip in surface coordinates. blitPixels then cuts the source to that clip and
 * copies or blends it row by row, with blendRow skipping or copying runs that need no arithmetic.
 * The target borrows the surface's memory, so it must not outlive the surface.
 */
#include "platform/sdl/pixels.h"

#include <algorithm>
#include <cstring>

namespace salvo::sdl {

namespace {

/// SDL's generic blend with a colour or alpha mod (SDL_Blit_ARGB8888_ARGB8888_Modulate_Blend): the mods,
/// then the source's colour premultiplied by its alpha, each step divided by 255 on its own.
std::uint32_t blendModulated(std::uint32_t src, std::uint32_t dst, SDL_Color mod) {
    std::uint32_t sa = src >> 24, sr = (src >> 16) & 255, sg = (src >> 8) & 255, sb = src & 255;
    sr = sr * mod.r / 255, sg = sg * mod.g / 255, sb = sb * mod.b / 255;
    sa = sa * mod.a / 255;
    // With an alpha of 255 the division would change nothing, so it is skipped. For example red
    // 200 with both mods at 128 and an opaque source becomes 100, then 50 once premultiplied by
    // the alpha of 128.
    if (sa < 255) sr = sr * sa / 255, sg = sg * sa / 255, sb = sb * sa / 255;
    const std::uint32_t na = 255 - sa;
    const std::uint32_t da = dst >> 24, dr = (dst >> 16) & 255, dg = (dst >> 8) & 255, db = dst & 255;
    return (sa + na * da / 255) << 24 | (sr + na * dr / 255) << 16 | (sg + na * dg / 255) << 8 | (sb + na * db / 255);
}

/// A row blended pixel by pixel, but eight at a time where all of them are clear (the target stays as
/// it was) or, when `copyOpaque`, all opaque (they replace it): most of a sprite or a text line.
template <typename Blend>
void blendRow(const std::uint32_t* in, std::uint32_t* out, int n, Blend blend, bool copyOpaque) {
    constexpr int kRun = 8;
    int k = 0;
    for (; k + kRun <= n; k += kRun) {
        std::uint32_t all = in[k], any = in[k];
        for (int j = 1; j < kRun; ++j) all &= in[k + j], any |= in[k + j];
        // The OR of the run has alpha 0 only if all eight alphas are 0; the AND has alpha 255 only
        // if all eight are 255.
        if (any >> 24 == 0) continue;
        if (copyOpaque && all >> 24 == 255) {
            std::memcpy(out + k, in + k, kRun * 4);
            continue;
        }
        for (int j = 0; j < kRun; ++j)
            if (in[k + j] >> 24) out[k + j] = blend(in[k + j], out[k + j]);
    }
    // The last n % 8 pixels, too few for a run.
    for (; k < n; ++k)
        if (in[k] >> 24) out[k] = blend(in[k], out[k]);
}

}  // namespace

bool pixelTarget(SDL_Renderer* renderer, SDL_Surface* target, PixelTarget& out, SDL_BlendMode mode) {
    SDL_RendererInfo info;
    SDL_BlendMode current;
    float sx = 0, sy = 0;
    SDL_Rect viewport;
    if (!renderer || !target || !target->pixels || target->format->format != SDL_PIXELFORMAT_ARGB8888 ||
        SDL_MUSTLOCK(target) || SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE) ||
        SDL_GetRenderDrawBlendMode(renderer, &current) != 0 || current != mode)
        return false;
    SDL_RenderGetScale(renderer, &sx, &sy);
    SDL_RenderGetViewport(renderer, &viewport);
    if (sx != 1 || sy != 1 || viewport.x != 0 || viewport.y != 0) return false;
    SDL_RenderFlush(renderer);
    out = {static_cast<std::uint32_t*>(target->pixels), target->pitch / 4, {0, 0, target->w, target->h}};
    SDL_IntersectRect(&out.clip, &viewport, &out.clip);
    if (SDL_RenderIsClipEnabled(renderer)) {
        SDL_Rect clip;
        SDL_RenderGetClipRect(renderer, &clip);
        // The clip rectangle is relative to the viewport, whose offset is zero by now, so it can
        // be intersected directly. No overlap leaves an empty clip, and blitPixels then draws
        // nothing.
        if (!SDL_IntersectRect(&out.clip, &clip, &out.clip)) out.clip = {0, 0, 0, 0};
    }
    return true;
}

void blitPixels(const PixelTarget& target, const SDL_Surface& src, int x, int y, bool blend, SDL_Color mod) {
    if (!src.pixels || src.format->format != SDL_PIXELFORMAT_ARGB8888) return;
    const SDL_Rect whole{x, y, src.w, src.h};
    SDL_Rect to;
    if (!SDL_IntersectRect(&whole, &target.clip, &to)) return;
    const auto* from = static_cast<const std::uint32_t*>(src.pixels);
    const int srcPitch = src.pitch / 4;
    const bool plain = mod.r == 255 && mod.g == 255 && mod.b == 255 && mod.a == 255;
    for (int row = 0; row < to.h; ++row) {
        // Skips the source rows and columns that were clipped away: at x = -3 with the clip
        // starting at 0, reading begins at source column 3.
        const std::uint32_t* in = from + (to.y - y + row) * srcPitch + (to.x - x);
        std::uint32_t* out = target.pixels + static_cast<std::ptrdiff_t>(to.y + row) * target.pitch + to.x;
        if (!blend) {
            std::memcpy(out, in, static_cast<std::size_t>(to.w) * 4);
        } else if (plain) {
            blendRow(
                in, out, to.w, [](std::uint32_t a, std::uint32_t b) { return blendPixel(a, b); }, true);
        } else {
            // Opaque runs can't be copied here, because the mod may change their colour or alpha.
            blendRow(
                in, out, to.w, [mod](std::uint32_t a, std::uint32_t b) { return blendModulated(a, b, mod); }, false);
        }
    }
}

}  // namespace salvo::sdl
