#pragma once

#include <SDL.h>

namespace salvo::sdl {

/// Draws untextured triangles with the renderer's blending straight into the ARGB8888 surface behind a
/// software renderer, pixel for pixel as SDL 2.26's own `SDL_RenderGeometry` does there: the same snapping
/// to whole pixels, the same top-left rule, colour interpolation and blend, triangle by triangle in the same
/// order (two that form an upright rectangle of one colour are filled as SDL fills them). SDL allocates and
/// blits a scratch surface for every blended triangle; this writes the pixels in place.
///
/// Returns false, drawing nothing, when the renderer is not a plain software renderer on `target` (another
/// pixel format, blend mode, scale or viewport offset): the caller then draws with SDL_RenderGeometry.
bool drawTriangles(SDL_Renderer* renderer, SDL_Surface* target, const SDL_Vertex* vertices, int vertexCount,
                   const int* indices, int indexCount);

}  // namespace salvo::sdl
