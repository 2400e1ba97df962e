#include "cosmetics/skin_picture.h"

#include <charconv>

#include "board/store_layout.h"
#include "platform/scene.h"

namespace salvo {

void SkinPicture::frame() {
    Image* image = object().image();
    if (!image) return;
    Store& store = scene().store();
    int skin = keys::SpriteS.read(store);
    // Only an owned skin is shown: a hand-edited choice would otherwise advertise a locked one.
    if (skin < 0 || skin >= skins) {
        skin = 0;
    } else {
        // Runs every frame: the chosen skin's key is made again only when the choice changes.
        if (skin != keyedSkin_) {
            skinKey_ = std::to_string(skin);
            keyedSkin_ = skin;
        }
        if (keys::skin(skinKey_).read(store) != keys::kSkinUnlocked) skin = 0;
    }
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, skin).ptr;
    picture_.assign(prefix).append(digits, end);
    if (image->picture != picture_) image->picture = picture_;
}

void SkinPicture::fields(FieldVisitor& v) {
    v.field("prefix", prefix);
    v.field("skins", skins);
}

}  // namespace salvo
