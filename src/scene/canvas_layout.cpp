#include "scene/canvas_layout.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "scene/art.h"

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
    const char* name;    ///< a '#' in it stands for each skin's number
    Move move;
    Vec2 at{};
    Vec2 size{};      ///< its portrait rect, when not zero
    float scale = 0;  ///< its portrait scale, when not zero
    float text = 0;   ///< its portrait text size, when not zero
};

// On a phone held upright the canvas's 720 units span about 360 CSS pixels, so a control is at
// least 88 units each way (a finger's 44 pixels) and a caption 24 units high (12 pixels).
//
// The portrait canvas is 720 x 1280: a top band (y 384..640) over the board, a bottom band
// (-124..-640) under it. Everything not named keeps its place: the cards are centred and fit.
constexpr Rule kPortrait[] = {
    // Screens fill the canvas; the pause card is drawn larger, its dim with it.
    {nullptr, "G1L", Move::Fill},
    {nullptr, "G2L", Move::Fill, {}, {}, 1.45f},
    {nullptr, "G3L", Move::Fill},
    {nullptr, "G4L", Move::Fill},
    {nullptr, "G5L", Move::Fill},
    {nullptr, "G6L", Move::Fill},

    // In game: the aiming area and what shows over the board follow it.
    {"G1L", "Button1", Move::Board},
    {"G1L", "AimHint", Move::By, {}, {}, 0, 24},
    {"G1L", "NewBestToast", Move::Board},
    {"G1L", "LevelFlourish", Move::Board},
    // The level, the ball count and pause above the board.
    {"G1L", "LevelCaption", Move::To, {-240, 540}, {}, 0, 24},
    {"G1L", "Score", Move::To, {-240, 486}},
    {"G1L", "ScoreTop", Move::To, {-240, 428}},
    {"G1L", "BallIcon", Move::To, {10, 488}},
    {"G1L", "BallText", Move::To, {90, 486}},
    {"G1L", "Stop", Move::To, {300, 488}, {}, 1.3f},
    // The launcher's slide just under the floor, clear of the panel behind the boosters; recall
    // under it (it shows while the balls fly), then the boosters two by two down to the lower edge.
    {"G1L", "Button2", Move::To, {0, -180}, {600, 88}},
    {"G1L", "MoveHint", Move::By, {}, {}, 0, 26},
    {"G1L", "SidePanel", Move::To, {0, -438}, {720, 404}},
    {"G1L", "ButtonBack", Move::To, {0, -284}, {300, 92}},
    {"G1L", "atkx2", Move::To, {-120, -405}, {}, 1.35f},
    {"G1L", "atkx2Lit", Move::To, {-120, -405}, {}, 1.35f},
    {"G1L", "atkx2Status", Move::To, {-120, -337}, {}, 0, 24},
    {"G1L", "sx2", Move::To, {120, -405}, {}, 1.35f},
    {"G1L", "sx2Lit", Move::To, {120, -405}, {}, 1.35f},
    {"G1L", "sx2Status", Move::To, {120, -337}, {}, 0, 24},
    {"G1L", "Timex3", Move::To, {-120, -560}, {}, 1.35f},
    {"G1L", "Timex3Lit", Move::To, {-120, -560}, {}, 1.35f},
    {"G1L", "Timex3Status", Move::To, {-120, -492}, {}, 0, 24},
    {"G1L", "BSize", Move::To, {120, -560}, {}, 1.35f},
    // Captions on one line across the booster.
    {"G1L", "atkx2Caption", Move::By, {}, {140, 26}, 0, 18},
    {"G1L", "atkx2LitCaption", Move::By, {}, {140, 26}, 0, 18},
    {"G1L", "sx2Caption", Move::By, {}, {140, 26}, 0, 18},
    {"G1L", "sx2LitCaption", Move::By, {}, {140, 26}, 0, 18},
    {"G1L", "Timex3Caption", Move::By, {}, {140, 26}, 0, 18},
    {"G1L", "Timex3LitCaption", Move::By, {}, {140, 26}, 0, 18},
    {"G1L", "BSizeCaption", Move::By, {}, {140, 26}, 0, 18},

    // The ball size: the bar and the buttons taller.
    {"G5L", "SizeCard", Move::By, {}, {720, 600}},
    {"G5L", "Button5L", Move::To, {0, -80}, {600, 45}},
    {"G5L", "SizeHint", Move::By, {}, {}, 0, 24},
    {"G5L", "ScoreTop5L", Move::To, {0, -180}},
    {"G5L", "Home5L", Move::To, {-150, -250}, {240, 92}},
    {"G5L", "Close5L", Move::To, {150, -250}, {240, 92}},

    // Pause: the sound switch a little larger than the card's scale makes it.
    {"G2L", "bgmButton", Move::By, {}, {64, 64}},

    // Game over: the card larger and taller, its lower row of buttons taller; the rating prompt a
    // strip under it instead of a card beside it.
    {"G3L", "GameOverSlide", Move::By, {}, {}, 1.25f},
    {"G3L", "GameOverCard", Move::To, {0, -26}, {560, 640}},
    {"G3L", "Continue3LCost", Move::By, {}, {}, 0, 20},
    {"G3L", "Home3L", Move::By, {}, {212, 72}},
    {"G3L", "Quit3L", Move::By, {}, {212, 72}},
    {"G3L", "WatchBest", Move::To, {0, -282}, {300, 72}},
    {"G3L", "m_nativeUI2", Move::By, {}, {}, 1.4f},
    {"G3L", "G_3L02Doyoulikethisgame", Move::To, {0, -432}, {560, 156}},
    {"G3L", "PromptStar", Move::To, {-245, 0}, {52, 52}},
    {"G3L", "PromptText", Move::To, {-90, 36}},
    {"G3L", "PromptText2", Move::To, {-90, -4}, {}, 0, 20},
    {"G3L", "C_3L02DoyoulikethisgameStar", Move::To, {170, 36}, {200, 72}},
    {"G3L", "C_3L02DoyoulikethisgameStarIcon", Move::To, {-62, 3}},
    {"G3L", "C_3L02DoyoulikethisgameButton", Move::To, {170, -40}, {200, 72}},

    // The title, spread down the height; its corner controls in the top corners, under the banner.
    {"G4L", "TitleFrame", Move::By, {0, 220}},
    {"G4L", "TitleBall", Move::By, {25, 0}},
    {"G4L", "Title", Move::By, {15, 0}},
    {"G4L", "Subtitle", Move::By, {0, 160}},
    // Wide enough for a four-digit level on one line.
    {"G4L", "Play4L", Move::By, {0, 80}, {600, 96}},
    {"G4L", "Play4LIcon", Move::To, {-250, 4}},
    {"G4L", "Play4LCaption", Move::To, {30, 4}, {500, 42}},
    {"G4L", "m_nativeUI", Move::By, {0, -30}, {250, 92}},
    {"G4L", "Skins", Move::By, {0, -30}, {250, 92}},
    {"G4L", "TitleHint", Move::By, {0, -120}, {680, 70}, 0, 24},
    {"G4L", "WatchBest", Move::By, {0, -140}, {300, 92}},
    {"G4L", "bgmButton", Move::To, {300, 530}, {}, 1.3f},
    {"G4L", "SignInCard", Move::To, {-140, 530}, {}, 1.3f},
    {"G4L", "m_connect", Move::By, {}, {110, 68}},
    {"G4L", "m_signOut", Move::By, {}, {110, 68}},
    {"G4L", "m_signOutCaption", Move::By, {}, {}, 0, 18.5f},
    // The skin screen: the preview over the grid, in one column.
    {"G4L", "SkinScreen", Move::Fill},
    {"SkinScreen", "SkinCard", Move::To, {0, 20}, {700, 1060}},
    {"SkinScreen", "SkinTitle", Move::To, {0, 500}},
    {"SkinScreen", "SkinPreviewBack", Move::To, {0, 280}, {300, 360}},
    {"SkinScreen", "SkinPreview", Move::To, {0, 330}},
    {"SkinScreen", "SkinPreviewName", Move::To, {0, 200}},
    {"SkinScreen", "SkinPreviewHint", Move::To, {0, 150}, {}, 0, 24},
    // Taller tiles, so a name and a status of two lines fit under the ball.
    {"SkinScreen", "#", Move::By, {-160, -108}, {150, 200}},
    {"SkinScreen", "4", Move::By, {0, -24}},
    {"SkinScreen", "5", Move::By, {0, -24}},
    {"SkinScreen", "6", Move::By, {0, -24}},
    {"SkinScreen", "7", Move::By, {0, -24}},
    {"SkinScreen", "SkinSelected", Move::By, {}, {164, 214}},
    {"SkinScreen", "Skin#", Move::To, {0, 48}, {76, 76}},
    {"SkinScreen", "Lock#", Move::To, {42, 22}},
    {"SkinScreen", "SkinName#", Move::To, {0, -8}, {}, 0, 24},
    {"SkinScreen", "SkinStatus#", Move::To, {0, -56}, {142, 60}, 0, 24},
    {"SkinScreen", "SkinsHint", Move::To, {0, -362}, {}, 0, 24},
    {"SkinScreen", "SkinsClose", Move::To, {0, -452}, {220, 92}},
};

/// An object's landscape place, kept while it stands elsewhere.
struct Kept {
    ObjectRef object;
    Vec3 local, scale;
    Vec2 rect, sprite;
    float text;
    bool scaled, texted;  ///< only what the layout changed goes back: behaviours animate the rest
};

class MainLayout {
public:
    void apply(Scene& scene) {
        // Back to the landscape places first; the earliest kept is the landscape one.
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
            if (const Kept& k = *it; Object* o = k.object.get()) {
                o->setLocalPosition(k.local);
                if (k.scaled) o->setScale(k.scale);
                if (o->rect()) o->rect()->size = k.rect;
                if (k.texted && o->text()) o->text()->size = k.text;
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
            const std::string name = r.name;
            const auto hash = name.find('#');
            if (hash == std::string::npos) {
                if (Object* o = find(scene, r.screen, name)) place(scene, *o, r, portrait, k);
                continue;
            }
            for (int i = 0; i < kBallSkinCount; ++i) {
                std::string each = name;
                each.replace(hash, 1, std::to_string(i));
                if (Object* o = find(scene, r.screen, each)) place(scene, *o, r, portrait, k);
            }
        }
    }

private:
    static Object* find(Scene& scene, const char* screen, const std::string& name) {
        if (!screen) return scene.findByName(name).get();
        Object* root = scene.findByName(screen).get();
        return root ? root->findChild(name).get() : nullptr;
    }

    void place(Scene& scene, Object& o, const Rule& r, const Camera& portrait, float k) {
        const Camera landscape;
        keep(o, r.scale != 0, r.text != 0);
        const Vec3 p = o.localPosition();
        switch (r.move) {
            case Move::To: o.setLocalPosition({r.at.x, r.at.y, p.z}); break;
            case Move::Fill:
                if (o.rect()) o.rect()->size = {scene.canvas().width, scene.canvas().height};
                break;
            case Move::By: o.setLocalPosition({p.x + r.at.x, p.y + r.at.y, p.z}); break;
            case Move::Board: {
                const Vec2 at = portrait.worldToCanvas(landscape.canvasToWorld(p.xy()));
                o.setLocalPosition({at.x, at.y, p.z});
                if (o.rect()) o.rect()->size = o.rect()->size * k;
                for (const ObjectRef& c : o.children())
                    if (Object* child = c.get()) {
                        keep(*child);
                        const Vec3 q = child->localPosition();
                        child->setLocalPosition({q.x * k, q.y * k, q.z});
                    }
                break;
            }
        }
        if (o.rect() && (r.size.x != 0 || r.size.y != 0)) o.rect()->size = r.size;
        if (r.scale != 0) o.setScale({r.scale, r.scale, 1});
        if (o.text() && r.text != 0) o.text()->size = r.text;
    }

    void keep(Object& o, bool scaled = false, bool texted = false) {
        kept_.push_back({o.ref(), o.localPosition(), o.scale(), o.rect() ? o.rect()->size : Vec2{},
                         o.sprite() ? o.sprite()->size : Vec2{}, o.text() ? o.text()->size : 0.0f, scaled, texted});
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
