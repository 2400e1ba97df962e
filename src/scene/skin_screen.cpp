/*
 * Builds the whole skin screen once, hidden, and wires it through handles. `SkinTiles` on the
 * screen object receives the preview, the highlight and one entry per skin in each of its lists,
 * while every tile carries its own button behaviour for the click. Showing and hiding the screen
 * only switches its root object, so the tiles and their state objects stay in place between
 * visits.
 */
#include "scene/skin_screen.h"

#include <string>

#include "board/rotation_z.h"
#include "cosmetics/cross_promo_skin_button.h"
#include "cosmetics/skin_button.h"
#include "cosmetics/skin_tiles.h"
#include "platform/scene.h"
#include "scene/art.h"
#include "scene/ui_kit.h"

namespace salvo {

namespace {

using ui::call;

constexpr Vec2 kTile{150, 172};
constexpr float kTileGap = 20;
constexpr Vec2 kGridCentre{160, -2};

// Fills rows of four from the top left, centred on the grid for two rows. Steps are 170 across and
// 192 down, so skin 0 lands at (-95, 94) and skin 5 at (75, -98). A third row would sit at y =
// -290, beyond the card's lower edge, so more than eight skins need another layout.
Vec2 tileAt(int skin) {
    constexpr int columns = 4;
    const int col = skin % columns, row = skin / columns;
    const float dx = kTile.x + kTileGap, dy = kTile.y + kTileGap;
    return {kGridCentre.x + (static_cast<float>(col) - (columns - 1) / 2.0f) * dx,
            kGridCentre.y + (0.5f - static_cast<float>(row)) * dy};
}

}  // namespace

ObjectRef buildSkinScreen(Scene& scene, ObjectRef parent) {
    // Takes the pointer over the full canvas, so clicks beside the card do not reach the screen
    // underneath.
    Object& screen = ui::panel(scene, "SkinScreen", parent, {0, 0}, {kCanvasWidth, kCanvasHeight}, ui::kDim, true, 0);
    screen.setActive(false);
    const ObjectRef root = screen.ref();
    // The palette's card colour with its alpha forced to 255, so nothing shows through the card.
    ui::panel(scene, "SkinCard", root, {0, 0}, {1060, 600}, {ui::kCard.r, ui::kCard.g, ui::kCard.b, 255}, false, 24);
    ui::label(scene, "SkinTitle", root, {0, 250}, "BALL SKINS", 40, ui::kInk, true);

    // The selected skin, large and turning slowly, with its name.
    const float left = -365;
    ui::panel(scene, "SkinPreviewBack", root, {left, 10}, {250, 360}, {16, 19, 36, 255}, false, 20);
    Object& preview = ui::image(scene, "SkinPreview", root, {left, 60}, {180, 180}, "ball0", {255, 255, 255, 255});
    preview.add<rotationZ>().Z = 40;
    Object& name = ui::label(scene, "SkinPreviewName", root, {left, -70}, skinName(0), 30, ui::kInk, true);
    ui::label(scene, "SkinPreviewHint", root, {left, -120}, "in your launcher", 18, ui::kMuted);

    SkinTiles& looks = screen.add<SkinTiles>();
    looks.preview = preview.ref();
    looks.previewName = name.ref();
    // Must be set before the loop below, which compares each index with it to choose the tile's
    // behaviour.
    looks.promo = kBallSkinCount - 1;
    // Starts on skin 0, like the preview, and is 14 units larger than a tile, leaving a gold rim
    // of 7 units on each side.
    looks.highlight =
        ui::panel(scene, "SkinSelected", root, tileAt(0), kTile + Vec2{14, 14}, ui::kGold, false, 22).ref();

    // One button per skin, named by its number. The last skin is a cross-promotion: it opens
    // another game's store page instead of offering a video.
    for (int i = 0; i < kBallSkinCount; ++i) {
        const std::string n = std::to_string(i);
        Object& tile = ui::image(scene, n, root, tileAt(i), kTile, "panel", kOwnedSkinFill);
        // The click handler is filled in below, since it depends on which of the two behaviours
        // the tile gets.
        tile.addButton({});
        Object& ball = ui::image(scene, "Skin" + n, tile.ref(), {0, 26}, {88, 88}, "ball" + n, {255, 255, 255, 255});
        Object& lock = ui::image(scene, "Lock" + n, tile.ref(), {42, 2}, {40, 40}, "lock", {255, 255, 255, 240});
        ui::label(scene, "SkinName" + n, tile.ref(), {0, -42}, skinName(i), 20, ui::kInk, true);
        Object& status = ui::label(scene, "SkinStatus" + n, tile.ref(), {0, -68}, "", 15, ui::kMuted, true);
        // The label is created empty and would be sized for only six characters, 78 units; 142
        // units give later status text nearly the tile's width before it wraps.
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
        // The three lists grow together, so index i means skin i in each of them.
        looks.tiles.push_back(tile.ref());
        looks.status.push_back(status.ref());
        looks.balls.push_back(ball.ref());
    }

    ui::label(scene, "SkinsHint", root, {kGridCentre.x, -218}, "locked balls unlock with a short video", 18,
              ui::kMuted);
    // The handler keeps a handle rather than a reference, so a click after the screen is gone does
    // nothing.
    ObjectRef self = screen.ref();
    ui::textButton(
        scene, "SkinsClose", root, {left, -232}, {220, 64}, "BACK", ui::kOrange,
        [self] {
            if (Object* o = self.get()) o->setActive(false);
        },
        "icon_back");
    return screen.ref();
}

}  // namespace salvo
