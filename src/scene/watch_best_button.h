#pragma once
// WATCH BEST on the title and the game-over card: the host's viewer of the player's best game.
// Outside the game (Scene::createOutsideGame): a host that offers no viewer plays the same game.
#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace salvo {

class Scene;

/// Shows its button only while the host's viewer has a best game this build plays, and asks for it.
class WatchBestButton : public Behaviour {
public:
    ObjectRef button;

    const char* typeName() const override { return "WatchBestButton"; }
    /// Decides at once, so that a screen never shows the button for a frame it should not.
    void start() override { frame(); }
    void frame() override;
    void fields(FieldVisitor& v) override;

    void watch();
};

/// Adds the control (a button named "WatchBest") to `screen` at `at`; returns its holder.
ObjectRef addWatchBestButton(Scene& scene, ObjectRef screen, Vec2 at, Vec2 size = {300, 60});

}  // namespace salvo
