#include "platform/sdl/video.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/output_file.h"
#include "platform/scene.h"
#include "platform/scene_drawer.h"
#include "platform/sdl/pixels.h"
#include "platform/sdl/ribbon.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/text_cache.h"

namespace salvo {

using namespace sdl;

namespace {

constexpr SDL_Color kLetterbox{0, 0, 0, 255};
constexpr SDL_Color kClear{16, 18, 28, 255};
// Corner radius of the mask behind rounded rectangles; its texture is 2R+2 pixels square.
constexpr int kMaskRadius = 32;

/// Video and font libraries for as long as a Video lives (SDL counts nested initialisations).
struct Libraries {
    bool video = false, ttf = false;
    bool open(bool headless, std::string& error) {
        if (headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("video: cannot start SDL video: ") + SDL_GetError();
            return false;
        }
        video = true;
        if (TTF_Init() != 0) {
            error = std::string("video: cannot start SDL_ttf: ") + TTF_GetError();
            return false;
        }
        ttf = true;
        return true;
    }
    ~Libraries() {
        if (ttf) TTF_Quit();
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

bool validSize(int w, int h) { return w > 0 && h > 0 && w <= 16384 && h <= 16384; }

}  // namespace

struct VideoImpl final : Painter {
    Libraries libs;
    WindowPtr window;
    SurfacePtr surface;  // headless target
    RendererPtr renderer;
    std::unique_ptr<TextCache> texts;
    TexturePtr mask;
    bool headless = false;
    // Scaled copies made once pay only on the software renderer; a GPU scales as it draws, and
    // making them costs a browser's first frame a tenth of a second.
    bool sizedCopies = true;

    // Letter-box of the canvas on the output, in pixels.
    CanvasShape canvas;
    int outW = 0, outH = 0;
    float scale = 1, offX = 0, offY = 0;

    const Art* art = nullptr;
    // A picture at a pixel size: its pixels, drawn straight into the target offscreen; a texture
    // otherwise (a window's renderer draws only textures).
    struct SizedCopy {
        SurfacePtr pixels;
        TexturePtr texture;
    };
    struct PictureTexture {
        TexturePtr texture;
        bool opaque = false;  // every pixel has full alpha: drawn without blending when untinted in alpha
        const Picture* source = nullptr;
        // Copies at the pixel sizes drawn: the software renderer blends an unscaled copy far faster
        // than it scales one, and a board draws the same few sizes again and again.
        mutable std::unordered_map<std::uint64_t, SizedCopy> sized;
    };
    std::unordered_map<std::string, PictureTexture> pictures;
    std::set<std::string> missingPictures;
    Scene* scene = nullptr;  // while drawing
    bool fontReported = false;
    // While drawing offscreen: the target's pixels, written directly where that matches SDL.
    PixelTarget direct;
    bool drawsDirect = false;
    // The frame's clear waits for the first drawing: a background that covers the frame makes it moot.
    bool clearPending = false;

    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    SceneDrawer drawer;

    // --- Set-up ------------------------------------------------------------------------------
    bool finishSetup(std::string& error) {
        if (!renderer) {
            error = std::string("video: cannot create a renderer: ") + SDL_GetError();
            return false;
        }
        SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_BLEND);
        texts = std::make_unique<TextCache>(renderer.get(), fontCandidates(false), fontCandidates(true));
        makeMask();
        layout();
        return true;
    }

    void makeMask() {
        const int n = 2 * kMaskRadius + 2;
        std::vector<std::uint32_t> px(static_cast<std::size_t>(n * n));
        const float half = n / 2.0f, r = kMaskRadius;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float qx = std::abs(x + 0.5f - half) - half + r, qy = std::abs(y + 0.5f - half) - half + r;
                float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
                float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
                auto a = static_cast<std::uint32_t>(std::clamp(0.5f - d, 0.0f, 1.0f) * 255 + 0.5f);
                px[static_cast<std::size_t>(y * n + x)] = a << 24 | 0xffffffu;
            }
        mask.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, n, n));
        if (!mask) return;
        SDL_UpdateTexture(mask.get(), nullptr, px.data(), n * 4);
        SDL_SetTextureBlendMode(mask.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(mask.get(), SDL_ScaleModeLinear);
    }

    void layout() {
        if (SDL_GetRendererOutputSize(renderer.get(), &outW, &outH) != 0 || outW <= 0 || outH <= 0) {
            outW = surface ? surface->w : 1;
            outH = surface ? surface->h : 1;
        }
        scale = std::min(outW / canvas.width, outH / canvas.height);
        offX = (outW - canvas.width * scale) / 2;
        offY = (outH - canvas.height * scale) / 2;
    }

    // --- Coordinates -------------------------------------------------------------------------
    /// The window's size in points; offscreen, the surface's size in pixels.
    std::pair<int, int> windowSize() const {
        int w = 0, h = 0;
        if (window)
            SDL_GetWindowSize(window.get(), &w, &h);
        else if (surface)
            w = surface->w, h = surface->h;
        return {w, h};
    }
    SDL_FPoint toPixels(Vec2 c) const {
        return {offX + (c.x + canvas.width / 2) * scale, offY + (canvas.height / 2 - c.y) * scale};
    }
    Vec2 fromPixels(float px, float py) const {
        return {(px - offX) / scale - canvas.width / 2, canvas.height / 2 - (py - offY) / scale};
    }

    // --- Pictures ------------------------------------------------------------------------------
    const PictureTexture& picture(const std::string& name) {
        auto it = pictures.find(name);
        if (it != pictures.end()) return it->second;
        const Picture* p = art ? art->find(name) : nullptr;
        PictureTexture pt;
        TexturePtr& t = pt.texture;
        if (p && p->width > 0 && p->height > 0 &&
            p->pixels.size() == static_cast<std::size_t>(p->width) * static_cast<std::size_t>(p->height)) {
            t.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, p->width,
                                      p->height));
            if (t) {
                SDL_UpdateTexture(t.get(), nullptr, p->pixels.data(), p->width * 4);
                SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeLinear);
                pt.opaque = std::all_of(p->pixels.begin(), p->pixels.end(),
                                        [](std::uint32_t v) { return v >> 24 == 255; });
                pt.source = p;
            }
        }
        if (!t && scene && missingPictures.insert(name).second)
            scene->log().general("draw: no picture named \"" + name + "\"");
        return pictures.emplace(name, std::move(pt)).first->second;
    }

    /// The picture scaled to a whole pixel size, made once; none when no copy is worth it.
    SizedCopy* sizedCopy(const PictureTexture& pt, float w, float h, Color tint) {
        if (!sizedCopies) return nullptr;
        constexpr int kMaxSide = 1024;
        // An opaque picture drawn large is the background: its copy is then plainly copied to the
        // screen every frame instead of stretched, at the price of one screen's worth of memory.
        constexpr int kMaxOpaqueSide = 4096;
        constexpr std::size_t kMaxSizes = 96;  // growing pieces pass many sizes, blocks take a few tints
        const Picture* p = pt.source;
        const int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
        const int maxSide = pt.opaque ? kMaxOpaqueSide : kMaxSide;
        if (!p || iw < 1 || ih < 1 || iw > maxSide || ih > maxSide) return nullptr;
        if (iw == p->width && ih == p->height) return nullptr;
        // The tint is baked in too: the software renderer's modulated blend is its slowest path.
        const std::uint64_t key = (static_cast<std::uint64_t>(iw) << 52) | (static_cast<std::uint64_t>(ih) << 40) |
                                  (static_cast<std::uint64_t>(tint.r) << 24) | (tint.g << 16) | (tint.b << 8) | tint.a;
        if (auto it = pt.sized.find(key); it != pt.sized.end()) return &it->second;
        const bool large = iw > kMaxSide || ih > kMaxSide;
        if (pt.sized.size() >= (large ? 2 : kMaxSizes)) pt.sized.clear();  // a resized window leaves old ones
        SurfacePtr from(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(p->pixels.data()), p->width,
                                                           p->height, 32, p->width * 4, SDL_PIXELFORMAT_ARGB8888));
        SurfacePtr to(SDL_CreateRGBSurfaceWithFormat(0, iw, ih, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!from || !to || SDL_SoftStretchLinear(from.get(), nullptr, to.get(), nullptr) != 0) return nullptr;
        if (tint != Color{}) {
            auto* px = static_cast<std::uint32_t*>(to->pixels);
            const int pitch = to->pitch / 4;
            for (int y = 0; y < ih; ++y)
                for (int x = 0; x < iw; ++x) {
                    std::uint32_t v = px[y * pitch + x];
                    auto mul = [](std::uint32_t c, std::uint8_t k) { return (c * k + 127) / 255; };
                    px[y * pitch + x] = mul(v >> 24, tint.a) << 24 | mul((v >> 16) & 255, tint.r) << 16 |
                                        mul((v >> 8) & 255, tint.g) << 8 | mul(v & 255, tint.b);
                }
        }
        SizedCopy made;
        if (surface)
            made.pixels = std::move(to);
        else if (made.texture.reset(SDL_CreateTextureFromSurface(renderer.get(), to.get())); !made.texture)
            return nullptr;
        return &pt.sized.emplace(key, std::move(made)).first->second;
    }

    /// A sized copy at a pixel rectangle of its size, plainly copied or blended.
    void copyPixels(SizedCopy& copy, const SDL_Rect& at, bool blend) {
        // An opaque copy over the whole frame leaves nothing of the clear to see.
        if (clearPending && !blend && at.x <= 0 && at.y <= 0 && at.x + at.w >= outW && at.y + at.h >= outH) {
            const SDL_Rect box = canvasBox();
            clearPending = !(box.x == 0 && box.y == 0 && box.w == outW && box.h == outH);
        }
        settle();
        if (copy.pixels && drawsDirect) {
            SDL_RenderFlush(renderer.get());
            blitPixels(direct, *copy.pixels, at.x, at.y, blend);
            return;
        }
        // Offscreen but not drawn directly: the copy's texture is made when first needed.
        if (!copy.texture && copy.pixels)
            copy.texture.reset(SDL_CreateTextureFromSurface(renderer.get(), copy.pixels.get()));
        SDL_Texture* t = copy.texture.get();
        if (!t) return;
        SDL_SetTextureBlendMode(t, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer.get(), t, nullptr, &at);
    }

    /// The frame's clear, when it is still owed: the letter-box black, then the canvas colour.
    void settle() {
        if (!clearPending) return;
        clearPending = false;
        SDL_Renderer* r = renderer.get();
        SDL_Rect box = canvasBox();
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawColor(r, kLetterbox.r, kLetterbox.g, kLetterbox.b, kLetterbox.a);
        SDL_RenderClear(r);
        SDL_RenderSetClipRect(r, &box);
        fillPixels(box, {kClear.r, kClear.g, kClear.b, kClear.a});
    }

    SDL_Rect canvasBox() const {
        return {static_cast<int>(std::lround(offX)), static_cast<int>(std::lround(offY)),
                static_cast<int>(std::lround(canvas.width * scale)),
                static_cast<int>(std::lround(canvas.height * scale))};
    }

    /// Draws a texture centred at a pixel point; a negative size mirrors it.
    void blit(const PictureTexture& pt, SDL_FPoint centre, float w, float h, float angleCcw, Color tint) {
        SDL_Texture* t = pt.texture.get();
        if (!t || tint.a == 0 || w == 0 || h == 0) return;
        float aw = std::abs(w), ah = std::abs(h);
        float reach = (aw + ah) / 2;  // generous bound for any turn
        if (centre.x + reach < 0 || centre.y + reach < 0 || centre.x - reach > outW || centre.y - reach > outH) return;
        SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(t, tint.a);
        SDL_FRect dst{centre.x - aw / 2, centre.y - ah / 2, aw, ah};
        int flip = (w < 0 ? SDL_FLIP_HORIZONTAL : 0) | (h < 0 ? SDL_FLIP_VERTICAL : 0);
        float turn = std::fmod(angleCcw, 360.0f);
        if (turn < 0) turn += 360;
        bool straight = turn < 0.05f || turn > 359.95f;
        // A turned picture has empty corners, so only an upright one may skip blending.
        if (pt.opaque) SDL_SetTextureBlendMode(t, straight && tint.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        if (straight && flip == 0) {
            if (SizedCopy* fit = sizedCopy(pt, aw, ah, tint)) {
                const bool blend = !(pt.opaque && tint.a == 255);
                int iw = 0, ih = 0;
                if (fit->pixels)
                    iw = fit->pixels->w, ih = fit->pixels->h;
                else
                    SDL_QueryTexture(fit->texture.get(), nullptr, nullptr, &iw, &ih);
                SDL_Rect at{static_cast<int>(std::lround(centre.x - iw / 2.0f)),
                            static_cast<int>(std::lround(centre.y - ih / 2.0f)), iw, ih};
                copyPixels(*fit, at, blend);
            } else {
                settle();
                SDL_RenderCopyF(renderer.get(), t, nullptr, &dst);
            }
        } else {
            settle();
            SDL_RenderCopyExF(renderer.get(), t, nullptr, &dst, straight ? 0.0 : -turn, nullptr,
                              static_cast<SDL_RendererFlip>(flip));
        }
    }

    // --- Painter -------------------------------------------------------------------------------
    void fillPixels(const SDL_Rect& r, Color c) {
        if (r.w <= 0 || r.h <= 0 || c.a == 0) return;
        // An opaque fill needs no blending, and the software renderer's blended fill is slow.
        SDL_SetRenderDrawBlendMode(renderer.get(), c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer.get(), c.r, c.g, c.b, c.a);
        SDL_RenderFillRect(renderer.get(), &r);
        SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_BLEND);
    }

    void fillRect(Vec2 centre, Vec2 size, Color color) override {
        settle();
        SDL_FPoint a = toPixels({centre.x - size.x / 2, centre.y + size.y / 2});
        SDL_FPoint b = toPixels({centre.x + size.x / 2, centre.y - size.y / 2});
        auto px = [](float v) { return static_cast<int>(std::lround(v)); };
        int x0 = px(std::min(a.x, b.x)), x1 = px(std::max(a.x, b.x));
        int y0 = px(std::min(a.y, b.y)), y1 = px(std::max(a.y, b.y));
        fillPixels({x0, y0, x1 - x0, y1 - y0}, color);
    }

    // Nine pieces of a rounded mask: corners scaled to the radius, edges stretched, a plain centre.
    void roundRect(Vec2 centre, Vec2 size, float radius, Color color) override {
        if (color.a == 0) return;
        settle();
        SDL_FPoint a = toPixels({centre.x - std::abs(size.x) / 2, centre.y + std::abs(size.y) / 2});
        SDL_FPoint b = toPixels({centre.x + std::abs(size.x) / 2, centre.y - std::abs(size.y) / 2});
        int x0 = static_cast<int>(std::lround(a.x)), x3 = static_cast<int>(std::lround(b.x));
        int y0 = static_cast<int>(std::lround(a.y)), y3 = static_cast<int>(std::lround(b.y));
        int r = static_cast<int>(std::lround(std::max(0.0f, radius) * scale));
        r = std::min({r, (x3 - x0) / 2, (y3 - y0) / 2});
        if (r < 1 || !mask) {
            fillPixels({x0, y0, x3 - x0, y3 - y0}, color);
            return;
        }
        int x1 = x0 + r, x2 = x3 - r, y1 = y0 + r, y2 = y3 - r;
        SDL_Texture* m = mask.get();
        SDL_SetTextureColorMod(m, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(m, color.a);
        const int R = kMaskRadius, E = kMaskRadius + 2;  // source: corner size, start of the far corner
        auto piece = [&](SDL_Rect src, SDL_Rect dst) {
            if (dst.w > 0 && dst.h > 0) SDL_RenderCopy(renderer.get(), m, &src, &dst);
        };
        piece({0, 0, R, R}, {x0, y0, r, r});
        piece({E, 0, R, R}, {x2, y0, r, r});
        piece({0, E, R, R}, {x0, y2, r, r});
        piece({E, E, R, R}, {x2, y2, r, r});
        piece({R, 0, 2, R}, {x1, y0, x2 - x1, r});
        piece({R, E, 2, R}, {x1, y2, x2 - x1, r});
        piece({0, R, R, 2}, {x0, y1, r, y2 - y1});
        piece({E, R, R, 2}, {x2, y1, r, y2 - y1});
        fillPixels({x1, y1, x2 - x1, y2 - y1}, color);
    }

    void text(std::string_view s, Vec2 anchor, float size, Color color, TextLabel::Align align, bool bold,
              float box) override {
        drawText(s, toPixels(anchor), size * scale, bold, color, align, box * scale);
    }

    void picture(const std::string& name, Vec2 centre, Vec2 size, Color tint, float rotationDeg) override {
        blit(picture(name), toPixels(centre), size.x * scale, size.y * scale, rotationDeg, tint);
    }

    /// Text at a pixel anchor (centre, left end or right end), `px` pixels high.
    void drawText(std::string_view s, SDL_FPoint anchor, float px, bool bold, Color color, TextLabel::Align align,
                  float boxPx) {
        if (color.a == 0 || s.empty()) return;
        TextCache::Line line = texts->get(s, px, bold, align);
        if (!line.texture) return;
        float w = line.width * line.scale;
        // Several words wider than their box wrap inside it.
        if (boxPx > 0 && w > boxPx && s.find(' ') != std::string_view::npos) {
            line = texts->get(s, px, bold, align, boxPx);
            if (!line.texture) return;
            w = line.width * line.scale;
        }
        float h = line.height * line.scale;
        float x = align == TextLabel::Align::Left    ? anchor.x
                  : align == TextLabel::Align::Right ? anchor.x - w
                                                     : anchor.x - w / 2;
        if (x + w < 0 || x > outW || anchor.y + h < 0 || anchor.y - h > outH) return;
        settle();
        SDL_FRect dst{x, anchor.y - h / 2, w, h};
        // The whole pixels the software renderer would take for the stretch.
        SDL_Texture* fit = sizedCopies ? texts->stretched(line, static_cast<int>(w), static_cast<int>(h)) : nullptr;
        if (drawsDirect) {
            // The renderer's own placing: whole pixels, truncated.
            const bool unscaled = line.width == static_cast<int>(w) && line.height == static_cast<int>(h);
            const SDL_Surface* pixels = !line.entry ? nullptr
                                        : fit       ? line.entry->stretchedPixels.get()
                                        : unscaled  ? line.entry->pixels.get()
                                                    : nullptr;
            if (pixels) {
                SDL_RenderFlush(renderer.get());
                blitPixels(direct, *pixels, static_cast<int>(dst.x), static_cast<int>(dst.y), true,
                           {color.r, color.g, color.b, color.a});
                return;
            }
        }
        SDL_Texture* t = fit ? fit : line.texture;
        SDL_SetTextureColorMod(t, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(t, color.a);
        if (fit) {
            SDL_Rect at{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(w), static_cast<int>(h)};
            SDL_RenderCopy(renderer.get(), fit, nullptr, &at);
        } else {
            SDL_RenderCopyF(renderer.get(), t, nullptr, &dst);
        }
    }

    // --- Lines ---------------------------------------------------------------------------------
    void ribbon(const std::vector<RibbonPoint>& points, float minPixels) override {
        verts.clear();
        indices.clear();
        if (points.size() < 2) return;
        settle();
        SDL_FPoint dir{1, 0};
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The direction at a point: across its neighbours, so joints bend rather than break.
            SDL_FPoint at = toPixels(points[i].at);
            SDL_FPoint from = toPixels(points[i == 0 ? 0 : i - 1].at);
            SDL_FPoint to = toPixels(points[i + 1 < points.size() ? i + 1 : i].at);
            float dx = to.x - from.x, dy = to.y - from.y, l = std::sqrt(dx * dx + dy * dy);
            if (l > 1e-4f) dir = {dx / l, dy / l};
            float hw = std::max(minPixels, points[i].width * scale) / 2;
            const Color c = points[i].color;
            const SDL_Color sc{c.r, c.g, c.b, c.a};
            verts.push_back({{at.x - dir.y * hw, at.y + dir.x * hw}, sc, {0, 0}});
            verts.push_back({{at.x + dir.y * hw, at.y - dir.x * hw}, sc, {0, 0}});
            if (i > 0) {
                int b = static_cast<int>(2 * i);
                indices.insert(indices.end(), {b - 2, b - 1, b, b - 1, b + 1, b});
            }
        }
        const int nv = static_cast<int>(verts.size()), ni = static_cast<int>(indices.size());
        if (!drawTriangles(renderer.get(), surface.get(), verts.data(), nv, indices.data(), ni))
            SDL_RenderGeometry(renderer.get(), nullptr, verts.data(), nv, indices.data(), ni);
    }

    // --- A frame ---------------------------------------------------------------------------------
    void draw(Scene& s) {
        scene = &s;
        if (&s.art() != art) {  // another scene's art: its pictures may differ
            pictures.clear();
            missingPictures.clear();
            art = &s.art();
        }
        if (!fontReported && !texts->available()) s.log().general(texts->describe());
        fontReported = true;
        canvas = s.canvas();
        layout();
        SDL_Renderer* r = renderer.get();
        const SDL_Rect box = canvasBox();
        SDL_RenderSetClipRect(r, &box);
        drawsDirect = pixelTarget(r, surface.get(), direct, SDL_BLENDMODE_BLEND);
        clearPending = true;

        drawer.draw(s, *this);
        settle();

        texts->endFrame();
        SDL_RenderFlush(r);  // the software renderer batches: finish the frame before anyone reads it
        scene = nullptr;
    }
};

// --- Video -----------------------------------------------------------------------------------------

namespace {

class SdlVideo final : public Video {
public:
    explicit SdlVideo(std::unique_ptr<VideoImpl> impl) : impl_(std::move(impl)) {}
    void draw(Scene& scene) override;
    void present() override;
    bool saveScreenshot(const std::string& path, std::string& error) override;
    Vec2 windowToCanvas(int x, int y, CanvasShape canvas) const override;
    std::pair<int, int> windowSize() const override;
    bool headless() const override;
    int pixelWidth() const override;
    int pixelHeight() const override;
    bool hasText() const override;

private:
    std::unique_ptr<VideoImpl> impl_;
};

}  // namespace

std::unique_ptr<Video> Video::openWindow(int width, int height, std::string& error) {
    if (!validSize(width, height)) {
        error = "video: bad window size " + std::to_string(width) + "x" + std::to_string(height);
        return nullptr;
    }
    auto impl = std::make_unique<VideoImpl>();
    if (!impl->libs.open(false, error)) return nullptr;
    // Held upright, the game lays itself out for the tall screen.
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight Portrait");
    impl->window.reset(SDL_CreateWindow("Salvo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!impl->window) {
        error = std::string("video: cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    impl->renderer.reset(
        SDL_CreateRenderer(impl->window.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    if (!impl->renderer) impl->renderer.reset(SDL_CreateRenderer(impl->window.get(), -1, SDL_RENDERER_SOFTWARE));
    SDL_RendererInfo info{};
    if (impl->renderer && SDL_GetRendererInfo(impl->renderer.get(), &info) == 0)
        impl->sizedCopies = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (!impl->finishSetup(error)) return nullptr;
    return std::make_unique<SdlVideo>(std::move(impl));
}

std::unique_ptr<Video> Video::openHeadless(int width, int height, std::string& error) {
    if (!validSize(width, height)) {
        error = "video: bad surface size " + std::to_string(width) + "x" + std::to_string(height);
        return nullptr;
    }
    auto impl = std::make_unique<VideoImpl>();
    impl->headless = true;
    if (!impl->libs.open(true, error)) return nullptr;
    impl->surface.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!impl->surface) {
        error = std::string("video: cannot make a drawing surface: ") + SDL_GetError();
        return nullptr;
    }
    impl->renderer.reset(SDL_CreateSoftwareRenderer(impl->surface.get()));
    if (!impl->finishSetup(error)) return nullptr;
    return std::make_unique<SdlVideo>(std::move(impl));
}

void SdlVideo::draw(Scene& scene) { impl_->draw(scene); }

void SdlVideo::present() {
    if (!impl_->headless) SDL_RenderPresent(impl_->renderer.get());
}

bool SdlVideo::saveScreenshot(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "screenshot: no file name";
        return false;
    }
    SDL_Surface* target = impl_->surface.get();
    SurfacePtr copy;
    if (!target) {
        copy.reset(SDL_CreateRGBSurfaceWithFormat(0, impl_->outW, impl_->outH, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!copy || SDL_RenderReadPixels(impl_->renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, copy->pixels,
                                          copy->pitch) != 0) {
            error = std::string("screenshot: cannot read the frame: ") + SDL_GetError();
            return false;
        }
        target = copy.get();
    }
    // Encoded in memory and written by one checked writer: SDL's file writes do not report a full disk.
    std::string png;
    SDL_RWops* sink = SDL_AllocRW();
    if (!sink) {
        error = std::string("screenshot: ") + SDL_GetError();
        return false;
    }
    sink->hidden.unknown.data1 = &png;
    sink->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) -> size_t {
        static_cast<std::string*>(rw->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
        return count;
    };
    sink->close = [](SDL_RWops* rw) {
        SDL_FreeRW(rw);
        return 0;
    };
    if (IMG_SavePNG_RW(target, sink, 1) != 0) {
        error = std::string("screenshot: cannot encode the frame: ") + IMG_GetError();
        return false;
    }
    if (!writeOutputFile(path, png, error)) {
        error = "screenshot: " + error;
        return false;
    }
    return true;
}

Vec2 SdlVideo::windowToCanvas(int x, int y, CanvasShape canvas) const {
    impl_->canvas = canvas;
    impl_->layout();
    // Window points to drawable pixels: they differ on high-density screens.
    auto [w, h] = impl_->windowSize();
    float kx = w > 0 ? static_cast<float>(impl_->outW) / w : 1, ky = h > 0 ? static_cast<float>(impl_->outH) / h : 1;
    return impl_->fromPixels(x * kx, y * ky);
}

std::pair<int, int> SdlVideo::windowSize() const { return impl_->windowSize(); }
bool SdlVideo::headless() const { return impl_->headless; }
int SdlVideo::pixelWidth() const { return impl_->outW; }
int SdlVideo::pixelHeight() const { return impl_->outH; }
bool SdlVideo::hasText() const { return impl_->texts->available(); }

}  // namespace salvo
