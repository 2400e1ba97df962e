/*
 * Moves its object two units a frame and turns it around once past either limit.
 */
#include "board/bobbing.h"

#include "platform/object.h"

namespace salvo {

void PosY::frame() {
    Object& o = object();
    Vec3 p = o.localPosition();
    p.y += UP ? 2.0f : -2.0f;
    o.setLocalPosition(p);
    if (p.y > 309)
        UP = false;
    else if (p.y < 224)
        UP = true;
}

}  // namespace salvo
