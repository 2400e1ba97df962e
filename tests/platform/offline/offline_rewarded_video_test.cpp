/*
 * Plays offline rewarded videos in a whole scene and checks the outcome that comes back: Finished,
 * Skipped or Failed. A test calls show(), runs frames, may click the close control, and reads what
 * the callback left in result. The video lasts 0.5 s, so the frame counts are chosen around 30
 * frames of 1/60 s.
 */
#include "platform/offline/offline_rewarded_video.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "services/service_scene.h"

namespace salvo {
namespace {

using testing::ServiceScene;

constexpr float kDt = 1.0f / 60.0f;

struct VideoScene : ServiceScene {
    explicit VideoScene(const std::string& settings = "{}", bool headless = true)
        : ServiceScene(R"({"video": {"duration": 0.5}})", headless, settings) {}
    OfflineRewardedVideo& videos() { return services->videos; }
    /// Shows `placement` and keeps its outcome here.
    void show(const std::string& placement = "rewardedVideo") {
        videos().show(placement, [this](ShowResult r) {
            // A value already held means the callback ran twice, so a repeated outcome fails the
            // test even if it is the same one.
            EXPECT_FALSE(result) << "the outcome comes once";
            result = r;
        });
    }
    std::optional<ShowResult> result;
};

TEST(OfflineRewardedVideo, AVideoWatchedToTheEndFinishes) {
    VideoScene s;
    s.show();
    s.frames();
    ASSERT_TRUE(s.scene.findControl("VideoClose"));
    EXPECT_EQ(s.scene.findByName("VideoCountdown")->text()->text, "Reward in 1 s");
    // 28 frames add 0.467 s at 1/60 s each and the 3 below bring that to 0.517 s, so the end at
    // 0.5 s falls between the two checks.
    s.frames(28);
    EXPECT_FALSE(s.result) << "the video runs for its whole duration";
    s.frames(3);
    ASSERT_TRUE(s.result);
    EXPECT_EQ(*s.result, ShowResult::Finished);
    EXPECT_FALSE(s.scene.findByName("VideoOverlay"));
}

TEST(OfflineRewardedVideo, AVideoClosedEarlyIsSkipped) {
    VideoScene s;
    s.show();
    s.frames(5);
    s.click("VideoClose");
    s.frames();
    ASSERT_TRUE(s.result);
    EXPECT_EQ(*s.result, ShowResult::Skipped);
    EXPECT_FALSE(s.videos().showing());
    // 60 frames are twice the duration; a countdown still alive would report again and trip the
    // check in show().
    s.frames(60);  // the countdown is gone with it
}

TEST(OfflineRewardedVideo, WithAWindowTheVideoWaitsForThePlayerAfterTheCountdown) {
    VideoScene s("{}", false);
    s.show();
    s.frames(60);
    EXPECT_FALSE(s.result);
    EXPECT_EQ(s.scene.findByName("VideoCountdown")->text()->text, "Reward earned - close the video");
    s.click("VideoClose");
    s.frames();
    ASSERT_TRUE(s.result);
    EXPECT_EQ(*s.result, ShowResult::Finished);
}

struct FailedCase {
    bool headless;
    // An upper bound: the test looks once, after this many frames, so an earlier outcome passes
    // too. 32 frames are 0.533 s, just past the 0.5 s duration.
    int framesUntilOutcome;
};

class OfflineRewardedVideoFails : public ::testing::TestWithParam<FailedCase> {};

TEST_P(OfflineRewardedVideoFails, WhenTheSettingsSaySo) {
    VideoScene s(R"({"video": {"placements": {"rewardedVideo": {"outcome": "Failed"}}}})", GetParam().headless);
    s.show();
    s.frames(GetParam().framesUntilOutcome);
    ASSERT_TRUE(s.result);
    EXPECT_EQ(*s.result, ShowResult::Failed);
}

// Headless, the failure comes at the end of the video's time; with a window it comes at once.
INSTANTIATE_TEST_SUITE_P(Hosts, OfflineRewardedVideoFails,
                         ::testing::Values(FailedCase{true, 32}, FailedCase{false, 1}));

TEST(OfflineRewardedVideo, APlacementThatIsNotReadyShowsNothing) {
    VideoScene s(R"({"video": {"placements": {"video": {"ready": false}}}})");
    EXPECT_FALSE(s.videos().isReady("video"));
    EXPECT_TRUE(s.videos().isReady("rewardedVideo"));
    s.show("video");
    s.frames();
    EXPECT_FALSE(s.scene.findByName("VideoOverlay"));
    ASSERT_TRUE(s.result);
    EXPECT_EQ(*s.result, ShowResult::Failed);
    // The refused show is still recorded as a request, once.
    EXPECT_EQ(s.requests("showVideo").size(), 1u);
}

TEST(OfflineRewardedVideo, TheOverlayTakesThePointerAndTheGameRunsOn) {
    VideoScene s;
    int clicks = 0;
    Object& underneath = s.button("Play", "Play", {0, 0});
    underneath.button()->onClick = [&] { ++clicks; };
    s.frames();
    s.show();
    const double before = s.scene.time().time;
    // A press and a release at the button's own position would count as a click if the overlay let
    // them through.
    s.scene.queueInput({InputEvent::Kind::PointerDown, {0, 0}, {}});
    s.scene.queueInput({InputEvent::Kind::PointerUp, {0, 0}, {}});
    s.frames(10);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(s.scene.time().timeScale, 1.0f);
    EXPECT_GT(s.scene.time().time, before);
}

TEST(OfflineRewardedVideo, ASecondShowWhileOneIsOnFails) {
    VideoScene s;
    s.show();
    std::optional<ShowResult> second;
    // Goes to the service directly, because show() would put this outcome in the same result as
    // the first video's.
    s.videos().show("video", [&](ShowResult r) { second = r; });
    s.frames();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, ShowResult::Failed);
    EXPECT_TRUE(s.videos().showing());
}

TEST(OfflineRewardedVideo, NoPlacementIsReadyWhileAVideoIsOn) {
    VideoScene s;
    s.show();
    s.frames();
    EXPECT_FALSE(s.videos().isReady("video"));
    EXPECT_FALSE(s.videos().isReady("rewardedVideo"));
    s.click("VideoClose");
    EXPECT_TRUE(s.videos().isReady("video"));
}

TEST(OfflineRewardedVideo, TheCountdownRunsOnUnscaledTime) {
    VideoScene s;
    s.show();
    s.scene.time().timeScale = 0;
    // 31 frames are 0.517 s unscaled but zero scaled time, so a countdown on scaled time would
    // never end.
    s.frames(31);
    EXPECT_TRUE(s.result);
}

}  // namespace
}  // namespace salvo
