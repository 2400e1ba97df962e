// The lab: a bench where the pieces the main scene leaves out can be seen and played with. Plain
// balls from the launcher break Hpg3 blocks and vanish near the launcher while it turns, an arc
// shot flies between two points, a paddle moves with W/S, and a test panel drives the offline
// sign-in, leaderboards and banner ads.
#include <string>

#include "board/flashing_block.h"
#include "flow/wall_bottom.h"
#include "launcher/arc_shot.h"
#include "launcher/ball.h"
#include "launcher/gun.h"
#include "launcher/move_racket.h"
#include "launcher/pointer_readout.h"
#include "platform/scene.h"
#include "scene/art.h"
#include "scene/lab_bench.h"
#include "scene/layout.h"
#include "scene/main_templates.h"
#include "scene/rig.h"
#include "scene/scenes.h"
#include "scene/ui_kit.h"
#include "services/ad_debug_panel.h"
#include "services/leaderboard_panel.h"
#include "services/sign_in_panel.h"

namespace salvo {

namespace {

using namespace layout;
using ui::call;

// Plain balls leave the playing area at |x| > 55 or |y| > 27, so the walls stand just inside it.
constexpr float kInnerX = 54, kInnerY = 26;
constexpr Vec3 kLabLauncher{-44, -18, 0};
/// The turning sensor is drawn and sized so that the balls it takes are seen to go.
constexpr float kTurningScale = 6;
constexpr Vec3 kPaddleAt{48, 0, 0};
constexpr Vec2 kPaddleHalf{0.8f, 6};
constexpr Vec3 kShotFrom{-50, 4, 0}, kShotTo{-6, 4, 6};

Object& wall(Scene& scene, const char* name, Vec2 centre, Vec2 half) {
    Object& o = scene.create(name);
    o.setPosition({centre.x, centre.y, 0});
    o.addSprite({"panel", {44, 50, 84, 255}, {2 * half.x, 2 * half.y}, 0});
    BodyDesc d;
    ShapeDesc s;
    s.halfExtents = half;
    d.shapes = {s};
    o.addBody(d);
    return o;
}

struct LabTemplates {
    std::vector<const Template*> balls;
    const Template* block = nullptr;
    const Template* shot = nullptr;
};

LabTemplates addLabTemplates(Scene& scene, ObjectRef pointA, ObjectRef pointB) {
    LabTemplates t;
    for (int skin = 0; skin < kBallSkinCount; ++skin) {
        t.balls.push_back(scene.addTemplate("LabBall" + std::to_string(skin), [skin](Object& o) {
            o.setTag("ball");
            o.addSprite({"ball" + std::to_string(skin), {255, 255, 255, 255}, {2 * kBallRadius, 2 * kBallRadius}, 3});
            BodyDesc body = ballBody();
            body.shapes[0].group = 0;  // the lab's stream of plain balls knock one another about
            o.addBody(body);
            o.add<Ball>();
        }));
    }

    t.block = scene.addTemplate("Hpg3", [](Object& o) {
        o.setTag("RacketRight");
        o.setScale({kSpawnScale, kSpawnScale, 1});
        o.addSprite({"block", {255, 255, 255, 255}, {kBlockPicture, kBlockPicture}, 1});
        ShapeDesc box;
        box.halfExtents = {kBlockHalf, kBlockHalf};
        BodyDesc d;
        d.type = BodyType::Kinematic;
        d.shapes = {box};
        o.addBody(d);
        Object& text = addBlockLabel(o);
        o.add<Hpg3>().Text = text.ref();
    });

    t.shot = scene.addTemplate("ArcShot", [pointA, pointB](Object& o) {
        o.addSprite({"ball5", {255, 255, 255, 255}, {3, 3}, 6});
        Object& trail = o.scene().create("ShotTrail", o.ref());
        Trail tr;
        tr.color = {100, 230, 255, 140};
        tr.width = 1.2f;
        tr.maxPoints = 24;
        trail.addTrail(std::move(tr));
        Guns& g = o.add<Guns>();
        g.pointA = pointA;
        g.pointB = pointB;
        g.ShotSpeed = 24;
        g.g = -24;
    });
    return t;
}

Object& marker(Scene& scene, const char* name, Vec3 at, const char* caption, ObjectRef hud) {
    Object& m = scene.create(name);
    m.setPosition(at);
    m.addSprite({"pickup", {255, 255, 255, 120}, {3, 3}, 2});
    const Vec2 c = scene.camera().worldToCanvas({at.x, at.y});
    ui::label(scene, std::string(name) + "Caption", hud, c + Vec2{0, -34}, caption, 16, ui::kMuted);
    return m;
}

/// The launcher with its turning sensor, which takes plain balls while the launcher turns.
Object& buildLauncher(Scene& scene, const LabTemplates& t, ObjectRef info) {
    LauncherRig rig = addLauncher(scene, kLabLauncher, 40, t.balls);
    // Drawn here, so the lab shows where the turning launcher takes plain balls.
    rig.turning.setScale({kTurningScale, kTurningScale, 1});
    rig.turning.addSprite({"trail", {235, 75, 85, 90}, {2 * kBallRadius, 2 * kBallRadius}, 2});
    rig.gun.infoText = info;
    return rig.object;
}

/// A paddle that carries its object: dynamic, weightless, only free to move up and down.
void buildPaddle(Scene& scene) {
    Object& paddle = scene.create("Racket");
    paddle.setPosition(kPaddleAt);
    paddle.addSprite({"panel", ui::kTeal, {2 * kPaddleHalf.x, 2 * kPaddleHalf.y}, 2});
    BodyDesc d;
    d.type = BodyType::Dynamic;
    d.gravityScale = 0;
    ShapeDesc box;
    box.halfExtents = kPaddleHalf;
    box.density = 40;  // a ball barely nudges it
    box.restitution = 1;
    d.shapes = {box};
    Constraints c;
    c.freezeX = true;
    c.freezeRotation = true;
    paddle.addBody(d).setConstraints(c);
    paddle.add<MoveRacket>();
}

/// The test panel, opened with "LabTests": a sign-in panel, the leaderboard panel's seven
/// buttons and the latest log lines. The ad debug buttons of Test are drawn over the top left.
void buildTestPanel(Scene& scene, ObjectRef hud, LabBench& bench) {
    Object& panel = ui::panel(scene, "TestPanel", hud, {330, -10}, {560, 560}, ui::kCard, true, 20);
    panel.setActive(false);
    const ObjectRef p = panel.ref();
    ui::label(scene, "TestPanelTitle", p, {0, 248}, "SERVICES", 26, ui::kInk, true);

    Object& name = ui::label(scene, "m_userName", p, {-90, 196}, "Signed out", 22, ui::kGold, true);
    name.rect()->size.x = 300;
    Object& connect = ui::textButton(scene, "m_connect", p, {170, 196}, {180, 50}, "Connect", ui::kTeal, nullptr);
    SignInPanel& signIn = panel.add<SignInPanel>();
    signIn.m_userName = name.ref();
    signIn.m_connect = connect.ref();

    Object& boards = scene.create("LeaderboardPanel", p);
    LeaderboardPanel& lp = boards.add<LeaderboardPanel>();
    auto button = [&](const char* field, const char* caption, Vec2 at) {
        return ui::textButton(scene, field, p, at, {250, 50}, caption, ui::kSlate, nullptr).ref();
    };
    lp.m_loadScores = button("m_loadScores", "Load scores", {-130, 130});
    lp.m_sbmit = button("m_sbmit", "Submit 29", {130, 130});
    lp.m_sbmitNoCB = button("m_sbmitNoCB", "Submit 30", {-130, 70});
    lp.m_nativeUI = button("m_nativeUI", "Leaderboards", {130, 70});
    lp.m_loadOneLeaberboard = button("m_loadOneLeaberboard", "Load one", {-130, 10});
    lp.m_loadLeaberboards = button("m_loadLeaberboards", "Load all", {130, 10});

    Object& log = ui::label(scene, "LabLog", p, {0, -140}, "", 15, ui::kMuted, false, TextLabel::Align::Left);
    log.rect()->size = {520, 250};
    bench.logText = log.ref();
    bench.logLines = 10;

    const ObjectRef self = panel.ref();
    ui::textButton(scene, "LabTests", hud, {560, 320}, {140, 48}, "TESTS", ui::kSlate, [self] {
        if (Object* o = self.get()) o->setActive(!o->activeSelf());
    });
}

}  // namespace

void buildLabScene(Scene& scene) {
    if (scene.art().empty()) makeArt(scene.art());
    scene.physics().setGravity(kGravity);

    Object& bg = scene.create("Background");
    bg.setPosition({0, 0, 10});
    bg.addSprite(
        {"background", {255, 255, 255, 255}, {2 * scene.camera().halfWidth(), 2 * scene.camera().halfHeight}, -100});
    bg.addSurface({{400, 400}});

    const float t = kWallThickness;
    wall(scene, "WallTop", {0, kInnerY + t / 2}, {kInnerX + t, t / 2});
    wall(scene, "WallRight", {kInnerX + t / 2, 0}, {t / 2, kInnerY});
    wall(scene, "WallLeft", {-kInnerX - t / 2, 0}, {t / 2, kInnerY});
    wall(scene, "WallBottom", {0, -kInnerY - t / 2}, {kInnerX + t, t / 2}).add<WallBottom>();

    Object& hud = ui::screen(scene, "LabHud", true);
    ui::label(scene, "LabTitle", hud.ref(), {-40, 328}, "LAB   T fire   A/D turn   W/S speed + paddle   G arc shot", 22,
              ui::kMuted, true);
    Object& info = ui::label(scene, "infoText", hud.ref(), {-40, 294}, "", 20, ui::kGold);
    info.rect()->size.x = 600;
    Object& px = ui::label(scene, "t0h", hud.ref(), {420, -330}, "", 18, ui::kInk);
    Object& py = ui::label(scene, "t0w", hud.ref(), {540, -330}, "", 18, ui::kInk);
    ui::label(scene, "PointerCaption", hud.ref(), {260, -330}, "pointer", 18, ui::kMuted);

    Object& pointA = marker(scene, "pointA", kShotFrom, "A", hud.ref());
    Object& pointB = marker(scene, "pointB", kShotTo, "B", hud.ref());
    const LabTemplates templates = addLabTemplates(scene, pointA.ref(), pointB.ref());

    const ObjectRef gun = buildLauncher(scene, templates, info.ref()).ref();
    buildPaddle(scene);

    // After the launcher, so it sees the balls of this frame's launches, and before the copies
    // it spawns itself, so it sees their start steps before their first frame steps.
    Object& benchObject = scene.create("LabBench");
    LabBench& bench = benchObject.add<LabBench>();
    bench.gun = gun;
    bench.shot = templates.shot;
    bench.block = templates.block;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 5; ++row)
            bench.blockCells.push_back({20.0f + 4 * static_cast<float>(col), -8.0f + 4 * static_cast<float>(row), 0});

    aaa& readout = hud.add<aaa>();
    readout.t0h = px.ref();
    readout.t0w = py.ref();

    buildTestPanel(scene, hud.ref(), bench);
    scene.create("Test").add<Test>();
}

}  // namespace salvo
