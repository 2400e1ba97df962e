#include "cosmetics/skin_picture.h"

#include "board/store_layout.h"
#include "platform/scene.h"

namespace salvo {

void SkinPicture::frame() {
    Image* image = object().image();
    if (!image) return;
    Store& store = scene().store();
    int skin = keys::SpriteS.read(store);
    // Only an owned skin is shown: a hand-edited choice would otherwise advertise a locked one.
    if (skin < 0 || skin >= skins || keys::skin(std::to_string(skin)).read(store) != keys::kSkinUnlocked) skin = 0;
    image->picture = prefix + std::to_string(skin);
}

void SkinPicture::fields(FieldVisitor& v) {
    v.field("prefix", prefix);
    v.field("skins", skins);
}

}  // namespace salvo
