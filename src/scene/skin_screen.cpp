#include "scene/skin_screen.h"

#include <array>
#include <string>

#include "board/rotation_z.h"
#include "cosmetics/cross_promo_skin_button.h"
#include "cosmetics/skin_button.h"
#include "platform/scene.h"
#include "scene/art.h"
#include "scene/ui_kit.h"

namespace salvo {

namespace {

using ui::call;

constexpr std::array<const char*, kBallSkinCount> kSkinNames{
    {"Classic", "Pool", "Target", "Star", "Checker", "Glow", "Eye", "Planet"}};

constexpr Color kOwnedFill = ui::kSlate;
constexpr Color kLockedFill{38, 43, 72, 255};
constexpr Color kSelectedFill{84, 96, 150, 255};
constexpr Vec2 kTile{150, 172};
constexpr float kTileGap = 20;
constexpr Vec2 kGridCentre{160, -2};

void setText(Object* label, const std::string& text, Color colour) {
    if (!label) return;
    if (TextLabel* t = label->text()) {
        t->text = text;
        t->color = colour;
    }
}

Vec2 tileAt(int skin) {
    constexpr int columns = 4;
    const int col = skin % columns, row = skin / columns;
    const float dx = kTile.x + kTileGap, dy = kTile.y + kTileGap;
    return {kGridCentre.x + (static_cast<float>(col) - (columns - 1) / 2.0f) * dx,
            kGridCentre.y + (0.5f - static_cast<float>(row)) * dy};
}

}  // namespace

const char* skinName(int skin) {
    return skin >= 0 && skin < kBallSkinCount ? kSkinNames[static_cast<std::size_t>(skin)] : "";
}

void SkinTiles::frame() {
    Store& store = scene().store();
    const int selected = store.getInt("SpriteS");
    Object* frameObject = highlight.get();
    if (frameObject) frameObject->setActive(false);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        Object* tile = tiles[i].get();
        if (!tile) continue;
        const int owned = store.getInt(tile->name());
        const bool isSelected = static_cast<int>(i) == selected && owned == 1;
        if (isSelected && frameObject) {
            frameObject->setLocalPosition(tile->localPosition());
            frameObject->setActive(true);
        }
        if (Image* fill = tile->image()) fill->tint = isSelected ? kSelectedFill : owned == 0 ? kLockedFill : kOwnedFill;
        if (i < balls.size())
            if (Object* ball = balls[i].get(); ball && ball->image())
                ball->image()->tint = {255, 255, 255, static_cast<std::uint8_t>(owned == 0 ? 110 : 255)};
        if (i >= status.size()) continue;
        Object* line = status[i].get();
        if (isSelected)
            setText(line, "IN USE", ui::kGold);
        else if (owned == 1)
            setText(line, "TAP TO USE", ui::kInk);
        else if (owned != 0)
            setText(line, "", ui::kMuted);  // an odd stored flag: a click does nothing
        else if (static_cast<int>(i) == promo)
            setText(line, "GET THE GAME", ui::kTeal);
        else
            setText(line, "WATCH A VIDEO", ui::kMuted);
    }
    const int shown = selected >= 0 && selected < kBallSkinCount ? selected : 0;
    if (Object* p = preview.get(); p && p->image()) p->image()->picture = "ball" + std::to_string(shown);
    setText(previewName.get(), skinName(shown), ui::kInk);
}

void SkinTiles::fields(FieldVisitor& v) {
    v.field("tiles", tiles);
    v.field("status", status);
    v.field("balls", balls);
    v.field("promo", promo);
    v.field("highlight", highlight);
    v.field("preview", preview);
    v.field("previewName", previewName);
}

ObjectRef buildSkinScreen(Scene& scene, ObjectRef parent) {
    Object& screen = ui::panel(scene, "SkinScreen", parent, {0, 0}, {kCanvasWidth, kCanvasHeight}, ui::kDim, true, 0);
    screen.setActive(false);
    const ObjectRef root = screen.ref();
    ui::panel(scene, "SkinCard", root, {0, 0}, {1060, 600}, {ui::kCard.r, ui::kCard.g, ui::kCard.b, 255}, false, 24);
    ui::label(scene, "SkinTitle", root, {0, 250}, "BALL SKINS", 40, ui::kInk, true);

    // The selected skin, large and turning slowly, with its name.
    const float left = -365;
    ui::panel(scene, "SkinPreviewBack", root, {left, 10}, {250, 360}, {16, 19, 36, 255}, false, 20);
    Object& preview = ui::image(scene, "SkinPreview", root, {left, 60}, {180, 180}, "ball0", {255, 255, 255, 255});
    preview.add<rotationZ>().Z = 40;
    Object& name = ui::label(scene, "SkinPreviewName", root, {left, -70}, kSkinNames[0], 30, ui::kInk, true);
    ui::label(scene, "SkinPreviewHint", root, {left, -120}, "in your launcher", 18, ui::kMuted);

    SkinTiles& looks = screen.add<SkinTiles>();
    looks.preview = preview.ref();
    looks.previewName = name.ref();
    looks.promo = kBallSkinCount - 1;
    looks.highlight = ui::panel(scene, "SkinSelected", root, tileAt(0), kTile + Vec2{14, 14}, ui::kGold, false, 22).ref();

    // One button per skin, named by its number. The last skin is a cross-promotion: it opens
    // another game's store page instead of offering a video.
    for (int i = 0; i < kBallSkinCount; ++i) {
        const std::string n = std::to_string(i);
        Object& tile = ui::image(scene, n, root, tileAt(i), kTile, "panel", kOwnedFill);
        tile.addButton({});
        Object& ball = ui::image(scene, "Skin" + n, tile.ref(), {0, 26}, {88, 88}, "ball" + n, {255, 255, 255, 255});
        Object& lock = ui::image(scene, "Lock" + n, tile.ref(), {42, 2}, {40, 40}, "lock", {255, 255, 255, 240});
        ui::label(scene, "SkinName" + n, tile.ref(), {0, -42}, kSkinNames[static_cast<std::size_t>(i)], 20, ui::kInk,
                  true);
        Object& status = ui::label(scene, "SkinStatus" + n, tile.ref(), {0, -68}, "", 15, ui::kMuted, true);
        status.rect()->size.x = kTile.x - 8;
        if (i == looks.promo) {
            SkinButtomGooglePlay& s = tile.add<SkinButtomGooglePlay>();
            s.skinOn = lock.ref();
            tile.button()->onClick = call(tile.ref(), &SkinButtomGooglePlay::Bool);
        } else {
            skinButton& s = tile.add<skinButton>();
            s.skinOn = lock.ref();
            tile.button()->onClick = call(tile.ref(), &skinButton::Bool);
        }
        looks.tiles.push_back(tile.ref());
        looks.status.push_back(status.ref());
        looks.balls.push_back(ball.ref());
    }

    ui::label(scene, "SkinsHint", root, {kGridCentre.x, -218}, "locked balls unlock with a short video", 18,
              ui::kMuted);
    ObjectRef self = screen.ref();
    ui::textButton(scene, "SkinsClose", root, {left, -232}, {220, 64}, "BACK", ui::kOrange,
                   [self] {
                       if (Object* o = self.get()) o->setActive(false);
                   },
                   "icon_back");
    return screen.ref();
}

}  // namespace salvo
