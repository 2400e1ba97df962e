/*
 * Rewrites the label from live counts at every frame step, switching source on whether the
 * controller holds a ball in play.
 */
#include "flow/ball_text.h"

#include <string>

#include "flow/game_controller.h"
#include "launcher/gun.h"
#include "platform/object.h"

namespace salvo {

void BallText::frame() {
    TextLabel* label = object().text();
    auto* controller = Create ? Create->get<create>() : nullptr;
    if (!label || !controller) return;
    int n;
    if (controller->ball || controller->ballx2) {
        // During a volley: what the launcher has still to fire.
        auto* launcher = Gun ? Gun->get<salvo::Gun>() : nullptr;
        // Without a launcher a running volley shows "X0".
        n = launcher ? launcher->Balls : 0;
    } else {
        // The doubling shows before firing: 5 balls with the booster taken read "X10".
        n = controller->Bsx2 ? 2 * controller->Balls : controller->Balls;
    }
    label->text = "X" + std::to_string(n);
}

void BallText::fields(FieldVisitor& v) {
    v.field("Gun", Gun);
    v.field("Create", Create);
}

}  // namespace salvo
