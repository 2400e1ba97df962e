/*
 * Copies the launcher's position and z angle; without a launcher it keeps its last pose.
 */
#include "launcher/aim_indicator.h"

#include "platform/scene.h"

namespace salvo {

void g25750515::frame() {
    Object* g = gun.get();
    if (!g) return;
    object().setPosition(g->position());
    object().setRotation({0, 0, g->rotation().z});
}

void g25750515::fields(FieldVisitor& v) { v.field("gun", gun); }

}  // namespace salvo
