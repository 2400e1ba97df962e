/*
 * Ties a button to the stored flag named after its object: start() creates the flag, frame() shows
 * the lock while it is 0, and a click selects the skin or opens the store page. Nothing here sets
 * the flag to 1, so opening the page does not unlock the skin.
 */
#include "cosmetics/cross_promo_skin_button.h"

#include "board/store_layout.h"
#include "cosmetics/skin_button.h"
#include "platform/scene.h"

namespace salvo {

void SkinButtomGooglePlay::start() {
    const std::string& name = object().name();
    numbered_ = parseSkinNumber(name, nameNO);
    if (!numbered_) scene().log().general("skin button \"" + name + "\" has no skin number; it selects nothing");
    // Written only when absent, so a skin already owned stays owned.
    keys::skin(name).writeDefault(scene().store());
}

void SkinButtomGooglePlay::frame() {
    if (Object* lock = skinOn.get()) lock->setActive(keys::skin(object().name()).read(scene().store()) == 0);
}

void SkinButtomGooglePlay::Bool() {
    Store& store = scene().store();
    const std::string& name = object().name();
    if (keys::skin(name).read(store) == keys::kSkinUnlocked && numbered_) keys::SpriteS.write(store, nameNO);
    if (keys::skin(name).read(store) == 0)
        if (WebOpener* web = scene().services().web) web->open(scene().settings().getString("store_page.cross_promo"));
}

void SkinButtomGooglePlay::fields(FieldVisitor& v) {
    v.field("nameNO", nameNO);
    v.field("skinOn", skinOn);
}

}  // namespace salvo
