#pragma once
// The skin screen: one tile per ball skin (the skin buttons), a preview of the selected skin and
// a back button. It opens over the title screen.
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

class Scene;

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

/// The skin screen, hidden, as a child of `parent`. Its skin buttons are named "0", "1", ...;
/// "SkinsClose" hides it again.
ObjectRef buildSkinScreen(Scene& scene, ObjectRef parent);

/// Shown names of the skins, by number.
const char* skinName(int skin);

}  // namespace salvo
