// Box2D's timer, in place of its own: the step reads it a dozen times to fill b2Profile, which
// nothing here reads, and those clock reads were over a third of the step. Every reading is 0.
#include "box2d/b2_timer.h"

b2Timer::b2Timer() = default;

void b2Timer::Reset() {}

float b2Timer::GetMilliseconds() const { return 0.0f; }
