#include "scene/scenes.h"

#include "flow/wall_bottom.h"
#include "launcher/aaa.h"
#include "launcher/gun.h"
#include "platform/scene.h"
#include "scene/art.h"
#include "scene/layout.h"
#include "scene/main_templates.h"
#include "scene/ui_kit.h"

namespace salvo {

// A bench for the launcher: fire with T (or hold Y), turn with A/D, change the speed with W/S;
// the labels read out the pointer's world point and what the preview meets.
void buildLabScene(Scene& scene) {
    using namespace layout;
    if (scene.art().all().empty()) makeArt(scene.art());
    scene.physics().setGravity(kGravity);
    const MainTemplates templates = addMainTemplates(scene);

    Object& bg = scene.create("Background");
    bg.setPosition({0, 0, 10});
    bg.addSprite({"background", {255, 255, 255, 255}, {2 * scene.camera().halfWidth(), 2 * scene.camera().halfHeight}, -100});
    bg.addSurface({{400, 400}});

    auto box = [&](const char* name, Vec2 centre, Vec2 half) -> Object& {
        Object& o = scene.create(name);
        o.setPosition({centre.x, centre.y, 0});
        o.addSprite({"panel", {44, 50, 84, 255}, {2 * half.x, 2 * half.y}, 0});
        BodyDesc d;
        ShapeDesc s;
        s.halfExtents = half;
        d.shapes = {s};
        o.addBody(d);
        return o;
    };
    box("WallTop", {0, 34}, {64, 1});
    box("WallRight", {63, 0}, {1, 36});
    box("WallLeft", {-63, 0}, {1, 36});
    box("WallBottom", {0, -34}, {64, 1}).add<WallBottom>();

    Object& gun = scene.create("Gun");
    gun.setPosition({-40, -20, 0});
    gun.setRotation({0, 0, 45});
    gun.addSprite({"launcher0", {255, 255, 255, 255}, {2 * kBallRadius, 2 * kBallRadius}, 4});
    Object& muzzle = scene.create("launchPoint", gun.ref());
    muzzle.setLocalPosition({kBallRadius, 0, 0});
    Object& turning = scene.create("DESBallfa", gun.ref());
    turning.setTag("DESBallfa");
    turning.setActive(false);

    Object& hud = ui::screen(scene, "LabHud", true);
    ui::label(scene, "LabTitle", hud.ref(), {0, 320}, "LAB  -  T fire, A/D turn, W/S speed", 24, ui::kMuted, true);
    Object& info = ui::label(scene, "infoText", hud.ref(), {0, 284}, "", 20, ui::kGold);
    info.rect()->size.x = 600;
    Object& px = ui::label(scene, "t0h", hud.ref(), {-560, 320}, "", 20, ui::kInk);
    Object& py = ui::label(scene, "t0w", hud.ref(), {-460, 320}, "", 20, ui::kInk);

    Gun& g = gun.add<Gun>();
    g.Ball = templates.balls;
    for (int i = 0; i < kBallSkinCount; ++i) g.BallSprite.push_back("launcher" + std::to_string(i));
    g.launchPoint = muzzle.ref();
    g.DESBallfa = turning.ref();
    g.infoText = info.ref();
    g.force = 40;
    g.Z = 45;

    aaa& readout = hud.add<aaa>();
    readout.t0h = px.ref();
    readout.t0w = py.ref();
}

// Placeholder ids of the deployment: nothing here is a real account, unit or key.
const char* defaultSettingsJson() {
    return R"json({
  "leaderboard": {
    "game": "CgkIsalvo0000EAIQAQ",
    "panel": "CgkIsalvo0000EAIQAg"
  },
  "signin": {
    "server_client_id": "000000000000-salvo.apps.googleusercontent.com",
    "offline": {
      "display_name": "Player",
      "player_id": "offline-player-1",
      "title": "Rookie",
      "signed_in_at_start": false,
      "availability": 0,
      "resolution_succeeds": true
    }
  },
  "ads": {
    "banner_unit": "ca-app-pub-0000000000000000/0000000000",
    "banner_position": "top",
    "controller": {
      "app_id": "ca-app-pub-0000000000000000~0000000000",
      "banner_unit_id": "ca-app-pub-0000000000000000/0000000001",
      "interstitial_unit_id": "ca-app-pub-0000000000000000/0000000002",
      "test_devices": [],
      "keywords": ["game", "puzzle"]
    }
  },
  "video": {
    "game_id": "0000000",
    "duration": 3,
    "placements": {
      "video": { "ready": true, "outcome": "Finished" },
      "rewardedVideo": { "ready": true, "outcome": "Finished" }
    }
  },
  "store_page": {
    "game": "https://play.google.com/store/apps/details?id=com.example.salvo",
    "cross_promo": "https://play.google.com/store/apps/details?id=com.example.salvo.blocks"
  }
})json";
}

}  // namespace salvo
