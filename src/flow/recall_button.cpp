#include "flow/recall_button.h"

#include "board/store_layout.h"
#include "platform/scene.h"

namespace salvo {

void ButtonBack::frame() {
    if (scene().input().keyPressed("W")) backBool();
}

void ButtonBack::backBool() {
    if (Animator* a = object().animator()) a->setBool("a", true);
    keys::Back.write(scene().store(), keys::kBackRecall);
}

}  // namespace salvo
