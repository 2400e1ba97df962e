/*
 * Links a button to the stored flag named after its object. start() parses the name and creates
 * the flag, and frame() mirrors it in the lock marker. A click on a locked skin goes from Bool()
 * through ShowRewardedAd() to HandleShowResult(), which stores the unlock once the video finishes.
 */
#include "cosmetics/skin_button.h"

#include <charconv>

#include "board/store_layout.h"
#include "platform/scene.h"

namespace salvo {

bool parseSkinNumber(const std::string& name, int& number) {
    number = -1;
    const char* end = name.data() + name.size();
    auto [ptr, ec] = std::from_chars(name.data(), end, number);
    // The whole name must be used up: "12a" parses as 12 but stops at the letter, so the number is
    // put back to -1.
    if (ec != std::errc() || ptr != end || name.empty()) {
        number = -1;
        return false;
    }
    return true;
}

void skinButton::start() {
    const std::string& name = object().name();
    numbered_ = parseSkinNumber(name, nameNO);
    if (!numbered_) scene().log().general("skin button \"" + name + "\" has no skin number; it selects nothing");
    keys::skin(name).writeDefault(scene().store());
}

void skinButton::frame() {
    if (Object* lock = skinOn.get()) lock->setActive(keys::skin(object().name()).read(scene().store()) == 0);
}

void skinButton::Bool() {
    Store& store = scene().store();
    const std::string& name = object().name();
    // A flag of 1 selects and a flag of 0 offers the video, so one click never does both.
    if (keys::skin(name).read(store) == keys::kSkinUnlocked && numbered_) keys::SpriteS.write(store, nameNO);
    RewardedVideoService* videos = scene().services().videos;
    if (keys::skin(name).read(store) == 0 && videos && videos->isReady("rewardedVideo")) ShowRewardedAd();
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
    keys::skin(object().name()).write(scene().store(), keys::kSkinUnlocked);
    // The unlock is stored under any name, but the selection needs a parsed number.
    if (numbered_) keys::SpriteS.write(scene().store(), nameNO);
}

void skinButton::fields(FieldVisitor& v) {
    v.field("nameNO", nameNO);
    v.field("skinOn", skinOn);
}

}  // namespace salvo
