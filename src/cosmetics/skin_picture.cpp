#include "cosmetics/skin_picture.h"

#include "platform/scene.h"

namespace salvo {

void SkinPicture::frame() {
    Image* image = object().image();
    if (!image) return;
    Store& store = scene().store();
    int skin = store.getInt("SpriteS");
    // Only an owned skin is shown: a hand-edited choice would otherwise advertise a locked one.
    if (skin < 0 || skin >= skins || store.getInt(std::to_string(skin)) != 1) skin = 0;
    image->picture = prefix + std::to_string(skin);
}

void SkinPicture::fields(FieldVisitor& v) {
    v.field("prefix", prefix);
    v.field("skins", skins);
}

}  // namespace salvo
