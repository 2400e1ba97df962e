/*
 * Registers the recipes from which the main scene's sounds, blocks, pickups, board restorer and
 * balls are made. Each recipe is a lambda that fills in the object it is given, so it captures by
 * value whatever it needs after addMainTemplates has returned. Order matters: the sounds come
 * before the pickup and the balls that point to them, and the block and pickup before the
 * restorer. Pieces share a kinematic body and balls a dynamic one. The result carries the template
 * pointers to the scene builder.
 */
#include "scene/main_templates.h"

#include <array>
#include <string>

#include "board/board_restorer.h"
#include "board/extra_ball_pickup.h"
#include "board/numbered_block.h"
#include "board/rotation_z.h"
#include "board/traileffect.h"
#include "cosmetics/sound_object.h"
#include "launcher/launched_ball.h"
#include "platform/scene.h"
#include "scene/art.h"
#include "scene/layout.h"

namespace salvo {

namespace {

using namespace layout;

// Shared by every sound made through soundTemplate.
constexpr float kSoundLifetime = 0.5f;
constexpr int kPickupSpin = 90;  // degrees per second
constexpr int kBallGroup = -1;

// Trail colours that go with the ball pictures of the same index.
constexpr std::array<Color, kBallSkinCount> kTrailColours{{
    {230, 235, 255, 150},
    {255, 110, 110, 150},
    {255, 160, 70, 150},
    {110, 150, 255, 150},
    {220, 220, 230, 150},
    {100, 230, 255, 150},
    {90, 210, 160, 150},
    {235, 190, 130, 150},
}};

const Template* soundTemplate(Scene& scene, std::string name, std::string clip, float volume) {
    // The clip name is copied into the lambda because the parameter is gone by the time an object
    // is made.
    return scene.addTemplate(std::move(name), [clip, volume](Object& o) {
        o.addSound({clip, volume});
        o.add<bgm>().DestroyTime = kSoundLifetime;
    });
}

/// Pieces are moved by setting their position; balls bounce off them.
BodyDesc pieceBody(ShapeDesc shape) {
    BodyDesc d;
    // Kinematic bodies are not pushed by contacts, so a volley cannot knock a piece out of its
    // column.
    d.type = BodyType::Kinematic;
    d.shapes = {shape};
    return d;
}

}  // namespace

BodyDesc ballBody() {
    BodyDesc d;
    d.type = BodyType::Dynamic;
    // Asks for continuous collision, so a fast, small ball does not skip through a thin piece
    // between two steps.
    d.bullet = true;
    ShapeDesc circle;
    circle.kind = ShapeDesc::Kind::Circle;
    circle.radius = kBallRadius;
    // No friction and full restitution, so a bounce turns the ball without braking it.
    circle.friction = 0;
    circle.restitution = 1;
    circle.group = kBallGroup;  // the balls of a volley fly through one another
    d.shapes = {circle};
    return d;
}

MainTemplates addMainTemplates(Scene& scene) {
    MainTemplates t;
    t.hitSound = soundTemplate(scene, "SoundHit", "hit", 0.6f);
    t.pickupSound = soundTemplate(scene, "SoundPickup", "pickup", 0.8f);
    t.pauseSound = soundTemplate(scene, "SoundPause", "pause", 0.8f);

    t.block = scene.addTemplate("G4", [](Object& o) {
        o.setTag("RacketRight");
        // Children inherit this, so the label's final scale is kSpawnScale times kBlockLabelScale.
        o.setScale({kSpawnScale, kSpawnScale, 1});
        o.addSprite({"block", {255, 197, 0, 255}, {kBlockPicture, kBlockPicture}, 1});
        ShapeDesc box;
        box.kind = ShapeDesc::Kind::Box;
        box.halfExtents = {kBlockHalf, kBlockHalf};
        o.addBody(pieceBody(box));
        // Uses the object's own scene instead of capturing the argument, so the lambda holds no
        // reference to it.
        Object& text = o.scene().create("Text", o.ref());
        text.setLocalPosition({0, 0, -0.1f});
        text.setScale({kBlockLabelScale, kBlockLabelScale, 1});
        TextLabel label;
        label.size = kBlockLabelSize;
        label.color = {20, 24, 44, 255};
        label.bold = true;
        text.addText(std::move(label));
        HP& hp = o.add<HP>();
        hp.Text = text.ref();
        hp.I顏色數量 = 4;
    });

    // A local copy, so the lambda captures the pointer itself and not t, which is local to this
    // function.
    const Template* pickupSound = t.pickupSound;
    t.pickup = scene.addTemplate("GAdd", [pickupSound](Object& o) {
        o.setScale({kSpawnScale, kSpawnScale, 1});
        o.addSprite({"pickup", {255, 255, 255, 255}, {kPickupPicture, kPickupPicture}, 1});
        ShapeDesc ring;
        ring.kind = ShapeDesc::Kind::Circle;
        ring.radius = kPickupRadius;
        // As a sensor the ring lets balls pass through and only reports the touch.
        ring.sensor = true;
        o.addBody(pieceBody(ring));
        RacketRightadd& p = o.add<RacketRightadd>();
        // The pickup itself does not turn; the spin is on the child ring.
        p.Rz = 0;
        p.Bgm = pickupSound;
        // A slow turn of the ring tells a pickup from the blocks at a glance while its "+1" stays
        // upright; it stops while the game is paused.
        Object& ringPicture = o.scene().create("PickupRing", o.ref());
        ringPicture.addSprite({"pickup_ring", {255, 255, 255, 255}, {kPickupPicture, kPickupPicture}, 1});
        ringPicture.add<rotationZ>().Z = kPickupSpin;
    });

    // Copied after both templates are registered; any earlier and the restorer would capture
    // pointers not yet set.
    const Template* block = t.block;
    const Template* pickup = t.pickup;
    t.restorer = scene.addTemplate("SaveOpenG", [block, pickup](Object& o) {
        SaveOpen& s = o.add<SaveOpen>();
        s.G4 = block;
        s.GAdd = pickup;
    });

    const Template* hitSound = t.hitSound;
    for (int skin = 0; skin < kBallSkinCount; ++skin) {
        // Picture, trail colour and place in t.balls share one index, so they must stay in step.
        // Raising kBallSkinCount without adding a colour still compiles and gives the new skin a
        // default Color.
        const Color trailColour = kTrailColours[static_cast<std::size_t>(skin)];
        t.balls.push_back(scene.addTemplate("Ball" + std::to_string(skin), [skin, trailColour, hitSound](Object& o) {
            o.setTag("ball");
            o.addSprite({"ball" + std::to_string(skin), {255, 255, 255, 255}, {2 * kBallRadius, 2 * kBallRadius}, 3});
            o.addBody(ballBody());
            Object& trail = o.scene().create("Gtrail_effect", o.ref());
            // Slightly larger z, so the trail lies behind its ball.
            trail.setLocalPosition({0, 0, 0.05f});
            Trail tr;
            tr.color = trailColour;
            tr.width = kTrailWidth;
            tr.maxPoints = 14;
            trail.addTrail(std::move(tr));
            trail.add<traileffect>();
            ball2& b = o.add<ball2>();
            b.Bgm = hitSound;
            b.Gtrail_effect = trail.ref();
        }));
    }
    return t;
}

}  // namespace salvo
