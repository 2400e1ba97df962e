/*
 * Repeats the timed removal request every frame, relying on the earliest one standing.
 */
#include "cosmetics/sound_object.h"

#include "platform/scene.h"

namespace salvo {

void bgm::frame() { object().remove(DestroyTime); }

void bgm::fields(FieldVisitor& v) { v.field("DestroyTime", DestroyTime); }

}  // namespace salvo
