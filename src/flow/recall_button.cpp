/*
 * Records a recall in the store instead of touching the balls, which poll for it themselves.
 */
#include "flow/recall_button.h"

#include "platform/scene.h"

namespace salvo {

void ButtonBack::frame() {
    if (scene().input().keyPressed("W")) backBool();
}

void ButtonBack::backBool() {
    if (Animator* a = object().animator()) a->setBool("a", true);
    scene().store().setInt("Back", 1);
}

}  // namespace salvo
