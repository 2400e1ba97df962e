#include "scene/canvas_layout.h"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/scene.h"

namespace salvo {

namespace {

// The board's walls span world x -32..52.5 and y -34..27; the portrait view is 86.4 units wide.
constexpr float kPortraitUnits = 0.12f;  ///< world units per canvas unit
constexpr Vec2 kPortraitCentre{10.25f, -19.08f};

/// How an object moves on the portrait canvas.
enum class Move {
    To,     ///< to `at`
    Fill,   ///< its rect to the whole canvas
    Board,  ///< with the board: through the two cameras, its rect and its children's places scaled alike
    By,     ///< by `at`
};

struct Rule {
    const char* screen;  ///< the screen root it is found under; null: by name in the whole scene
    const char* name;
    Move move;
    Vec2 at{};
    Vec2 size{};  ///< Move::To: its portrait rect, when not zero
};

// The portrait canvas is 720 x 1280: a top band (y 384..640) over the board, a bottom band
// (-124..-640) under it. Everything not named keeps its place: the cards are centred and fit.
constexpr Rule kPortrait[] = {
    // Screens fill the canvas.
    {nullptr, "G1L", Move::Fill},
    {nullptr, "G2L", Move::Fill},
    {nullptr, "G3L", Move::Fill},
    {nullptr, "G4L", Move::Fill},
    {nullptr, "G5L", Move::Fill},
    {nullptr, "G6L", Move::Fill},

    // In game: the aiming area and what shows over the board follow it.
    {"G1L", "Button1", Move::Board},
    {"G1L", "NewBestToast", Move::Board},
    {"G1L", "LevelFlourish", Move::Board},
    // The level, the ball count and pause above the board.
    {"G1L", "LevelCaption", Move::To, {-240, 540}},
    {"G1L", "Score", Move::To, {-240, 486}},
    {"G1L", "ScoreTop", Move::To, {-240, 428}},
    {"G1L", "BallIcon", Move::To, {10, 488}},
    {"G1L", "BallText", Move::To, {90, 486}},
    {"G1L", "Stop", Move::To, {300, 488}},
    // The launcher's slide just under the floor, the boosters and recall below it.
    {"G1L", "SidePanel", Move::To, {0, -392}, {720, 496}},
    {"G1L", "Button2", Move::To, {0, -176}},
    {"G1L", "atkx2", Move::To, {-249, -310}},
    {"G1L", "atkx2Lit", Move::To, {-249, -310}},
    {"G1L", "atkx2Status", Move::To, {-249, -260}},
    {"G1L", "sx2", Move::To, {-83, -310}},
    {"G1L", "sx2Lit", Move::To, {-83, -310}},
    {"G1L", "sx2Status", Move::To, {-83, -260}},
    {"G1L", "Timex3", Move::To, {83, -310}},
    {"G1L", "Timex3Lit", Move::To, {83, -310}},
    {"G1L", "Timex3Status", Move::To, {83, -260}},
    {"G1L", "BSize", Move::To, {249, -310}},
    {"G1L", "ButtonBack", Move::To, {0, -440}},

    // Game over: the rating prompt under the card instead of beside it.
    {"G3L", "G_3L02Doyoulikethisgame", Move::To, {0, -476}},

    // The title, spread down the height; its corner controls in the top corners.
    {"G4L", "TitleFrame", Move::By, {0, 220}},
    {"G4L", "TitleBall", Move::By, {25, 0}},
    {"G4L", "Title", Move::By, {15, 0}},
    {"G4L", "Subtitle", Move::By, {0, 160}},
    {"G4L", "Play4L", Move::By, {0, 80}},
    {"G4L", "m_nativeUI", Move::By, {0, -30}},
    {"G4L", "Skins", Move::By, {0, -30}},
    {"G4L", "TitleHint", Move::By, {0, -120}},
    {"G4L", "WatchBest", Move::By, {0, -140}},
    {"G4L", "bgmButton", Move::To, {300, 556}},
    {"G4L", "SignInCard", Move::To, {-175, 556}},
    // The skin screen: the preview over the grid, in one column.
    {"G4L", "SkinScreen", Move::Fill},
    {"SkinScreen", "SkinCard", Move::To, {0, 20}, {700, 1060}},
    {"SkinScreen", "SkinTitle", Move::To, {0, 500}},
    {"SkinScreen", "SkinPreviewBack", Move::To, {0, 270}, {300, 360}},
    {"SkinScreen", "SkinPreview", Move::To, {0, 320}},
    {"SkinScreen", "SkinPreviewName", Move::To, {0, 190}},
    {"SkinScreen", "SkinPreviewHint", Move::To, {0, 140}},
    {"SkinScreen", "0", Move::By, {-160, -108}},
    {"SkinScreen", "1", Move::By, {-160, -108}},
    {"SkinScreen", "2", Move::By, {-160, -108}},
    {"SkinScreen", "3", Move::By, {-160, -108}},
    {"SkinScreen", "4", Move::By, {-160, -108}},
    {"SkinScreen", "5", Move::By, {-160, -108}},
    {"SkinScreen", "6", Move::By, {-160, -108}},
    {"SkinScreen", "7", Move::By, {-160, -108}},
    {"SkinScreen", "SkinsHint", Move::To, {0, -330}},
    {"SkinScreen", "SkinsClose", Move::To, {0, -430}},
};

/// An object's landscape place, kept while it stands elsewhere.
struct Kept {
    ObjectRef object;
    Vec3 local;
    Vec2 rect, sprite;
};

class MainLayout {
public:
    void apply(Scene& scene) {
        // Back to the landscape places first; the earliest kept is the landscape one.
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
            if (const Kept& k = *it; Object* o = k.object.get()) {
                o->setLocalPosition(k.local);
                if (o->rect()) o->rect()->size = k.rect;
                if (o->sprite()) o->sprite()->size = k.sprite;
            }
        kept_.clear();
        Camera& cam = scene.camera();
        const Camera landscape;
        cam.center = landscape.center;
        cam.halfHeight = landscape.halfHeight;
        if (!scene.canvas().portrait()) return;

        const Camera portrait = portraitCamera();
        cam.center = portrait.center;
        cam.halfHeight = portrait.halfHeight;
        // The backdrop covers the whole taller view.
        if (Object* bg = scene.findByName("Background").get(); bg && bg->sprite()) {
            keep(*bg);
            bg->sprite()->size = {bg->sprite()->size.x, 2 * (std::abs(portrait.center.y) + portrait.halfHeight)};
        }
        const float k = landscape.unitsPerCanvas() / portrait.unitsPerCanvas();
        for (const Rule& r : kPortrait) {
            Object* o = find(scene, r);
            if (!o) continue;
            keep(*o);
            const Vec3 p = o->localPosition();
            switch (r.move) {
                case Move::To:
                    o->setLocalPosition({r.at.x, r.at.y, p.z});
                    if (o->rect() && (r.size.x != 0 || r.size.y != 0)) o->rect()->size = r.size;
                    break;
                case Move::Fill:
                    if (o->rect()) o->rect()->size = {scene.canvas().width, scene.canvas().height};
                    break;
                case Move::By: o->setLocalPosition({p.x + r.at.x, p.y + r.at.y, p.z}); break;
                case Move::Board: {
                    const Vec2 at = portrait.worldToCanvas(landscape.canvasToWorld(p.xy()));
                    o->setLocalPosition({at.x, at.y, p.z});
                    if (o->rect()) o->rect()->size = o->rect()->size * k;
                    for (const ObjectRef& c : o->children())
                        if (Object* child = c.get()) {
                            keep(*child);
                            const Vec3 q = child->localPosition();
                            child->setLocalPosition({q.x * k, q.y * k, q.z});
                        }
                    break;
                }
            }
        }
    }

private:
    static Object* find(Scene& scene, const Rule& r) {
        if (!r.screen) return scene.findByName(r.name).get();
        Object* screen = scene.findByName(r.screen).get();
        return screen ? screen->findChild(r.name).get() : nullptr;
    }

    void keep(Object& o) {
        kept_.push_back(
            {o.ref(), o.localPosition(), o.rect() ? o.rect()->size : Vec2{}, o.sprite() ? o.sprite()->size : Vec2{}});
    }

    std::vector<Kept> kept_;
};

}  // namespace

Camera portraitCamera() {
    Camera c;
    c.canvas = kPortraitCanvas;
    c.center = kPortraitCentre;
    c.halfHeight = kPortraitUnits * kPortraitCanvas.height / 2;
    return c;
}

void installMainLayout(Scene& scene) {
    auto layout = std::make_shared<MainLayout>();
    scene.setCanvasLayout([layout](Scene& s) { layout->apply(s); });
}

}  // namespace salvo
