#pragma once
// How the boosters show: lit while they work, their levels to go while they cool down, and the
// balls of an x2 attack volley in the booster's colour. Looks only: it reads the controller.
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/scene.h"

namespace salvo {

class create;

/// One booster's badge: a lit face and a line of text drawn over its button (siblings, so the
/// disabled button's grey does not reach them).
struct BoosterBadge {
    ObjectRef frame;      ///< lit face, shown while the booster works
    ObjectRef status;     ///< "ON" or "9 levels"
    ObjectRef countdown;  ///< the controller's cooldown label, drawn through the status instead
};

class BoosterLook : public Behaviour {
public:
    ObjectRef Create;
    BoosterBadge attack, doubling, speed;
    /// What each badge shows now: 0 available, 1 on, 2 cooling down.
    int attackState = 0, doublingState = 0, speedState = 0;
    bool tintedVolley = false;  ///< the balls in play wear the x2 attack colour

    const char* typeName() const override { return "BoosterLook"; }
    void start() override;
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    void hideCountdown(BoosterBadge& b);
    std::vector<Object*> objects_;  // the volley's walk, reusing its memory
};

inline constexpr Color kAttackBallTint{255, 120, 70, 255};

/// The lit face of a booster, its icon and caption on it: made after its button, so it covers it while
/// the booster works (clicks still reach the button).
ObjectRef boosterFrame(Scene& scene, ObjectRef root, const char* name, Vec2 at, Vec2 size, const char* icon,
                       const char* caption);

struct BoosterParts {
    ObjectRef button, frame;
};
/// Status lines over the three boosters' buttons, and the look behaviour on `root` (the in-game screen).
void addBoosterLooks(Scene& scene, ObjectRef root, ObjectRef controller, BoosterParts attack, BoosterParts doubling,
                     BoosterParts speed);

}  // namespace salvo
