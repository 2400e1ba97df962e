#pragma once
// A launched ball: launch velocity, stall breaking, hit sound, playing area and recall.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// Four reals as a rotation record; the balls use only z (the launch angle in degrees).
struct RotationRecord {
    float x = 0, y = 0, z = 0, w = 0;
};

/// The stall state both ball kinds keep: a ball that touches at the same height (or x) three
/// times running takes a new random direction.
struct StallTimers {
    float TimeA = 1;   ///< latest contact height that matched neither TimeA nor TimeB
    float TimeB = 2;   ///< the stall height
    float TimeC = 3;   ///< height of the latest horizontal-stall correction
    float TimeAY = 1;  ///< the same three for x
    float TimeBY = 2;
    float TimeCY = 3;

    /// Back to the first values, as a ball starts.
    void resetStallTimers() { *this = StallTimers{}; }
    /// The height test, then the x test, at a contact at `p`; each stall turns `ball` at `speed`.
    void breakStalls(Object& ball, Vec3 p, float speed);
    void stallFields(FieldVisitor& v);
};

/// The ball every volley fires.
class ball2 : public Behaviour, public StallTimers {
public:
    float speed = 0;                ///< launch speed, and the speed of every stall correction
    RotationRecord AB;              ///< z: launch angle in degrees
    const Template* Bgm = nullptr;  ///< hit sound on a block
    ObjectRef Gtrail_effect;        ///< trail child, detached before the ball goes

    const char* typeName() const override { return "ball2"; }
    /// Runs after the launcher set speed and AB.z: turns them into the body's velocity.
    void start() override;
    /// Playing area, then recall ("Back").
    void frame() override;
    /// Hit sound on blocks, then the height and x stall tests.
    void contact(Object& other) override;
    void fields(FieldVisitor& v) override;

    /// The ball is gone beyond these bounds.
    static constexpr float kMaxX = 65, kMaxY = 37;

private:
    void leave();
};

/// The stall test both ball kinds run at every contact on one coordinate: true when `v` repeats
/// the stall value `b`, after which the ball takes a new direction.
bool stallStep(float v, float& a, float& b, float& c);
/// A new random direction at `speed`: an integer angle in [1, 359) degrees.
void newRandomDirection(Object& ball, float speed);

}  // namespace salvo
