#pragma once
// The skin screen's tiles: how each skin button looks, from the store like the buttons themselves.
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "scene/ui_kit.h"

namespace salvo {

/// Looks of the skin tiles, from the store like the skin buttons themselves: the selected tile
/// stands out, a locked skin's ball is dimmed, and each tile's status line says what a click does.
class SkinTiles : public Behaviour {
public:
    std::vector<ObjectRef> tiles;   ///< the skin buttons, by skin number
    std::vector<ObjectRef> status;  ///< each tile's status line
    std::vector<ObjectRef> balls;   ///< each tile's ball picture
    int promo = -1;                 ///< the tile that opens a store page instead of a video
    ObjectRef highlight;            ///< a frame behind the selected tile
    ObjectRef preview;              ///< the big picture of the selected skin
    ObjectRef previewName;          ///< its name

    const char* typeName() const override { return "SkinTiles"; }
    void frame() override;
    void fields(FieldVisitor& v) override;
};

/// Shown names of the skins, by number.
const char* skinName(int skin);

/// Tile fills: a skin the player owns, one still locked, the one in use.
inline constexpr Color kOwnedSkinFill = ui::kSlate;
inline constexpr Color kLockedSkinFill{38, 43, 72, 255};
inline constexpr Color kSelectedSkinFill{84, 96, 150, 255};

}  // namespace salvo
