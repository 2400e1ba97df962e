// Draws Salvo's desktop icon from the game's own pictures: the launcher's ball firing at a block
// on a tile of the board's background. Usage: salvo_icon FILE.png SIZE (16 to 1024 pixels).
//
// The pictures are drawn at a fixed size (64 px for a ball), so small icons are made at 128 px and
// halved down (an even box filter keeps them crisp) instead of being squeezed in one step.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/draw.h"
#include "scene/art.h"

namespace {

using salvo::Art;
using salvo::Picture;

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct RendererFree {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureFree {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

constexpr int kComposeMin = 128;
// Two of the blocks' hit-point colours.
constexpr SDL_Color kBlockTint{47, 191, 255, 255}, kOtherBlockTint{255, 197, 0, 255};

Surface newSurface(int w, int h) {
    return Surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
}

std::uint32_t& at(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x];
}

Surface fromPicture(const Picture& p) {
    Surface s = newSurface(p.width, p.height);
    if (!s) return s;
    for (int y = 0; y < p.height; ++y)
        std::memcpy(&at(s.get(), 0, y), &p.pixels[static_cast<std::size_t>(y * p.width)],
                    static_cast<std::size_t>(p.width) * 4);
    return s;
}

Surface stretched(SDL_Surface* src, int w, int h) {
    Surface out = newSurface(w, h);
    if (out && SDL_SoftStretchLinear(src, nullptr, out.get(), nullptr) != 0) out.reset();
    return out;
}

// Half the size, each pixel the alpha-weighted mean of four.
Surface halved(SDL_Surface* src) {
    Surface out = newSurface(src->w / 2, src->h / 2);
    if (!out) return out;
    for (int y = 0; y < out->h; ++y)
        for (int x = 0; x < out->w; ++x) {
            double a = 0, r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const std::uint32_t p = at(src, 2 * x + k % 2, 2 * y + k / 2);
                const double pa = (p >> 24) / 255.0;
                a += pa;
                r += pa * (p >> 16 & 0xff), g += pa * (p >> 8 & 0xff), b += pa * (p & 0xff);
            }
            auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
            const std::uint32_t c = a > 0 ? byte(r / a) << 16 | byte(g / a) << 8 | byte(b / a) : 0;
            at(out.get(), x, y) = byte(a / 4 * 255) << 24 | c;
        }
    return out;
}

class Composer {
public:
    Composer(const Art& art, std::string& error) : art_(art), error_(error) {}

    // The icon at n x n pixels.
    Surface compose(int n) {
        Surface canvas = tile(n);
        if (!canvas) return fail("cannot draw the tile");
        std::unique_ptr<SDL_Renderer, RendererFree> r(SDL_CreateSoftwareRenderer(canvas.get()));
        if (!r) return fail(SDL_GetError());
        const float u = n / 128.0f;
        // The launcher's ball aims up and to the right at a column of blocks.
        bool ok = draw(r.get(), "block", 76 * u, 8 * u, 44 * u, 44 * u, 0, kBlockTint) &&
                  draw(r.get(), "block", 76 * u, 56 * u, 44 * u, 44 * u, 0, kOtherBlockTint) &&
                  draw(r.get(), "aim_arrow", 34 * u, 46 * u, 48 * u, 24 * u, -45, {255, 255, 255, 170}) &&
                  draw(r.get(), "launcher3", 8 * u, 64 * u, 56 * u, 56 * u, 0, {255, 255, 255, 255});
        if (!ok) return nullptr;
        SDL_RenderPresent(r.get());
        return canvas;
    }

private:
    Surface fail(const std::string& why) {
        error_ = why;
        return nullptr;
    }

    const Picture* picture(const char* name) {
        const Picture* p = art_.find(name);
        if (!p || p->width <= 0) error_ = std::string("the art has no picture ") + name;
        return p && p->width > 0 ? p : nullptr;
    }

    // The board's background inside the block's rounded outline.
    Surface tile(int n) {
        const Picture* back = picture("background");
        const Picture* shape = picture("block");
        if (!back || !shape) return nullptr;
        Surface b = fromPicture(*back), s = fromPicture(*shape);
        if (!b || !s) return nullptr;
        Surface out = stretched(b.get(), n, n), mask = stretched(s.get(), n, n);
        if (!out || !mask) return nullptr;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                std::uint32_t& p = at(out.get(), x, y);
                p = (at(mask.get(), x, y) & 0xff000000u) | (p & 0x00ffffffu);
            }
        return out;
    }

    bool draw(SDL_Renderer* r, const char* name, float x, float y, float w, float h, double angle, SDL_Color tint) {
        const Picture* p = picture(name);
        if (!p) return false;
        Surface s = fromPicture(*p);
        std::unique_ptr<SDL_Texture, TextureFree> t(s ? SDL_CreateTextureFromSurface(r, s.get()) : nullptr);
        if (!t) {
            error_ = SDL_GetError();
            return false;
        }
        SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeLinear);
        SDL_SetTextureColorMod(t.get(), tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(t.get(), tint.a);
        const SDL_FRect to{x, y, w, h};
        if (SDL_RenderCopyExF(r, t.get(), nullptr, &to, angle, nullptr, SDL_FLIP_NONE) != 0) {
            error_ = SDL_GetError();
            return false;
        }
        return true;
    }

    const Art& art_;
    std::string& error_;
};

}  // namespace

int main(int argc, char** argv) {
    int size = 0;
    if (argc == 3) {
        const std::string_view text(argv[2]);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
        if (ec != std::errc() || end != text.data() + text.size()) size = 0;
    }
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: salvo_icon FILE.png SIZE (SIZE from 16 to 1024 pixels)\n");
        return 2;
    }

    Art art;
    salvo::makeArt(art);
    std::string error;
    Composer composer(art, error);
    // The smallest power of two from 128 up that holds the icon, halved while that stays above it.
    int made = kComposeMin;
    while (made < size) made *= 2;
    Surface icon = composer.compose(made);
    while (icon && made / 2 >= size) {
        icon = halved(icon.get());
        made /= 2;
    }
    if (icon && made != size) icon = stretched(icon.get(), size, size);
    if (!icon) {
        std::fprintf(stderr, "salvo_icon: %s\n", error.empty() ? SDL_GetError() : error.c_str());
        return 1;
    }
    if (IMG_SavePNG(icon.get(), argv[1]) != 0) {
        std::fprintf(stderr, "salvo_icon: cannot write %s: %s\n", argv[1], IMG_GetError());
        return 1;
    }
    return 0;
}
