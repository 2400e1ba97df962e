#pragma once
// Where things stand in the main scene, and the physics tunables of its templates.
// World units: the camera shows x -64..64, y -36..36; the canvas is 1280 x 720 (10 canvas units
// per world unit, both centred).
#include "platform/math.h"

namespace salvo::layout {

// --- Physics -------------------------------------------------------------------------------
/// Strong enough that a volley is over in a few seconds, weak enough that a full-power shot
/// still reaches the top rows from the launcher.
constexpr Vec2 kGravity{0, -30};

// --- Board ---------------------------------------------------------------------------------
/// Blocks rest at scale 0.5: a 7.6 unit picture and a 3.8 unit half-extent give 3.8 x 3.8 units,
/// a 0.2 unit gap between neighbours 4 units apart, too narrow for any ball.
constexpr float kBlockPicture = 7.6f;
constexpr float kBlockHalf = 3.8f;
/// Hit-point label: its rest scale sets the pop's length (Textsize / 0.05 s = 0.5 s).
constexpr float kBlockLabelScale = 0.025f;
constexpr float kBlockLabelSize = 150;  ///< world units at scale 1: 1.9 units tall on a resting block
/// Pickups rest at scale 0.25: a 3.75 unit ring (larger than the 2.5 units they are collected
/// in, so the only way to grow catches the eye), collected inside 1.25 units.
constexpr float kPickupPicture = 15;
constexpr float kPickupRadius = 5;
/// The scale a spawned piece shows before its first frame step takes over.
constexpr float kSpawnScale = 0.02f;

/// The sweep sensor reaches every piece from the column at x = 0 to the new one at 48.
constexpr Vec2 kSweepCentre{24, 0};
constexpr Vec2 kSweepHalf{26, 22};
/// The game-over sensor: thin, just left of the last saved column (x = 0), so a piece the sweep
/// sends to x = -4 touches it on its way.
constexpr Vec2 kGameOverCentre{-3, 0};
constexpr Vec2 kGameOverHalf{0.4f, 24};

// --- Walls ---------------------------------------------------------------------------------
constexpr float kWallThickness = 2;
constexpr float kTopWallInner = 25;       ///< above the top row's blocks (22)
constexpr float kRightWallInner = 50.5f;  ///< beyond a new column at 48 (up to 49.9)
constexpr float kLeftWallInner = -30;     ///< left of the launcher's whole travel (-17.5)
constexpr float kFloorTop = -32;          ///< the floor removes balls

// --- Launcher ------------------------------------------------------------------------------
constexpr Vec3 kLauncher{-12, -28, 0};
/// A ball's unscaled radius: the launcher and the balls are drawn at 1.5 x "Size", so the
/// default size 0.25 gives balls 1.8 units across.
constexpr float kBallRadius = 2.4f;
constexpr float kTrailWidth = 0.9f;

// --- Canvas --------------------------------------------------------------------------------
/// The side panel left of the playing area; the recall point (-50, -25) lies inside it.
constexpr float kSideCentreX = -475;
constexpr float kSideWidth = 330;
/// The aim pad covers the playing area above the move pad: press anywhere there and drag.
constexpr Vec2 kAimPadCentre{110, -25};
constexpr Vec2 kAimPadSize{410, 570};  ///< drawn at the pad's rest scale (2, 1)
constexpr Vec2 kMovePadCentre{0, -337};
/// The aiming hint: under the bottom row (its blocks end at canvas y -219), above the floor.
constexpr Vec2 kAimHintAt{215, -262};
constexpr Vec2 kMovePadSize{600, 42};

}  // namespace salvo::layout
