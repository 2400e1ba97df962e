/*
 * Plays a pretend rewarded video: a cover over the canvas with a countdown and a close button.
 * Starting builds the overlay and fills playing_, update advances its time, and finish clears it
 * and posts the result. Whether playing_ holds a value is the state the methods go by, and it
 * limits the player to one video at a time. When headless_ is set the video ends by itself with
 * the configured outcome; otherwise it stays until the close button is clicked, and the time
 * watched decides the result.
 */
#include "platform/offline/offline_rewarded_video.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/palette.h"
#include "platform/scene.h"

namespace salvo {

namespace {

constexpr float kDefaultDuration = 5;
constexpr float kLongestDuration = 600;

// Without a callback nothing is posted. The callback is copied into the answer, so it may outlive
// the caller's own.
void post(Scene& scene, const std::function<void(ShowResult)>& onResult, ShowResult result) {
    if (onResult) scene.answers().post([onResult, result] { onResult(result); });
}

// An unset or unknown name counts as Finished, so a placement without settings plays through
// successfully.
ShowResult outcomeNamed(const std::string& name) {
    if (name == "Failed") return ShowResult::Failed;
    if (name == "Skipped") return ShowResult::Skipped;
    return ShowResult::Finished;
}

}  // namespace

// A placement without this setting is ready. Kept apart from isReady so that start can check
// without logging a request.
bool OfflineRewardedVideo::ready(const std::string& placement) const {
    return scene_.settings().getBool("video.placements." + placement + ".ready", true);
}

bool OfflineRewardedVideo::isReady(const std::string& placement) {
    scene_.requests().add("isVideoReady", {placement});
    // One video at a time: while one is on, none can be shown now.
    return ready(placement) && !playing_;
}

void OfflineRewardedVideo::show(const std::string& placement) {
    scene_.requests().add("showVideo", {placement});
    start(placement, nullptr);
}

void OfflineRewardedVideo::show(const std::string& placement, std::function<void(ShowResult)> onResult) {
    scene_.requests().add("showVideo", {placement});
    start(placement, std::move(onResult));
}

void OfflineRewardedVideo::start(const std::string& placement, std::function<void(ShowResult)> onResult) {
    // Not ready, or one video already on: nothing shows, and a caller who waits hears Failed.
    if (!ready(placement) || playing_) return post(scene_, onResult, ShowResult::Failed);
    const ShowResult outcome = outcomeNamed(scene_.settings().getString("video.placements." + placement + ".outcome"));
    // A configured failure is reported at once without an overlay, except when headless_ is set:
    // then the video runs its full length and update reports the failure.
    if (outcome == ShowResult::Failed && !headless_) return post(scene_, onResult, ShowResult::Failed);

    double duration = scene_.settings().getNumber("video.duration", kDefaultDuration);
    // Written as a negation so that NaN is caught along with zero and negative values. A setting
    // of -3 gives 5 seconds; 10000 is later cut to 600.
    if (!(duration > 0)) duration = kDefaultDuration;
    Playing p{placement,
              std::move(onResult),
              static_cast<float>(std::min<double>(duration, kLongestDuration)),
              0,
              outcome,
              nullptr,
              nullptr};

    Object& overlay = scene_.create("VideoOverlay");
    overlay.setOnCanvas(true);
    overlay.keepAlive = true;
    overlay.addRect({{scene_.canvas().width, scene_.canvas().height}});
    // This panel takes the pointer, unlike the banner's, so clicks do not reach the game below
    // while the video is on.
    overlay.addPanel({palette::kCover, true, 0});

    Object& card = scene_.create("VideoCard", overlay.ref());
    card.addRect({{620, 300}});
    card.addPanel({palette::kCard, false, palette::kCardRadius});
    Object& icon = scene_.create("VideoIcon", overlay.ref());
    icon.setLocalPosition({0, 92, 0});
    icon.addRect({{72, 72}});
    icon.addImage({"icon_video", palette::kTeal});
    auto label = [&](const char* name, Vec2 at, std::string text, float size, Color color) -> Object& {
        Object& o = scene_.create(name, overlay.ref());
        o.setLocalPosition({at.x, at.y, 0});
        o.addRect({{900, size + 10}});
        TextLabel t;
        t.text = std::move(text);
        t.size = size;
        t.color = color;
        t.bold = true;
        o.addText(std::move(t));
        return o;
    };
    label("VideoTitle", {0, 22}, "Rewarded video", 40, palette::kInk);
    p.countdown = label("VideoCountdown", {0, -40}, "", 26, palette::kMuted).ref();

    Object& close = scene_.create("VideoClose", overlay.ref());
    // Measured from the top right corner: on a 1280 x 720 canvas the centre is (530, 310), which
    // leaves 20 units to the right of the button and 18 above it.
    close.setLocalPosition({scene_.canvas().width / 2 - 110, scene_.canvas().height / 2 - 50, 0});
    close.addRect({{180, 64}});
    close.addImage({palette::kButtonPicture, palette::kSlate});
    Button b;
    b.onClick = [this] {
        // A second click can arrive after finish has already cleared the video.
        if (!playing_) return;
        finish(playing_->elapsed >= playing_->duration ? ShowResult::Finished : ShowResult::Skipped);
    };
    close.addButton(std::move(b));
    Object& caption = scene_.create("VideoCloseLabel", close.ref());
    caption.addRect({{180, 64}});
    TextLabel t;
    t.text = "CLOSE";
    t.size = 26;
    t.color = palette::kInk;
    t.bold = true;
    caption.addText(std::move(t));

    p.overlay = overlay.ref();
    // Must come before refreshCountdown, which does nothing while playing_ is empty and would
    // leave the label blank until the next update.
    playing_ = std::move(p);
    refreshCountdown();
}

float OfflineRewardedVideo::remaining() const {
    return playing_ ? std::max(0.0f, playing_->duration - playing_->elapsed) : 0.0f;
}

void OfflineRewardedVideo::refreshCountdown() {
    if (!playing_) return;
    Object* o = playing_->countdown.get();
    if (!o || !o->text()) return;
    const float left = remaining();
    // Rounded up, so 4.2 seconds left reads 5 and the label never shows 0 s before the reward
    // text.
    o->text()->text = left > 0 ? "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s"
                               : "Reward earned - close the video";
}

void OfflineRewardedVideo::update(float unscaledDt) {
    if (!playing_ || !(unscaledDt > 0)) return;
    playing_->elapsed += unscaledDt;
    // Frame times do not add up to a whole duration exactly.
    if (playing_->elapsed >= playing_->duration - 1e-4f) {
        // Snapping to the exact duration makes the close handler's comparison hold, so closing now
        // gives Finished, and brings remaining to zero.
        playing_->elapsed = playing_->duration;
        if (headless_) return finish(playing_->outcome);
    }
    refreshCountdown();
}

void OfflineRewardedVideo::finish(ShowResult result) {
    // Needs a video to be playing. The state is moved out and cleared before the result is posted,
    // so a callback that starts another video finds the player free.
    Playing p = std::move(*playing_);
    playing_.reset();
    if (Object* o = p.overlay.get()) o->remove();
    post(scene_, p.onResult, result);
}

}  // namespace salvo
