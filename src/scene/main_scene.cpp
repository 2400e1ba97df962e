// The main scene: the board's world (walls, sensors, launcher), the controller with every
// reference it switches, and the six screens. Templates come from main_templates.
#include <string>

#include "board/bobbing.h"
#include "cosmetics/skin_picture.h"
#include "cosmetics/sound_switch.h"
#include "flow/back_key.h"
#include "flow/ball_text.h"
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "flow/game_over_screen.h"
#include "flow/rating_prompt_dismiss.h"
#include "flow/rating_prompt_rate.h"
#include "flow/recall_button.h"
#include "flow/splash.h"
#include "flow/wall_bottom.h"
#include "launcher/aim_indicator.h"
#include "launcher/aim_pad.h"
#include "launcher/gun.h"
#include "launcher/move_pad.h"
#include "launcher/size_slider.h"
#include "platform/ads.h"
#include "platform/scene.h"
#include "scene/art.h"
#include "scene/canvas_layout.h"
#include "scene/effects.h"
#include "scene/hud_aim.h"
#include "scene/hud_banner.h"
#include "scene/hud_boosters.h"
#include "scene/hud_count.h"
#include "scene/hud_danger.h"
#include "scene/hud_hint.h"
#include "scene/hud_title.h"
#include "scene/layout.h"
#include "scene/main_templates.h"
#include "scene/rig.h"
#include "scene/scenes.h"
#include "scene/skin_screen.h"
#include "scene/ui_kit.h"
#include "scene/watch_best_button.h"
#include "services/admob_banner.h"
#include "services/auto_sign_in.h"
#include "services/leaderboard_panel.h"
#include "services/sign_in_gate.h"
#include "services/sign_in_sync_panel.h"

namespace salvo {

namespace {

using namespace layout;
using ui::call;

constexpr Color kWallColour{44, 50, 84, 255};
// About 9:1 on the board's dark backdrop.
constexpr Color kHintInk{190, 198, 230, 255};

// Draws the wall and gives it a body from one half size: the sprite wants the full size, so it
// takes 2 * half, while the box takes half as it is. Both are centred on the object, so picture
// and collision edge coincide. Returns the object so that a caller can add behaviour, as
// buildWorld does for the floor.
Object& wall(Scene& scene, std::string name, Vec2 centre, Vec2 half) {
    Object& o = scene.create(std::move(name));
    o.setPosition({centre.x, centre.y, 0});
    o.addSprite({"panel", kWallColour, {2 * half.x, 2 * half.y}, 0});
    BodyDesc d;
    ShapeDesc box;
    box.halfExtents = half;
    d.shapes = {box};
    o.addBody(d);
    return o;
}

// Same geometry as wall, but the shape is a sensor: it reports overlaps and stops nothing. It has
// no sprite, so the area stays invisible unless the caller adds one.
Object& sensorBox(Scene& scene, std::string name, Vec2 centre, Vec2 half) {
    Object& o = scene.create(std::move(name));
    o.setPosition({centre.x, centre.y, 0});
    BodyDesc d;
    ShapeDesc box;
    box.halfExtents = half;
    box.sensor = true;
    d.shapes = {box};
    o.addBody(d);
    return o;
}

/// The world the balls fly in: a background that the pointer ray meets, walls on three sides
/// and the floor, the two sensors of the controller.
struct World {
    // Passed on to the controller in buildMainScene, as GGameOverCollider and addY.
    ObjectRef gameOver, sweep;
};

World buildWorld(Scene& scene) {
    Object& bg = scene.create("Background");
    // Smaller z is nearer to the viewer here: the background lies at 10, the backdrop at 5 and the
    // pieces around 0.
    bg.setPosition({0, 0, 10});
    bg.addSprite(
        {"background", {255, 255, 255, 255}, {2 * scene.camera().halfWidth(), 2 * scene.camera().halfHeight}, -100});
    // Larger than the view, so a drag that leaves the window still gives a world point.
    bg.addSurface({{400, 400}});

    // The board's backdrop: the eleven rows between the game-over line and the new column.
    Object& board = scene.create("BoardBackdrop");
    // The strip runs from the game-over line to the inner face of the right wall, so its centre is
    // the mean of the two and its width their difference. With edges at -20 and 30 it would be 50
    // wide around x 5.
    board.setPosition({(kGameOverCentre.x + kRightWallInner) / 2, 0, 5});
    board.addSprite({"panel", {255, 255, 255, 10}, {kRightWallInner - kGameOverCentre.x, 2 * kSweepHalf.y + 1}, -50});

    const float t = kWallThickness;
    // These are centre lines, half a thickness outside the inner faces, so the faces the balls hit
    // land exactly on the layout constants and a thicker wall only grows outwards.
    const float top = kTopWallInner + t / 2, right = kRightWallInner + t / 2, left = kLeftWallInner - t / 2;
    // Half the distance between the side walls' centre lines plus half a thickness, so the top
    // wall and the floor reach the outer faces of the side walls and close the corners. With t = 2
    // and inner faces at -10 and 10, the centres are -11 and 11 and spanX is 12.
    const float spanX = (right - left) / 2 + t / 2, midX = (right + left) / 2;
    wall(scene, "WallTop", {midX, top}, {spanX, t / 2});
    // The side walls run from the floor's upper face to the top wall's centre line, overlapping
    // the top wall by half its thickness so that no gap is left for a ball.
    wall(scene, "WallRight", {right, (top + kFloorTop) / 2}, {t / 2, (top - kFloorTop) / 2});
    wall(scene, "WallLeft", {left, (top + kFloorTop) / 2}, {t / 2, (top - kFloorTop) / 2});
    // Lowered by half a thickness so that the upper face, where balls land, is at kFloorTop. Only
    // this wall gets WallBottom, which sets the floor apart from the other three.
    Object& floor = wall(scene, "WallBottom", {midX, kFloorTop - t / 2}, {spanX, t / 2});
    floor.add<WallBottom>();

    World w;
    Object& gameOver = sensorBox(scene, "GameOverCollider", kGameOverCentre, kGameOverHalf);
    // The drawn line has its own width of 0.35, independent of kGameOverHalf.x, so changing the
    // sensor's width does not change the picture. Only the height is shared.
    gameOver.addSprite({"panel", {235, 75, 85, 170}, {0.35f, 2 * kGameOverHalf.y}, 0});
    gameOver.add<GameOverCollider>();
    w.gameOver = gameOver.ref();

    Object& sweep = sensorBox(scene, "addY", kSweepCentre, kSweepHalf);
    sweep.setTag("addY");
    // Starts switched off. The controller holds the reference as addY and can reach it from there.
    sweep.setActive(false);
    w.sweep = sweep.ref();
    return w;
}

// The launcher objects that the pads of the in-game screen steer; buildInGame copies them into
// Button1 and Button2.
struct Launcher {
    ObjectRef gun, indicator, marker;
};

// Needs the ball templates to be registered already, because the gun is given t.balls, which is
// ordered by skin index.
Launcher buildLauncher(Scene& scene, const MainTemplates& t) {
    Launcher l;
    Object& gun = addLauncher(scene, kLauncher, 45, t.balls).object;
    l.gun = gun.ref();

    Object& indicator = scene.create("G25750515");
    indicator.setActive(false);
    Object& arrow = scene.create("AimArrow", indicator.ref());
    // Pushed 7 along the indicator's own x axis, so turning the indicator swings the arrow around
    // the pivot. With a width of 9 it covers 2.5 to 11.5 from that pivot, and the negative z puts
    // it in front.
    arrow.setLocalPosition({7, 0, -0.2f});
    arrow.addSprite({"aim_arrow", {255, 255, 255, 190}, {9, 4.5f}, 5});
    indicator.add<g25750515>().gun = gun.ref();
    l.indicator = indicator.ref();

    Object& marker = scene.create("FakerUIXY");
    // Parked far off the board instead of being switched off, so it stays active yet out of sight
    // until it is moved.
    marker.setPosition({1000, 0, 1});
    marker.addSprite({"trail", {255, 255, 255, 110}, {3, 3}, 5});
    l.marker = marker.ref();
    return l;
}

/// The sound switch: an icon that shows the stored "Bgm" and flips it.
void soundSwitch(Scene& scene, ObjectRef parent, Vec2 at, float side) {
    Object& b = ui::iconButton(scene, "bgmButton", parent, at, {side, side}, "icon_sound_on", "", ui::kSlate, nullptr);
    // The button is created with a null handler because the click goes to a component on the
    // button itself, which can be named only once the object exists.
    bgmButton& sw = b.add<bgmButton>();
    // Off comes first and on second; the order pairs each picture with its state.
    sw.SpriteShowBgm = {"icon_sound_off", "icon_sound_on"};
    // Looked up below b and not in the whole scene, because the pause card and the title each
    // build a switch with these same names.
    sw.ImageG = b.findChild("bgmButtonIcon");
    b.button()->onClick = call(b.ref(), &bgmButton::Bool);
}

// Turns the settings text into a position. The match is exact and case-sensitive: "Bottom" is not
// "bottom", so it is logged and the banner goes to the top, as with an empty text. Plain "top"
// takes the same return without the message.
BannerPosition bannerPosition(const std::string& name, Log& log) {
    if (name == "bottom") return BannerPosition::Bottom;
    if (name == "top_left") return BannerPosition::TopLeft;
    if (name == "top_right") return BannerPosition::TopRight;
    if (name == "bottom_left") return BannerPosition::BottomLeft;
    if (name == "bottom_right") return BannerPosition::BottomRight;
    if (name == "center") return BannerPosition::Center;
    if (name != "top")
        log.general("settings: no banner position \"" + name + "\" (ads.banner_position); the banner goes to the top");
    return BannerPosition::Top;
}

// --- Screens -------------------------------------------------------------------------------

void buildInGame(Scene& scene, create& c, const Launcher& l, ObjectRef ctl) {
    Object& g1 = ui::screen(scene, "G1L", false);
    c.G1L = g1.ref();
    const ObjectRef root = g1.ref();

    // The aim pad first, so every other control of the screen lies above it.
    Object& pad = scene.create("Button1", root);
    pad.setLocalPosition({kAimPadCentre.x, kAimPadCentre.y, 0});
    pad.setScale({2, 1, 1});
    pad.addRect({{kAimPadSize.x, kAimPadSize.y}});
    Button aim;
    aim.onDown = call(pad.ref(), &Button1::ToPointerDown);
    aim.onUp = call(pad.ref(), &Button1::ToPointerUp);
    aim.onCancel = call(pad.ref(), &Button1::ToPointerCancel);
    pad.addButton(std::move(aim));
    // Between the bottom row and the floor, right of the launcher: no block ever stands there.
    Object& hint = ui::label(scene, "AimHint", pad.ref(),
                             {(kAimHintAt.x - kAimPadCentre.x) / 2, kAimHintAt.y - kAimPadCentre.y},
                             "drag down and left to aim, release to fire", 20, kHintInk);
    hint.setScale({0.5f, 1, 1});  // against the pad's own stretch
    hint.add<AimHint>().gun = l.gun;
    Button1& b1 = pad.add<Button1>();
    b1.gun = l.gun;
    b1.G25750515 = l.indicator;
    b1.createG = ctl;
    b1.FakerUIXY = l.marker;
    c.Button1 = pad.ref();

    Object& move = scene.create("Button2", root);
    move.setLocalPosition({kMovePadCentre.x, kMovePadCentre.y, 0});
    move.addRect({{kMovePadSize.x, kMovePadSize.y}});
    move.addImage({"panel", {255, 255, 255, 26}});
    Button slide;
    slide.onDown = call(move.ref(), &Button2::ToPointerDown);
    slide.onUp = call(move.ref(), &Button2::ToPointerUp);
    slide.onCancel = call(move.ref(), &Button2::ToPointerCancel);
    move.addButton(std::move(slide));
    Object& moveHint = ui::label(scene, "MoveHint", move.ref(), {0, 0}, "<   slide to move   >", 18, ui::kFaint);
    Button2& b2 = move.add<Button2>();
    b2.Button = moveHint.ref();
    b2.gun = l.gun;
    c.Button2 = move.ref();

    // The side panel: level, best level, boosters, recall and the ball count.
    const float x = kSideCentreX;
    ui::panel(scene, "SidePanel", root, {x, 0}, {kSideWidth, kCanvasHeight}, {14, 17, 32, 236}, false, 0);
    ui::label(scene, "LevelCaption", root, {x, 312}, "LEVEL", 20, ui::kMuted, true);
    c.Score = ui::label(scene, "Score", root, {x, 258}, "1", 72, ui::kInk, true).ref();
    c.ScoreTop = ui::label(scene, "ScoreTop", root, {x, 196}, "TOP:0", 26, ui::kGold, true).ref();

    const Vec2 booster{146, 104};
    const float left = x - 78, right = x + 78, row1 = 86, row2 = -30;
    Object& atk = ui::iconButton(scene, "atkx2", root, {left, row1}, booster, "icon_atkx2", "x2 POWER", ui::kSlate,
                                 call(ctl, &create::atkx2));
    c.Buttonatkx2 = atk.ref();
    c.Tatkx2 = ui::label(scene, "Tatkx2", atk.ref(), {44, 30}, "", 24, ui::kGold, true).ref();
    Object& dbl = ui::iconButton(scene, "sx2", root, {right, row1}, booster, "icon_sx2", "x2 BALLS", ui::kSlate,
                                 call(ctl, &create::sx2));
    c.Buttonx2 = dbl.ref();
    c.Tsx2 = ui::label(scene, "Tsx2", dbl.ref(), {44, 30}, "", 24, ui::kGold, true).ref();
    Object& speed = ui::iconButton(scene, "Timex3", root, {left, row2}, booster, "icon_speed", "SPEED x3", ui::kSlate,
                                   call(ctl, &create::Timex3));
    ui::iconButton(scene, "BSize", root, {right, row2}, booster, "icon_size", "BALL SIZE", ui::kSlate,
                   call(ctl, &create::BSize));
    const ObjectRef atkLit = boosterFrame(scene, root, "atkx2", {left, row1}, booster, "icon_atkx2", "x2 POWER");
    const ObjectRef dblLit = boosterFrame(scene, root, "sx2", {right, row1}, booster, "icon_sx2", "x2 BALLS");
    const ObjectRef speedLit = boosterFrame(scene, root, "Timex3", {left, row2}, booster, "icon_speed", "SPEED x3");

    Object& recall = ui::textButton(scene, "ButtonBack", root, {x, -148}, {300, 64}, "RECALL", ui::kTeal, nullptr,
                                    "icon_recall");
    recall.setActive(false);
    recall.addAnimator();
    recall.add<ButtonBack>();
    recall.button()->onClick = call(recall.ref(), &ButtonBack::backBool);
    c.BackG = recall.ref();

    // The ball count sits where recalled balls are collected (world -50, -25).
    ui::image(scene, "BallIcon", root, {-500, -250}, {44, 44}, "ball0", {255, 255, 255, 255}).add<SkinPicture>().skins =
        kBallSkinCount;
    Object& count = ui::label(scene, "BallText", root, {-420, -252}, "X1", 40, ui::kInk, true);
    BallText& bt = count.add<BallText>();
    bt.Gun = l.gun;
    bt.Create = ctl;

    // The same count again beside the launcher, where the eye is while aiming.
    Object& near = scene.create("LauncherCount");
    near.addText({"x1", 2.2f, ui::kInk, TextLabel::Align::Right, true});
    LauncherCount& nc = near.add<LauncherCount>();
    nc.gun = l.gun;
    nc.ballText = count.ref();

    addBoosterLooks(scene, root, ctl, {atk.ref(), atkLit}, {dbl.ref(), dblLit}, {speed.ref(), speedLit});

    ui::iconButton(scene, "Stop", root, {596, 316}, {72, 72}, "icon_pause", "", ui::kSlate, call(ctl, &create::Stop));
}

void buildSizeScreen(Scene& scene, create& c, ObjectRef ctl) {
    Object& g5 = ui::screen(scene, "G5L", false, &ui::kDim);
    c.G5L = g5.ref();
    const ObjectRef root = g5.ref();
    ui::panel(scene, "SizeCard", root, {0, 0}, {720, 560}, ui::kCard, false, 24);
    ui::label(scene, "SizeTitle", root, {0, 236}, "BALL SIZE", 40, ui::kInk, true);

    Object& preview = ui::image(scene, "unadd510", root, {0, 78}, {400, 400}, "ball0", {255, 255, 255, 255});
    // The picture is 400 across, so 0.25 shows it at 100. The figure equals the launcher's default
    // ball size, and Button5L gets the preview to work on.
    preview.setScale({0.25f, 0.25f, 1});
    preview.add<SkinPicture>().skins = kBallSkinCount;

    Object& slider = scene.create("Button5L", root);
    slider.setLocalPosition({0, -100, 0});
    // Doubles the height: the 600 by 30 bar takes presses over 600 by 60. The knob, a child 24
    // high, shows at 48 and so keeps 6 free above and below.
    slider.setScale({1, 2, 1});
    slider.addRect({{600, 30}});
    slider.addPanel({{60, 70, 115, 255}, false, 12});
    Button drag;
    drag.onDown = call(slider.ref(), &Button5L::ToPointerDown);
    drag.onUp = call(slider.ref(), &Button5L::ToPointerUp);
    // A cancelled drag ends through the same handler as a release, unlike on the aim and move
    // pads.
    drag.onCancel = call(slider.ref(), &Button5L::ToPointerUp);
    slider.addButton(std::move(drag));
    Object& knob = ui::panel(scene, "ImageSize", slider.ref(), {0, 0}, {30, 24}, ui::kOrange, false, 10);
    Button5L& b5 = slider.add<Button5L>();
    b5.unadd510 = preview.ref();
    b5.ImageSize = knob.ref();
    ui::label(scene, "SizeHint", root, {0, -150}, "drag the bar sideways", 18, ui::kMuted);

    c.ScoreTop5L = ui::label(scene, "ScoreTop5L", root, {0, -186}, "TOP:0", 24, ui::kGold, true).ref();
    ui::textButton(scene, "Home5L", root, {-150, -232}, {240, 64}, "HOME", ui::kSlate, call(ctl, &create::Home5L),
                   "icon_home");
    // The handler runs long after this function has returned, so it keeps a copy of the reference
    // and checks that the object still exists. It only hides the screen and calls nothing on the
    // controller.
    ObjectRef self = g5.ref();
    ui::textButton(scene, "Close5L", root, {150, -232}, {240, 64}, "DONE", ui::kOrange, [self] {
        if (Object* o = self.get()) o->setActive(false);
    });
}

void buildPause(Scene& scene, create& c, ObjectRef ctl) {
    Object& g2 = ui::screen(scene, "G2L", false, &ui::kDim);
    c.G2L = g2.ref();
    const ObjectRef root = g2.ref();
    ui::panel(scene, "PauseCard", root, {0, 0}, {460, 380}, ui::kCard, false, 24);
    ui::label(scene, "PauseTitle", root, {0, 120}, "PAUSED", 48, ui::kInk, true);
    // The name "Play" is also in the back key's list of buttons, so renaming one means renaming
    // the other.
    ui::textButton(scene, "Play", root, {0, 10}, {320, 76}, "RESUME", ui::kOrange, call(ctl, &create::Play),
                   "icon_play");
    // Shares both name and handler with the HOME button of the size screen, so a search of the
    // scene for "Home5L" could find either.
    ui::textButton(scene, "Home5L", root, {0, -100}, {320, 68}, "HOME", ui::kSlate, call(ctl, &create::Home5L),
                   "icon_home");
    // Fits the card's upper right corner: at a side of 56 its edges reach x 214 and y 174, which
    // is 16 inside the card's 230 and 190.
    soundSwitch(scene, root, {186, 146}, 56);
}

// References that the controller does not hold but later builders need: the leaderboard button
// goes to buildTitle, the other two to buildDangerAndLoss.
struct GameOverParts {
    ObjectRef leaderboard;  ///< the leaderboard panel's button on the card
    ObjectRef card;         ///< the group that slides in
    ObjectRef newBest;      ///< the card's "NEW BEST"
};

GameOverParts buildGameOver(Scene& scene, create& c, ObjectRef ctl) {
    Object& g3 = ui::screen(scene, "G3L", false, &ui::kDim);
    c.G3L = g3.ref();
    // Everything on the screen but its dim, so the card can slide in over the lost board.
    const ObjectRef root = scene.create("GameOverSlide", g3.ref()).ref();
    // Opaque, unlike the other cards: the lost board stays bright behind it, and none of it shows through.
    ui::panel(scene, "GameOverCard", root, {0, -8}, {560, 604}, {ui::kCard.r, ui::kCard.g, ui::kCard.b, 255}, false,
              24);
    ui::panel(scene, "GameOverBand", root, {0, 238}, {560, 92}, {235, 75, 85, 36}, false, 24);
    ui::label(scene, "GameOverTitle", root, {0, 238}, "GAME OVER", 54, ui::kRed, true);
    ui::label(scene, "LevelCaption3L", root, {0, 166}, "LEVEL", 20, ui::kMuted, true);
    Object& newBest = ui::label(scene, "NewBest3L", root, {-168, 112}, "NEW BEST", 20, {22, 24, 40, 255}, true);
    newBest.addPanel({ui::kGold, false, 14});
    newBest.rect()->size = {140, 36};
    newBest.setActive(false);
    c.Score3L = ui::label(scene, "Score3L", root, {0, 108}, "1", 88, ui::kInk, true).ref();
    c.ScoreTop3L = ui::label(scene, "ScoreTop3L", root, {0, 46}, "TOP:0", 28, ui::kGold, true).ref();

    // Continuing costs a rewarded video: the button says so.
    Object& cont = ui::textButton(scene, "Continue3L", root, {0, -32}, {440, 84}, "CONTINUE", ui::kTeal,
                                  call(ctl, &create::Continue3L), "icon_video");
    if (Object* caption = cont.findChild("Continue3LCaption").get()) caption->setLocalPosition({26, 12, 0});
    ui::label(scene, "Continue3LCost", cont.ref(), {26, -18}, "watch a video", 16, ui::kInk);
    ui::textButton(scene, "Play3L", root, {0, -120}, {440, 72}, "PLAY AGAIN", ui::kOrange, call(ctl, &create::Play3L),
                   "icon_play");
    // Both lead to the title: one keeps the game's counters for the title, one starts them afresh.
    ui::textButton(scene, "Home3L", root, {-114, -204}, {212, 62}, "TITLE", ui::kSlate, call(ctl, &create::Home3L),
                   "icon_home");
    ui::textButton(scene, "Quit3L", root, {114, -204}, {212, 62}, "RESET", ui::kSlate, call(ctl, &create::Quit3L),
                   "icon_back");
    // The leaderboard panel's second screen button, beside the best level.
    Object& leaderboard = ui::iconButton(scene, "m_nativeUI2", root, {168, 46}, {52, 52}, "icon_leaderboard", "",
                                         ui::kSlate, nullptr);

    // The rating prompt: beside the card, so it never hides the card's buttons.
    Object& prompt = ui::panel(scene, "G_3L02Doyoulikethisgame", root, {474, 0}, {300, 300}, ui::kCard, true, 24);
    prompt.setActive(false);
    const ObjectRef p = prompt.ref();
    ui::image(scene, "PromptStar", p, {0, 92}, {64, 64}, "icon_star", ui::kGold);
    ui::label(scene, "PromptText", p, {0, 34}, "Do you like this game?", 22, ui::kInk, true);
    ui::label(scene, "PromptText2", p, {0, 4}, "Tell us with a rating", 18, ui::kMuted);
    Object& star = ui::textButton(scene, "C_3L02DoyoulikethisgameStar", p, {0, -56}, {250, 58}, "RATE", ui::kGold,
                                  nullptr, "icon_star");
    star.add<C_3L02DoyoulikethisgameStar>().G_3L02Doyoulikethisgame = p;
    star.button()->onClick = call(star.ref(), &C_3L02DoyoulikethisgameStar::Bool);
    Object& later = ui::textButton(scene, "C_3L02DoyoulikethisgameButton", p, {0, -116}, {250, 50}, "NOT NOW",
                                   ui::kSlate, nullptr);
    later.add<C_3L02DoyoulikethisgameButton>().G_3L02Doyoulikethisgame = p;
    later.button()->onClick = call(later.ref(), &C_3L02DoyoulikethisgameButton::Bool);

    C_3L& screen = g3.add<C_3L>();
    screen.Continue = cont.ref();
    screen.G_3L02Doyoulikethisgame = p;
    // The card's last row, whether or not the host shows it.
    addWatchBestButton(scene, root, {0, -268}, {300, 52});
    return {leaderboard.ref(), root, newBest.ref()};
}

/// The title's sign-in control: the player's name and a connect button, driven by a score-sync
/// panel that the gate starts once it cannot prompt a second time.
void buildSignIn(Scene& scene, ObjectRef root) {
    constexpr const char* kSignedOut = "Not signed in";
    Object& card = ui::panel(scene, "SignInCard", root, {-465, 310}, {330, 76}, {20, 24, 44, 235}, true, 18);
    const ObjectRef c = card.ref();
    ui::image(scene, "SignInIcon", c, {-133, 0}, {44, 44}, "icon_player", ui::kMuted);
    Object& name = ui::label(scene, "m_userName", c, {-30, 0}, kSignedOut, 20, ui::kInk, true, TextLabel::Align::Left);
    name.rect()->size.x = 160;
    Object& connect = ui::textButton(scene, "m_connect", c, {106, 0}, {100, 50}, "SIGN IN", ui::kTeal, nullptr);
    // In the same place once signed in: the card names the player and offers the way back out.
    Object& leave = ui::textButton(scene, "m_signOut", c, {106, 0}, {100, 50}, "SIGN OUT", ui::kSlate, nullptr);
    leave.setActive(false);
    if (Object* caption = leave.findChild("m_signOutCaption").get()) caption->text()->size = 16;

    Object& panelObject = scene.create("SignInSyncPanel", c);
    panelObject.setActive(false);
    SignInSyncPanel& panel = panelObject.add<SignInSyncPanel>();
    panel.m_userName = name.ref();
    panel.m_connect = connect.ref();

    SignInGate& gate = card.add<SignInGate>();
    gate.panel = panelObject.ref();
    gate.connect = connect.ref();
    gate.userName = name.ref();
    gate.signedOutText = kSignedOut;
    gate.signOut = leave.ref();
    connect.button()->onClick = call(card.ref(), &SignInGate::open);
    leave.button()->onClick = call(card.ref(), &SignInGate::leave);
}

/// The leaderboard panel: its screen buttons sit on the title and the game-over screen, its debug
/// buttons on a panel that stays hidden in this scene (the lab shows them). It starts with the
/// scene, so the buttons work whichever screen shows first.
void buildLeaderboardPanel(Scene& scene, ObjectRef titleButton, ObjectRef gameOverButton, ObjectRef root) {
    Object& tests = ui::panel(scene, "LeaderboardTests", root, {0, 0}, {300, 380}, ui::kCard, true, 18);
    tests.setActive(false);
    // The name serves as the caption too. Rows are 56 apart and buttons 48 high, leaving 8 between
    // them. Capturing by reference is fine because the lambda is used only inside this function.
    auto debugButton = [&](const char* name, float y) {
        return ui::textButton(scene, name, tests.ref(), {0, y}, {260, 48}, name, ui::kSlate, nullptr).ref();
    };
    // Has no parent, so hiding the title does not switch it off and the game-over screen's button
    // keeps working.
    Object& o = scene.create("LeaderboardPanel");
    LeaderboardPanel& p = o.add<LeaderboardPanel>();
    p.m_nativeUI = titleButton;
    p.m_nativeUI2 = gameOverButton;
    p.m_loadScores = debugButton("m_loadScores", 140);
    p.m_sbmit = debugButton("m_sbmit", 84);
    p.m_sbmitNoCB = debugButton("m_sbmitNoCB", 28);
    p.m_loadOneLeaberboard = debugButton("m_loadOneLeaberboard", -28);
    p.m_loadLeaberboards = debugButton("m_loadLeaberboards", -84);
}

ObjectRef buildTitle(Scene& scene, create& c, ObjectRef ctl, ObjectRef gameOverLeaderboard) {
    // Opaque: a game resumed behind the title must not show through it.
    const Color backdrop{8, 10, 22, 255};
    Object& g4 = ui::screen(scene, "G4L", false, &backdrop);
    c.G4L = g4.ref();
    const ObjectRef root = g4.ref();

    // The title bobs between the local heights PosY keeps to (224..309); a frame at a third of
    // the scale turns that into a gentle float around y 150, and the group scales back to 1.
    constexpr float kBobScale = 0.3f;
    Object& frame = scene.create("TitleFrame", root);
    frame.setOnCanvas(true);
    // Works out to 150 - 79.8 = 70.2. The group's local 224 to 309 shrinks to 67.2 to 92.7, so the
    // title floats between about 137 and 163. The 266 is the middle of PosY's range; change both
    // together.
    frame.setLocalPosition({0, 150 - kBobScale * 266, 0});
    frame.setScale({kBobScale, kBobScale, 1});
    Object& group = scene.create("TitleGroup", frame.ref());
    group.setOnCanvas(true);
    group.setLocalPosition({0, 224, 0});
    group.setScale({1 / kBobScale, 1 / kBobScale, 1});
    // The group starts at 224, the low end of its range, so it is set to rise first.
    group.add<PosY>().UP = true;
    ui::image(scene, "TitleBall", group.ref(), {-310, 10}, {90, 90}, "ball0", {255, 255, 255, 255})
        .add<SkinPicture>()
        .skins = kBallSkinCount;
    ui::label(scene, "Title", group.ref(), {20, 0}, "SALVO", 132, ui::kOrange, true);

    ui::label(scene, "Subtitle", root, {0, 50}, "aim  -  release  -  break the blocks", 28, ui::kMuted);
    Object& play = ui::textButton(scene, "Play4L", root, {0, -40}, {460, 96}, "PLAY", ui::kOrange,
                                  call(ctl, &create::Play4L), "icon_play");
    TitlePlay& playLook = play.add<TitlePlay>();
    playLook.Create = ctl;
    // Relies on the button naming its caption child "Play4LCaption"; the check below covers a
    // lookup that finds nothing.
    playLook.caption = play.findChild("Play4LCaption");
    if (Object* caption = playLook.caption.get()) caption->rect()->size.x = 380;  // room for the resume text
    Object& leaderboard = ui::textButton(scene, "m_nativeUI", root, {135, -150}, {250, 72}, "RANKING", ui::kSlate,
                                         nullptr, "icon_leaderboard");
    ui::label(scene, "TitleHint", root, {0, -262}, "drag on the board to aim, release to fire a volley", 22,
              ui::kMuted);
    soundSwitch(scene, root, {596, 316}, 72);
    buildSignIn(scene, root);
    // Needs a button from each of two screens, which is why the game-over screen is built before
    // the title.
    buildLeaderboardPanel(scene, leaderboard.ref(), gameOverLeaderboard, root);

    // Mirrors RANKING: centres at -135 and 135 with a width of 250 leave a gap of 20. The handler
    // is null for now because the skin screen it opens does not exist yet.
    Object& skinsButton = ui::textButton(scene, "Skins", root, {-135, -150}, {250, 72}, "SKINS", ui::kSlate, nullptr,
                                         "icon_skins");
    addWatchBestButton(scene, root, {0, -316});
    // Last, so it covers the rest of the title while it is open.
    const ObjectRef skins = buildSkinScreen(scene, root);
    // Set only now that the skin screen exists. It keeps a reference by value and checks it, since
    // the click comes long after this function returns.
    skinsButton.button()->onClick = [skins] {
        if (Object* o = skins.get()) o->setActive(true);
    };
    return g4.ref();
}

/// The danger glow over the last column, the hold on a lost board, and the new best level.
void buildDangerAndLoss(Scene& scene, ObjectRef ctl, const GameOverParts& over, const Template* gameOverSound) {
    Object& glow = scene.create("DangerColumn");
    glow.setPosition({0, 0, -0.5f});
    // Starts with alpha 0, so the glow is invisible until DangerPulse raises it. It is as tall as
    // the sweep sensor.
    glow.addSprite({"panel", {255, 60, 70, 0}, {4.6f, 2 * kSweepHalf.y}, 2});
    glow.add<DangerPulse>().Create = ctl;

    // Dereferenced without a check, so ctl must already carry create, with G1L and G3L filled by
    // the screen builders.
    create& c = *ctl->get<create>();
    GameOverHold& hold = scene.create("GameOverHold").add<GameOverHold>();
    hold.Create = ctl;
    hold.G3L = c.G3L;
    hold.card = over.card;
    hold.gameOverSound = gameOverSound;

    // Created after the other children of the in-game screen, so it shows above them. BestWatch
    // holds two notices: this toast during play and the badge on the game-over card.
    Object& toast = ui::label(scene, "NewBestToast", c.G1L, {110, 120}, "NEW BEST!", 64, ui::kGold, true);
    toast.setActive(false);
    BestWatch& best = scene.create("BestWatch").add<BestWatch>();
    best.Create = ctl;
    best.toast = toast.ref();
    best.badge = over.newBest;
}

// Takes the title's reference for its G6L component, so the title has to be built first. The
// splash is the one screen created with true; the other five pass false. Its ball gets no
// SkinPicture and stays "ball0" whatever skin is chosen.
ObjectRef buildSplash(Scene& scene, ObjectRef title) {
    const Color black{6, 7, 14, 255};
    Object& g6 = ui::screen(scene, "G6L", true, &black);
    ui::image(scene, "SplashBall", g6.ref(), {0, 70}, {120, 120}, "ball0", {255, 255, 255, 255});
    ui::label(scene, "SplashTitle", g6.ref(), {0, -60}, "SALVO", 96, ui::kInk, true);
    g6.add<G6L>().G4L = title;
    return g6.ref();
}

}  // namespace

void buildMainScene(Scene& scene) {
    // Drawn only when the store is empty, so pictures that are already there are kept.
    if (scene.art().empty()) makeArt(scene.art());
    scene.physics().setGravity(kGravity);

    // Comes first because the launcher, the controller and the effects are all handed pointers to
    // these templates.
    const MainTemplates templates = addMainTemplates(scene);
    const World world = buildWorld(scene);
    // The launcher starts before the controller, so a fresh install's ball size is the
    // launcher's default (0.25) rather than the controller's (0.1).
    const Launcher launcher = buildLauncher(scene, templates);

    Object& ctlObject = scene.create("create");
    ctlObject.setTag("create");
    create& c = ctlObject.add<create>();
    const ObjectRef ctl = ctlObject.ref();
    // The controller gets templates to make pieces from and references to the sensors and the gun.
    // The screen builders below fill in its remaining references.
    c.G4 = templates.block;
    c.GAdd = templates.pickup;
    c.SaveOpenG = templates.restorer;
    c.Bgmopen2L = templates.pauseSound;
    c.addY = world.sweep;
    c.GGameOverCollider = world.gameOver;
    c.gun = launcher.gun;

    // Drawn in this order: each later screen covers the ones before it.
    buildInGame(scene, c, launcher, ctl);
    // The arrow is found by the name buildLauncher gave it, and c.Button1 was set by buildInGame
    // just before.
    addAimLook(scene, c.Button1, launcher.gun, launcher.indicator->findChild("AimArrow"));
    buildSizeScreen(scene, c, ctl);
    buildPause(scene, c, ctl);
    // The result feeds two later steps: its leaderboard button goes to the title, its card and
    // badge to the danger and loss objects.
    const GameOverParts over = buildGameOver(scene, c, ctl);
    const ObjectRef title = buildTitle(scene, c, ctl, over.leaderboard);
    c.G6L = buildSplash(scene, title);
    // Reads c.G1L and c.G3L from the controller, so it cannot move above the builders that set
    // them.
    buildDangerAndLoss(scene, ctl, over, templates.gameOverSound);

    Object& flourish = ui::label(scene, "LevelFlourish", c.G1L, {110, 40}, "LEVEL 1", 84, ui::kInk, true);
    flourish.setActive(false);
    Effects& fx = scene.create("Effects").add<Effects>();
    fx.Create = ctl;
    // Found by name because buildInGame returns nothing; the object must have been created by now.
    fx.countAt = scene.findByName("LauncherCount");
    fx.flourish = flourish.ref();
    fx.levelLabel = c.Score;
    fx.breakSound = templates.breakSound;
    fx.levelSound = templates.levelSound;

    BannerDim& dim = scene.create("BannerDim").add<BannerDim>();
    // Exactly the three screens built with ui::kDim. The title and the splash bring opaque
    // backdrops of their own and the in-game screen has none. A new dimmed screen belongs in this
    // list.
    dim.dimmers = {c.G2L, c.G3L, c.G5L};
    // Created in buildDangerAndLoss, so this lookup has to come after that call.
    dim.hold = scene.findByName("GameOverHold");

    // The banner and the automatic sign-in, with the deployment's ad unit and position.
    Object& ads = scene.create("admob");
    admob& banner = ads.add<admob>();
    banner.adUnitId = scene.settings().getString("ads.banner_unit");
    // The default "top" means that a missing setting gives the top position without a log line;
    // only a value that is present but unknown is reported.
    banner.position = bannerPosition(scene.settings().getString("ads.banner_position", "top"), scene.log());
    scene.create("login2").add<login2>();

    BackKey& back = scene.create("BackKey").add<BackKey>();
    // These are object names, not references, so the compiler will not notice a renamed button.
    // "Close5L", "Play" and the rating prompt's NOT NOW are named in the builders above.
    back.closeButtons = {"VideoClose", "LeaderboardClose", "C_3L02DoyoulikethisgameButton",
                         "SkinsClose", "Close5L",          "Play"};
    back.createG = ctl;

    // Runs last, when every object made here exists.
    installMainLayout(scene);
}

}  // namespace salvo
