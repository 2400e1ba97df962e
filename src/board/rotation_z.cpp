/*
 * Turns its object about z by Z times the frame's game time.
 */
#include "board/rotation_z.h"

#include "platform/scene.h"

namespace salvo {

void rotationZ::frame() {
    Vec3 r = object().rotation();
    r.z += static_cast<float>(Z) * scene().time().deltaTime;
    object().setRotation(r);
}

}  // namespace salvo
