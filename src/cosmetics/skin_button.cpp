#include "cosmetics/skin_button.h"

#include <charconv>

#include "platform/scene.h"

namespace salvo {

bool parseSkinNumber(const std::string& name, int& number) {
    number = -1;
    const char* end = name.data() + name.size();
    auto [ptr, ec] = std::from_chars(name.data(), end, number);
    if (ec != std::errc() || ptr != end || name.empty()) {
        number = -1;
        return false;
    }
    return true;
}

void skinButton::start() {
    const std::string& name = object().name();
    numbered_ = parseSkinNumber(name, nameNO);
    if (!numbered_)
        scene().log().general("skin button \"" + name + "\" has no skin number; it selects nothing");
    if (!scene().store().hasKey(name)) scene().store().setInt(name, 0);
}

void skinButton::frame() {
    if (Object* lock = skinOn.get()) lock->setActive(scene().store().getInt(object().name()) == 0);
}

void skinButton::Bool() {
    Store& store = scene().store();
    const std::string& name = object().name();
    if (store.getInt(name) == 1 && numbered_) store.setInt("SpriteS", nameNO);
    RewardedVideoService* videos = scene().services().videos;
    if (store.getInt(name) == 0 && videos && videos->isReady("rewardedVideo")) ShowRewardedAd();
}

void skinButton::ShowRewardedAd() {
    RewardedVideoService* videos = scene().services().videos;
    if (!videos) return;
    // The answer may come after the button is gone; reach it through a weak handle.
    ObjectRef self = object().ref();
    videos->show("rewardedVideo", [self](ShowResult r) {
        if (Object* o = self.get())
            if (auto* b = o->get<skinButton>()) b->HandleShowResult(r);
    });
}

void skinButton::HandleShowResult(ShowResult result) {
    if (result != ShowResult::Finished) return;
    scene().store().setInt(object().name(), 1);
    if (numbered_) scene().store().setInt("SpriteS", nameNO);
}

void skinButton::fields(FieldVisitor& v) {
    v.field("nameNO", nameNO);
    v.field("skinOn", skinOn);
}

}  // namespace salvo
