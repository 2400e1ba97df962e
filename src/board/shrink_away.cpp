/*
 * Plays a piece's exit one frame per call, while the caller keeps the shrinking size between
 * calls.
 */
#include "board/shrink_away.h"

#include "platform/object.h"

namespace salvo {

void shrinkAway(Object& piece, float& size, float rate, float dt) {
    if (Body* b = piece.body()) b->colliderEnabled = false;
    if (size > 0) {
        size -= rate * dt;
        piece.setScale({size, size, 1});
    } else {
        piece.setScale({0, 0, 1});
        piece.remove();
    }
}

}  // namespace salvo
