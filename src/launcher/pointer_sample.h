#pragma once
// The pointer sample the aiming controls share.
#include "platform/scene.h"

namespace salvo {

/// Casts the pointer's ray into `rayHit`; its world point goes to posX, posY unless `arrowShot`.
void samplePointer(Scene& scene, Scene::SurfaceHit& rayHit, bool arrowShot, float& posX, float& posY);

}  // namespace salvo
