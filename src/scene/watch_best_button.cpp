/*
 * Puts a button on a screen and, each frame, shows it only while the host has a replay viewer with
 * a best game available; a click asks that viewer to play it.
 */
#include "scene/watch_best_button.h"

#include "platform/scene.h"
#include "platform/services.h"
#include "scene/ui_kit.h"

namespace salvo {

void WatchBestButton::frame() {
    ReplayViewer* viewer = scene().services().replays;
    const bool show = viewer && viewer->bestGameAvailable();
    // Hides the button alone: the holder carrying this behaviour stays active, so a later frame
    // can show it again.
    if (Object* b = button.get()) b->setActive(show);
}

void WatchBestButton::watch() {
    ReplayViewer* viewer = scene().services().replays;
    // Asks again at the click, since the answer behind the button's visibility dates from the last
    // frame.
    if (viewer && viewer->bestGameAvailable()) viewer->watchBestGame();
}

void WatchBestButton::fields(FieldVisitor& v) { v.field("button", button); }

ObjectRef addWatchBestButton(Scene& scene, ObjectRef screen, Vec2 at, Vec2 size) {
    Object& holder = scene.createOutsideGame("WatchBestControl", screen);
    WatchBestButton& control = holder.add<WatchBestButton>();
    Object& b = ui::textButton(scene, "WatchBest", holder.ref(), at, size, "WATCH BEST", ui::kSlate,
                               ui::call(holder.ref(), &WatchBestButton::watch), "icon_star");
    // Hidden until start() runs the first check.
    b.setActive(false);
    control.button = b.ref();
    return holder.ref();
}

}  // namespace salvo
