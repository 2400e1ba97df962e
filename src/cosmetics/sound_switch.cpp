#include "cosmetics/sound_switch.h"

#include "platform/scene.h"

namespace salvo {

void bgmButton::start() {
    if (!scene().store().hasKey("Bgm")) scene().store().setInt("Bgm", 1);
}

void bgmButton::frame() {
    int v = scene().store().getInt("Bgm");
    Object* img = ImageG.get();
    if (!img || !img->image()) return;
    if (v < 0 || v >= static_cast<int>(SpriteShowBgm.size())) {
        // Only 0 and 1 are ever written; a hand-edited value keeps the last picture.
        if (!loggedOdd_) scene().log().general("sound switch: \"Bgm\" holds " + std::to_string(v) + ", which has no picture");
        loggedOdd_ = true;
        return;
    }
    img->image()->picture = SpriteShowBgm[static_cast<std::size_t>(v)];
}

void bgmButton::Bool() {
    Store& store = scene().store();
    store.setInt("Bgm", store.getInt("Bgm") == 1 ? 0 : 1);
}

void bgmButton::fields(FieldVisitor& v) {
    std::string pictures;
    for (const auto& p : SpriteShowBgm) pictures += (pictures.empty() ? "" : ",") + p;
    v.field("SpriteShowBgm", pictures);
    v.field("ImageG", ImageG);
}

}  // namespace salvo
