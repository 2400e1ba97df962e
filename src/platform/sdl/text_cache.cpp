/*
 * Turns strings into textures and keeps them between frames. A lookup rounds the wanted height to
 * one of a limited set of font sizes, renders the text in white on a miss, and returns the texture
 * with the scale that brings it to the wanted height. On a software renderer the rendered pixels
 * are kept too, so that stretched can make a copy at an exact size. Lookups stamp entries with the
 * current frame number, and endFrame, meant to run once after a frame's drawing, uses those stamps
 * to drop old entries and then advances the number.
 */
#include "platform/sdl/text_cache.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace salvo::sdl {

namespace {

// Entries unused for this many frames are dropped once the cache holds more than kSoftLimit;
// past kHardLimit everything not used in this frame goes.
constexpr std::uint64_t kIdleFrames = 120;
constexpr std::size_t kSoftLimit = 256, kHardLimit = 4096;
// Taller text is rendered at this size and scaled up: 480 px gives a scale of 1.5.
constexpr int kMaxFontSize = 320;

// A path that can't be examined counts as absent, since the error code overload doesn't throw.
// Empty when none exists.
std::string firstExisting(const std::vector<std::string>& paths) {
    std::error_code ec;
    for (const auto& p : paths)
        if (std::filesystem::is_regular_file(p, ec)) return p;
    return {};
}

}  // namespace

std::vector<std::string> fontCandidates(bool bold, const std::string& binaryFolder) {
    static const std::vector<std::string> regular = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",  // Debian, Ubuntu
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",           // Fedora (older), Alpine
        "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",  // Arch
        "/usr/share/fonts/truetype/ttf-dejavu/DejaVuSans.ttf",
        "/usr/local/share/fonts/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
        "/system/fonts/Roboto-Regular.ttf",  // Android
        "/system/fonts/DroidSans.ttf",
    };
    static const std::vector<std::string> boldOnes = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/ttf-dejavu/DejaVuSans-Bold.ttf",
        "/usr/local/share/fonts/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
        "/system/fonts/Roboto-Bold.ttf",
        "/system/fonts/DroidSans-Bold.ttf",
    };
    std::vector<std::string> all;
    if (!binaryFolder.empty()) {
        // An installed game keeps its data in <prefix>/share/salvo, beside <prefix>/bin (or games).
        const auto own = std::filesystem::path(binaryFolder) / ".." / "share" / "salvo" / "fonts";
        // Normalising works on the text of the path alone: /opt/game/bin/ gives
        // /opt/game/share/salvo/fonts/DejaVuSans.ttf. It goes ahead of the system fonts, so the
        // game's own copy wins.
        all.push_back((own / (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf")).lexically_normal().string());
    }
    const auto& system = bold ? boldOnes : regular;
    all.insert(all.end(), system.begin(), system.end());
    return all;
}

// Both lists are built on the first call and live until the program ends, so the returned
// reference stays valid. SDL_GetBasePath hands over memory that must be released with SDL_free; if
// it returns null, the game's own font folder is left out.
const std::vector<std::string>& fontCandidates(bool bold) {
    static const std::string binaryFolder = [] {
        char* base = SDL_GetBasePath();
        std::string folder = base ? base : "";
        SDL_free(base);
        return folder;
    }();
    static const std::vector<std::string> regular = fontCandidates(false, binaryFolder);
    static const std::vector<std::string> boldOnes = fontCandidates(true, binaryFolder);
    return bold ? boldOnes : regular;
}

TextCache::TextCache(SDL_Renderer* renderer, const std::vector<std::string>& regular,
                     const std::vector<std::string>& bold)
    : renderer_(renderer), regularPath_(firstExisting(regular)), boldPath_(firstExisting(bold)) {
    SDL_RendererInfo info;
    software_ = renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

TextCache::~TextCache() = default;

std::string TextCache::describe() const {
    if (available()) return "text: font " + regularPath_ + (boldPath_.empty() ? " (no bold face)" : "");
    return "text: no font found (install fonts-dejavu-core); labels are not drawn";
}

std::size_t TextCache::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    auto mixIn = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mixIn(static_cast<std::size_t>(k.size));
    mixIn(static_cast<std::size_t>(k.bold));
    mixIn(static_cast<std::size_t>(k.wrap));
    mixIn(static_cast<std::size_t>(k.align));
    return h;
}

int TextCache::fontSizeFor(float px) {
    // Written as a negation so that NaN is turned away as well.
    if (!(px > 0)) return 0;
    if (px <= 20) return static_cast<int>(std::ceil(px));
    // Steps of 10% above 20 px: scaling a texture down by less than that stays crisp.
    float step = std::max(0.0f, std::floor(std::log(px / 20) / std::log(1.1f)));
    // Rounding down can land below px, so the loop climbs until the size covers it. For 23 px the
    // first step gives 22, the next 24.2, rounded up to 25, and get then scales by 0.92.
    float size = std::ceil(20 * std::pow(1.1f, step));
    while (size < px) size = std::ceil(20 * std::pow(1.1f, ++step));
    return std::min(kMaxFontSize, static_cast<int>(size));
}

TTF_Font* TextCache::font(int size, bool bold) {
    bool ownBold = bold && !boldPath_.empty();
    auto key = std::make_pair(size, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    FontPtr f(TTF_OpenFont((ownBold ? boldPath_ : regularPath_).c_str(), size));
    // The style sticks to the font object. The key holds the requested weight, so this emboldened
    // regular face is separate from the plain one of the same size.
    if (f && bold && !ownBold) TTF_SetFontStyle(f.get(), TTF_STYLE_BOLD);
    TTF_Font* raw = f.get();
    fonts_.emplace(key, std::move(f));  // a failed open is remembered as null, not retried each frame
    return raw;
}

TextCache::Line TextCache::get(std::string_view text, float px, bool bold, TextLabel::Align align, float wrapPx) {
    int size = fontSizeFor(px);
    if (!available() || text.empty() || size < 3) return {};
    float scale = px / static_cast<float>(size);
    // The wrap width is converted to the rendered font's pixels: 200 at a scale of 0.92 becomes
    // 217. It is kept at 1 or more because SDL_ttf takes 0 to mean breaking at newlines only.
    int wrap = wrapPx > 0 ? std::max(1, static_cast<int>(wrapPx / scale)) : 0;
    bool multiLine = wrap > 0 || text.find('\n') != std::string_view::npos;

    // The key is a reused member, so a hit needn't allocate a new string once its buffer is large
    // enough.
    scratch_.text.assign(text);
    scratch_.size = size;
    scratch_.bold = bold;
    scratch_.wrap = wrap;
    // Alignment makes no difference to a single line, so labels that differ only in it share one
    // entry.
    scratch_.align = multiLine ? static_cast<int>(align) : 0;
    auto it = entries_.find(scratch_);
    if (it == entries_.end()) {
        Entry e;
        if (TTF_Font* f = font(size, bold)) {
            SDL_Color white{255, 255, 255, 255};
            SurfacePtr s;
            if (multiLine) {
                TTF_SetFontWrappedAlign(f, align == TextLabel::Align::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                           : align == TextLabel::Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                              : TTF_WRAPPED_ALIGN_CENTER);
                s.reset(TTF_RenderUTF8_Blended_Wrapped(f, scratch_.text.c_str(), white, static_cast<Uint32>(wrap)));
            } else {
                s.reset(TTF_RenderUTF8_Blended(f, scratch_.text.c_str(), white));
            }
            if (s) {
                e.texture.reset(SDL_CreateTextureFromSurface(renderer_, s.get()));
                if (e.texture) {
                    SDL_SetTextureBlendMode(e.texture.get(), SDL_BLENDMODE_BLEND);
                    SDL_SetTextureScaleMode(e.texture.get(), SDL_ScaleModeLinear);
                    e.width = s->w;
                    e.height = s->h;
                    // The texture holds the same pixels when it kept the surface's layout.
                    Uint32 format = 0;
                    SDL_QueryTexture(e.texture.get(), &format, nullptr, nullptr, nullptr);
                    // The move comes last because the width, height and format are read from the
                    // surface first.
                    if (software_ && format == s->format->format) e.pixels = std::move(s);
                }
            }
        }
        // A failed render is stored too, with a null texture, so it isn't tried again until the
        // entry is dropped.
        it = entries_.emplace(scratch_, std::move(e)).first;
    }
    it->second.lastUsed = frame_;
    // The line points into the cache entry, so it must not be used after endFrame, which may erase
    // that entry.
    return {it->second.texture.get(), it->second.width, it->second.height, scale, &it->second};
}

// Keeps one stretched copy per entry. Asking for another size destroys the texture returned
// before, so draw it before the next call for the same text. Null means there is no copy to use:
// no kept pixels, the size is already right, a side is outside 1 to 4096, or SDL failed.
SDL_Texture* TextCache::stretched(const Line& line, int w, int h) {
    Entry* e = line.entry;
    if (!e || !e->pixels || w < 1 || h < 1 || (w == e->width && h == e->height) || w > 4096 || h > 4096) return nullptr;
    if (e->stretched && e->stretchedW == w && e->stretchedH == h) return e->stretched.get();
    e->stretched.reset();
    e->stretchedPixels.reset();
    SurfacePtr to(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, e->pixels->format->format));
    if (!to || SDL_SoftStretchLinear(e->pixels.get(), nullptr, to.get(), nullptr) != 0) return nullptr;
    e->stretched.reset(SDL_CreateTextureFromSurface(renderer_, to.get()));
    if (!e->stretched) return nullptr;
    SDL_SetTextureBlendMode(e->stretched.get(), SDL_BLENDMODE_BLEND);
    // Stored once the texture exists, so a failure leaves no half-made copy and the next call
    // tries again.
    e->stretchedPixels = std::move(to);
    e->stretchedW = w;
    e->stretchedH = h;
    return e->stretched.get();
}

void TextCache::endFrame() {
    if (entries_.size() > kSoftLimit) {
        std::uint64_t idle = entries_.size() > kHardLimit ? 0 : kIdleFrames;
        // An idle limit of 0 spares entries stamped in this frame, which is why the frame number
        // advances afterwards. With 120, an entry last used in frame 100 goes at the end of frame
        // 221.
        std::erase_if(entries_, [&](const auto& kv) { return frame_ - kv.second.lastUsed > idle; });
    }
    ++frame_;
}

}  // namespace salvo::sdl
