/*
 * Latches a flag once a "RacketRight" object overlaps the sensor; start lowers it again.
 */
#include "flow/game_over_collider.h"

#include "flow/behaviour_of.h"
#include "platform/object.h"

namespace salvo {

void GameOverCollider::start() { gameoverB = false; }

void GameOverCollider::overlap(Object& other) {
    if (other.tag() == "RacketRight") gameoverB = true;
}

void GameOverCollider::fields(FieldVisitor& v) { v.field("gameoverB", gameoverB); }

// A reference without a GameOverCollider reads as false, like a sensor nothing has entered.
bool gameOverFlag(const ObjectRef& sensor) {
    const GameOverCollider* s = behaviourOf<GameOverCollider>(sensor);
    return s && s->gameoverB;
}

}  // namespace salvo
