#pragma once
// Text as textures: DejaVu Sans through SDL2_ttf, one texture per (text, font size, weight, wrap, align),
// rendered in white so any colour is a colour mod, and re-rendered only when one of those changes.
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sdl/sdl_handles.h"
#include "platform/ui.h"

namespace salvo::sdl {

/// Where DejaVu Sans may be for a game binary in `binaryFolder`: a copy that came with the game
/// (`<prefix>/share/salvo/fonts/` beside `<prefix>/bin/` or `games/`), then the known system places
/// (Debian's fonts-dejavu-core and other layouts), then fallbacks.
std::vector<std::string> fontCandidates(bool bold, const std::string& binaryFolder);
/// The same for the running binary.
const std::vector<std::string>& fontCandidates(bool bold);

class TextCache {
public:
    /// Looks for a font among `candidates` (regular, then bold); TTF must be initialised.
    TextCache(SDL_Renderer* renderer, const std::vector<std::string>& regular, const std::vector<std::string>& bold);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    bool available() const { return !regularPath_.empty(); }
    /// One line for the log: which font is used, or where none was found.
    std::string describe() const;

    struct Entry;
    struct Line {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;  ///< texture pixels
        float scale = 1;            ///< draw the texture this much larger to get the asked size
        Entry* entry = nullptr;
    };
    /// White text at `px` pixels (font size); wrapped at `wrapPx` drawn pixels when non-zero.
    /// Null texture when no font is available, the text is empty or rendering failed.
    Line get(std::string_view text, float px, bool bold, TextLabel::Align align, float wrapPx = 0);
    /// With a software renderer, the line stretched to `w` x `h` pixels as that renderer stretches it
    /// (its own linear filter), made once and kept while the size holds: the renderer would otherwise
    /// stretch it through a scratch surface at every draw. Null when no copy is wanted or it failed.
    SDL_Texture* stretched(const Line& line, int w, int h);
    /// Drops textures not used for a while; call once per drawn frame.
    void endFrame();
    std::size_t size() const { return entries_.size(); }

    /// Font sizes are rounded up to a ladder of sizes, so a growing label reuses a few textures.
    static int fontSizeFor(float px);

private:
    struct Key {
        std::string text;
        int size;
        bool bold;
        int wrap;
        int align;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };

public:
    struct Entry {
        TexturePtr texture;
        int width = 0, height = 0;
        std::uint64_t lastUsed = 0;
        SurfacePtr pixels;  // the rendered line, kept for stretching with a software renderer
        TexturePtr stretched;
        SurfacePtr stretchedPixels;  // the same, kept to be drawn straight into an offscreen target
        int stretchedW = 0, stretchedH = 0;
    };

private:
    TTF_Font* font(int size, bool bold);

    SDL_Renderer* renderer_;
    bool software_ = false;
    std::string regularPath_, boldPath_;
    std::map<std::pair<int, bool>, FontPtr> fonts_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::uint64_t frame_ = 0;
    Key scratch_;
};

}  // namespace salvo::sdl
