#pragma once
// The orthographic main camera, filling the canvas, and the 3D surfaces its pointer ray can meet.
#include "platform/math.h"
#include "platform/ui.h"

namespace salvo {

/// A flat surface facing the camera at its object's z; the pointer ray meets it within its extents.
struct Surface {
    Vec2 halfExtents{1000, 1000};
};

struct Ray {
    Vec3 origin;
    Vec3 direction;  ///< unit length
};

class Camera {
public:
    Vec2 center{0, 0};
    float halfHeight = 36;  ///< world units from the centre to the top edge
    float z = -10;          ///< the camera looks along +z
    CanvasShape canvas;     ///< the canvas it fills (the scene's)

    float halfWidth() const { return halfHeight * canvas.width / canvas.height; }
    Vec2 worldToCanvas(Vec2 w) const;
    Vec2 canvasToWorld(Vec2 c) const;
    /// World units per canvas unit.
    float unitsPerCanvas() const { return 2 * halfHeight / canvas.height; }
    Ray rayThrough(Vec2 canvasPoint) const;
};

}  // namespace salvo
