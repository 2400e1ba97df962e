#pragma once
// The plain ball: no sound, trail or recall, a tighter playing area, gone on a block or on the
// launcher's turning sensor.
#include "launcher/launched_ball.h"
#include "platform/behaviour.h"

namespace salvo {

/// The plain ball, set up by the scene alone.
class Ball : public Behaviour, public StallTimers {
public:
    float speed = 0;
    RotationRecord AB;  ///< z: launch angle in degrees

    const char* typeName() const override { return "Ball"; }
    /// Sets the launch velocity from speed and AB.z (scene values).
    void start() override;
    /// Playing area |x| <= 55, |y| <= 27.
    void frame() override;
    /// Gone on a block; the stall tests still run for that contact.
    void contact(Object& other) override;
    /// Gone on entering the "DESBallfa" sensor.
    void overlap(Object& other) override;
    void fields(FieldVisitor& v) override;

    static constexpr float kMaxX = 55, kMaxY = 27;
};

}  // namespace salvo
