/*
 * Adds up game time while its object has no parent and removes it past one second.
 */
#include "board/traileffect.h"

#include "platform/scene.h"

namespace salvo {

void traileffect::frame() {
    if (object().parent()) return;
    timeDel += scene().time().deltaTime;
    if (timeDel > 1) object().remove();
}

void traileffect::fields(FieldVisitor& v) { v.field("timeDel", timeDel); }

}  // namespace salvo
