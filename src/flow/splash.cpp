/*
 * Counts game time, then swaps the splash for the title object.
 */
#include "flow/splash.h"

#include "platform/scene.h"

namespace salvo {

void G6L::frame() {
    // Tested before adding, so the title opens one frame after the step that completes the 0.5 s.
    if (!timerReached(timetime, 0.5f)) {
        timetime += scene().time().deltaTime;
        return;
    }
    if (Object* title = G4L.get()) title->setActive(true);
    object().remove();
}

void G6L::fields(FieldVisitor& v) { v.field("G4L", G4L); }

}  // namespace salvo
