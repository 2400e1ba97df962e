#include "cosmetics/cross_promo_skin_button.h"

#include "cosmetics/skin_button.h"
#include "platform/scene.h"

namespace salvo {

void SkinButtomGooglePlay::start() {
    const std::string& name = object().name();
    numbered_ = parseSkinNumber(name, nameNO);
    if (!numbered_)
        scene().log().general("skin button \"" + name + "\" has no skin number; it selects nothing");
    if (!scene().store().hasKey(name)) scene().store().setInt(name, 0);
}

void SkinButtomGooglePlay::frame() {
    if (Object* lock = skinOn.get()) lock->setActive(scene().store().getInt(object().name()) == 0);
}

void SkinButtomGooglePlay::Bool() {
    Store& store = scene().store();
    const std::string& name = object().name();
    if (store.getInt(name) == 1 && numbered_) store.setInt("SpriteS", nameNO);
    if (store.getInt(name) == 0)
        if (WebOpener* web = scene().services().web) web->open(scene().settings().getString("store_page.cross_promo"));
}

void SkinButtomGooglePlay::fields(FieldVisitor& v) {
    v.field("nameNO", nameNO);
    v.field("skinOn", skinOn);
}

}  // namespace salvo
