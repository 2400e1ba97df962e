/*
 * Deactivates the prompt object without removing it, and does nothing when the reference yields no
 * object.
 */
#include "flow/rating_prompt_dismiss.h"

#include "platform/object.h"

namespace salvo {

void C_3L02DoyoulikethisgameButton::Bool() {
    if (Object* prompt = G_3L02Doyoulikethisgame.get()) prompt->setActive(false);
}

void C_3L02DoyoulikethisgameButton::fields(FieldVisitor& v) {
    v.field("G_3L02Doyoulikethisgame", G_3L02Doyoulikethisgame);
}

}  // namespace salvo
