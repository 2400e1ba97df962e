/*
 * Keeps the sound setting in the store alone: start() seeds it, Bool() flips it, and frame() reads
 * it back to choose the picture, so a flip shows at the next frame step.
 */
#include "cosmetics/sound_switch.h"

#include "board/store_layout.h"
#include "platform/scene.h"

namespace salvo {

void bgmButton::start() { keys::Bgm.writeDefault(scene().store()); }

void bgmButton::frame() {
    int v = keys::Bgm.read(scene().store());
    Object* img = ImageG.get();
    if (!img || !img->image()) return;
    // The bound is the picture list's size, so with an empty list even 0 ends up here.
    if (v < 0 || v >= static_cast<int>(SpriteShowBgm.size())) {
        // Only 0 and 1 are ever written; a hand-edited value keeps the last picture.
        if (!loggedOdd_)
            scene().log().general("sound switch: \"Bgm\" holds " + std::to_string(v) + ", which has no picture");
        // Never reset, so each switch logs at most once.
        loggedOdd_ = true;
        return;
    }
    img->image()->picture = SpriteShowBgm[static_cast<std::size_t>(v)];
}

void bgmButton::Bool() {
    Store& store = scene().store();
    keys::Bgm.write(store, keys::Bgm.read(store) == 1 ? 0 : 1);
}

void bgmButton::fields(FieldVisitor& v) {
    std::string pictures;
    for (const auto& p : SpriteShowBgm) pictures += (pictures.empty() ? "" : ",") + p;
    v.field("SpriteShowBgm", pictures);
    v.field("ImageG", ImageG);
}

}  // namespace salvo
