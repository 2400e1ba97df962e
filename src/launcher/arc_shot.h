#pragma once
// Flies its object from pointA to pointB along a parabola, tilting it along the path.
#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace salvo {

/// Arc shot: a flight from pointA to pointB along a parabola.
class Guns : public Behaviour {
public:
    float ShotSpeed = 10;  ///< travel speed from which the flight time follows
    ObjectRef pointA;      ///< start point
    ObjectRef pointB;      ///< end point
    float g = 0;           ///< gravity along y; 0 flies straight

    const char* typeName() const override { return "Guns"; }
    /// Flight time, start placement and launch velocity.
    void start() override;
    /// Moves by one physics step along the parabola; nothing stops it past pointB.
    void physics() override;
    void fields(FieldVisitor& v) override;

    // Private in the game's terms; public here for the dump and tests.
    float time = 1;
    Vec3 speed{};
    Vec3 Gravity{};
    Vec3 currentAngle{};
    float dTime = 0;
};

}  // namespace salvo
