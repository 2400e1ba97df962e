#pragma once
// The launcher: fires volleys of balls of the current skin, keeps the two level counters and
// draws the preview of the next shot.
#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

struct TrajectoryPreview;

/// The launcher.
class Gun : public Behaviour {
public:
    std::vector<const Template*> Ball;    ///< ball template per skin ("SpriteS")
    std::vector<std::string> BallSprite;  ///< the launcher's picture per skin
    ObjectRef Balltag;                    ///< first ball in play ("ball", else "ballx2") at the latest frame step
    int Balls = 0;                        ///< balls still to fire in this volley
    float ttime = 0;                      ///< seconds until the next ball of the volley
    int NexLvfa = 0;                      ///< level the latest volley leads to
    int NexLv = 0;                        ///< level the controller advances to once the board is clear
    float Z = 0;                          ///< rotation angle seen at the previous frame step
    ObjectRef DESBallfa;                  ///< sensor shown in frames in which the angle changed
    ObjectRef launchPoint;                ///< where balls appear; its right axis aims the preview
    ObjectRef infoText;                   ///< optional label naming what the preview meets
    bool launch = false;                  ///< a keyboard request for one ball
    float force = 0;                      ///< launch speed, clamped to [1, 100] each frame step
    float moveSpeed = 1.0f;               ///< keyboard step per frame (degrees or force units)
    TrajectoryPreview* tp = nullptr;      ///< preview on the launcher's own object

    const char* typeName() const override { return "Gun"; }
    /// Writes the "Size", "Timeup" and "SpriteS" defaults and sets up the preview.
    void start() override;
    /// Clamp, look, angle watch, volley, keyboard, preview.
    void frame() override;
    void fields(FieldVisitor& v) override;

    /// Fires one ball now at the launcher's angle and force; touches no counter.
    void Launch();

private:
    /// The stored skin, or 0 when the scene has no entry for it (logged once).
    int skin();
    float ballSize();
    bool loggedBadSkin_ = false;
    bool loggedBadSize_ = false;
};

}  // namespace salvo
