#pragma once
// What the main scene and the lab build alike: the launcher and a block's hit-point label.
#include <vector>

#include "platform/math.h"

namespace salvo {

class Gun;
class Object;
class Scene;
struct Template;

struct LauncherRig {
    Object& object;
    Object& turning;  ///< "DESBallfa", the sensor shown while the launcher turns
    Gun& gun;
};

/// The launcher at `at`, turned to `angle` degrees, firing `balls` (one template per skin), with
/// its launch point and its turning sensor.
LauncherRig addLauncher(Scene& scene, Vec3 at, float angle, const std::vector<const Template*>& balls);

/// The hit-point label a block template carries as its child "Text".
Object& addBlockLabel(Object& block);

}  // namespace salvo
