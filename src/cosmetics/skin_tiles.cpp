/*
 * Redraws the skin screen from the store at each frame() call and remembers nothing between calls,
 * so a changed flag or selection shows at the next one. One pass over the tiles reads each tile's
 * flag under its object name and dresses the fill, ball and status line of the same index; the big
 * preview follows the selected number afterwards.
 */
#include "cosmetics/skin_tiles.h"

#include <array>
#include <string>

#include "board/store_layout.h"
#include "platform/scene.h"
#include "scene/art.h"

namespace salvo {

namespace {

constexpr std::array<const char*, kBallSkinCount> kSkinNames{
    {"Classic", "Pool", "Target", "Star", "Checker", "Glow", "Eye", "Planet"}};

void setText(Object* label, const std::string& text, Color colour) {
    if (!label) return;
    if (TextLabel* t = label->text()) {
        t->text = text;
        t->color = colour;
    }
}

}  // namespace

const char* skinName(int skin) {
    return skin >= 0 && skin < kBallSkinCount ? kSkinNames[static_cast<std::size_t>(skin)] : "";
}

void SkinTiles::frame() {
    Store& store = scene().store();
    const int selected = keys::SpriteS.read(store);
    Object* frameObject = highlight.get();
    // Hidden first, then shown again only by a tile that is both selected and owned, so it never
    // lingers on an earlier choice.
    if (frameObject) frameObject->setActive(false);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        Object* tile = tiles[i].get();
        if (!tile) continue;
        const int owned = keys::skin(tile->name()).read(store);
        const bool isSelected = static_cast<int>(i) == selected && owned == 1;
        if (isSelected && frameObject) {
            frameObject->setLocalPosition(tile->localPosition());
            frameObject->setActive(true);
        }
        // Only a flag of exactly 0 looks locked: a stored 2 gets the owned fill and a fully opaque
        // ball, but a blank status line.
        if (Image* fill = tile->image())
            fill->tint = isSelected ? kSelectedSkinFill : owned == 0 ? kLockedSkinFill : kOwnedSkinFill;
        if (i < balls.size())
            if (Object* ball = balls[i].get(); ball && ball->image())
                ball->image()->tint = {255, 255, 255, static_cast<std::uint8_t>(owned == 0 ? 110 : 255)};
        // The lists pair up by index and may differ in length; a tile without a status entry keeps
        // the looks set above.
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
    // A stored -1 previews skin 0. Ownership is not checked here, unlike for the tiles.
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

}  // namespace salvo
