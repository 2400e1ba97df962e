/*
 * Assembles object trees that the scene owns and hands back references to them, valid only while
 * those objects exist. The launcher's muzzle and turning sensor are children of the gun, so they
 * follow its rotation, and the `Gun` behaviour reaches them through handles set here.
 */
#include "scene/rig.h"

#include <string>

#include "launcher/gun.h"
#include "platform/scene.h"
#include "scene/art.h"
#include "scene/layout.h"

namespace salvo {

using namespace layout;

LauncherRig addLauncher(Scene& scene, Vec3 at, float angle, const std::vector<const Template*>& balls) {
    Object& gun = scene.create("Gun");
    gun.setPosition(at);
    gun.setRotation({0, 0, angle});
    gun.addSprite({"launcher0", {255, 255, 255, 255}, {2 * kBallRadius, 2 * kBallRadius}, 4});
    // Offset along the gun's local x axis, so the launch point swings around the centre as the gun
    // turns, staying on the rim of its circle.
    Object& muzzle = scene.create("launchPoint", gun.ref());
    muzzle.setLocalPosition({kBallRadius, 0, 0});
    // Shown while the launcher turns; only plain `Ball` objects react to it.
    Object& turning = scene.create("DESBallfa", gun.ref());
    turning.setTag("DESBallfa");
    turning.setActive(false);
    BodyDesc d;
    ShapeDesc circle;
    circle.kind = ShapeDesc::Kind::Circle;
    circle.radius = kBallRadius;
    circle.sensor = true;
    d.shapes = {circle};
    turning.addBody(d);

    Gun& g = gun.add<Gun>();
    g.Ball = balls;
    // Indexed by skin, like `balls`: both lists must keep the same order.
    for (int i = 0; i < kBallSkinCount; ++i) g.BallSprite.push_back("launcher" + std::to_string(i));
    g.launchPoint = muzzle.ref();
    g.DESBallfa = turning.ref();
    // Matches the rotation set above, so the behaviour starts from the angle the object has.
    g.Z = angle;
    g.force = 40;
    return {gun, turning, g};
}

Object& addBlockLabel(Object& block) {
    Object& text = block.scene().create("Text", block.ref());
    text.setLocalPosition({0, 0, -0.1f});
    text.setScale({kBlockLabelScale, kBlockLabelScale, 1});
    TextLabel label;
    label.size = kBlockLabelSize;
    label.color = {20, 24, 44, 255};
    label.bold = true;
    text.addText(std::move(label));
    return text;
}

}  // namespace salvo
