#pragma once
// How a piece leaves the board: its collider goes off at once, then it shrinks and is removed.
namespace salvo {

class Object;

/// One frame of a piece's exit: `size` falls by `rate` a second and sets the scale; at zero the
/// piece is removed.
void shrinkAway(Object& piece, float& size, float rate, float dt);

}  // namespace salvo
