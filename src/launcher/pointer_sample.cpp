/*
 * Refreshes the caller's hit record on every call; a miss leaves posX and posY unchanged.
 */
#include "launcher/pointer_sample.h"

namespace salvo {

void samplePointer(Scene& scene, Scene::SurfaceHit& rayHit, bool arrowShot, float& posX, float& posY) {
    rayHit = scene.pointerRay(1000);
    if (rayHit.hit && !arrowShot) {
        posX = rayHit.point.x;
        posY = rayHit.point.y;
    }
}

}  // namespace salvo
