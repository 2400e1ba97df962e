/*
 * Scales offsets from the camera centre by one factor on both axes; the pointer ray starts at the
 * camera's z and runs along +z.
 */
#include "platform/camera.h"

namespace salvo {

Vec2 Camera::worldToCanvas(Vec2 w) const {
    float k = 1.0f / unitsPerCanvas();
    return {(w.x - center.x) * k, (w.y - center.y) * k};
}

Vec2 Camera::canvasToWorld(Vec2 c) const {
    float k = unitsPerCanvas();
    return {center.x + c.x * k, center.y + c.y * k};
}

Ray Camera::rayThrough(Vec2 canvasPoint) const {
    Vec2 w = canvasToWorld(canvasPoint);
    return {{w.x, w.y, z}, {0, 0, 1}};
}

}  // namespace salvo
