/*
 * Ties SDL and SDL_ttf objects to the functions that free them, through unique_ptr types that skip
 * the call when empty. SDL_DestroyRenderer also frees the renderer's textures, so texture handles
 * must go before their renderer's handle; likewise fonts must be closed before TTF_Quit, and the
 * window should outlive its renderer.
 */
#pragma once
// Owning handles for SDL objects, so every early return cleans up.
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

namespace salvo::sdl {

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct FontDeleter {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};

using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;

}  // namespace salvo::sdl
