/*
 * Re-reads the launcher's position every frame; without a launcher the object stays where it is.
 */
#include "launcher/launcher_right_follower.h"

#include "platform/scene.h"

namespace salvo {

void X00::frame() {
    Object* g = gun.get();
    if (!g) return;
    object().setPosition(g->position() + Vec3{1, 0, 0});
}

void X00::fields(FieldVisitor& v) { v.field("gun", gun); }

}  // namespace salvo
