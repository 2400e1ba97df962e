/*
 * Runs a SignInSyncPanel in a scene with offline services and checks what it requests from sign-in
 * and the leaderboards, and what it does to the stored TopScore. Each test first fixes the
 * settings and any stored or submitted scores, then adds the panel, and then runs a few frames so
 * that its start step and the answers to it can happen. The results are read from the recorded
 * requests, the service log, GoogleScore and the store. Two parameterized suites cover the score
 * sent and the score taken back; the plain tests cover a failed load, the choice of sign-in and
 * the buttons.
 */
#include "services/sign_in_sync_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "services/service_scene.h"

namespace salvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ServiceScene;

// Two different ids, so a request sent to the wrong board shows in its first argument.
constexpr const char* kBoards = R"({"leaderboard": {"game": "CgkGame", "panel": "CgkPanel"}})";

struct SyncScene : ServiceScene {
    // The boards are merged first and the test's settings over them, so a test can add its own
    // leaderboard keys and still find CgkGame as the game's board.
    explicit SyncScene(const std::string& settings = "{}") : ServiceScene(kBoards, true, settings) {}
    /// The panel, with a second connect button when asked; its start step runs in the next frame.
    SignInSyncPanel& addPanel(bool second = false) {
        // The label and both buttons exist whatever is asked; second decides only whether the
        // panel is given m_connect2. The button centres are 600 apart and each is 160 wide, so a
        // click on one cannot land on the other. The references are set before wakeAll, so the
        // panel has them when it wakes.
        Object& name = label("m_userName", "");
        Object& one = button("m_connect", "Connect", {-300, 0});
        Object& two = button("m_connect2", "Connect", {300, 0});
        SignInSyncPanel& p = scene.create("panel").add<SignInSyncPanel>();
        p.m_userName = name.ref();
        p.m_connect = one.ref();
        if (second) p.m_connect2 = two.ref();
        scene.wakeAll();
        return p;
    }
    std::string userName() { return scene.findByName("m_userName")->text()->text; }
};

struct Submission {
    std::optional<float> topScore;  // stored before the sign-in
    const char* submitted;          // nullptr: nothing is submitted
};

class SignInSyncPanelSubmits : public ::testing::TestWithParam<Submission> {};

TEST_P(SignInSyncPanelSubmits, TheStoredTopScoreItselfAfterASignIn) {
    SyncScene s(R"({"signin": {"offline": {"display_name": "Ada"}}})");
    if (GetParam().topScore) s.scene.store().setReal("TopScore", *GetParam().topScore);
    SignInSyncPanel& p = s.addPanel();
    s.frames(4);
    // It reads back and submits to the board the game submits its best levels to, never the test board.
    EXPECT_THAT(s.requests("loadTopScores"), ElementsAre(ElementsAre("CgkGame", "AllTime", "Public", "20", "false")));
    if (GetParam().submitted)
        EXPECT_THAT(s.requests("submitScore"), ElementsAre(ElementsAre("CgkGame", GetParam().submitted, "")));
    else
        EXPECT_THAT(s.requests("submitScore"), IsEmpty()) << "no game has reached a level yet";
    EXPECT_EQ(s.userName(), "Ada");
    EXPECT_EQ(s.services->signIn.popupGravity(), 49);
    // The load was asked for first: its page does not hold the submission yet.
    EXPECT_EQ(p.GoogleScore, 0);
}

INSTANTIATE_TEST_SUITE_P(TopScores, SignInSyncPanelSubmits,
                         ::testing::Values(Submission{57.9f, "57"}, Submission{58.0f, "58"}, Submission{1.0f, "1"},
                                           Submission{std::nullopt, nullptr}, Submission{0.0f, nullptr},
                                           Submission{0.5f, nullptr}));

// One case: the scores on both boards and the stored TopScore before the panel starts, then the
// GoogleScore and TopScore expected after it. name becomes part of the test's name, so it must be
// unique and made of letters and digits.
struct Reconcile {
    const char* name;
    std::optional<std::int64_t> own;   // the player's score on the game's board before the sign-in
    std::optional<std::int64_t> test;  // the player's score on the panels' test board
    float topScore;
    int googleScore;
    float topScoreAfter;
};

class SignInSyncPanelReconciles : public ::testing::TestWithParam<Reconcile> {};

TEST_P(SignInSyncPanelReconciles, RaisesTheTopScoreOnlyToAHigherScoreOfThePlayer) {
    const Reconcile& c = GetParam();
    SyncScene s;
    // Someone else holds the top of the board; it is never the player's score.
    s.signInAs("rival", "Rex");
    s.services->leaderboards.submitScore("CgkGame", 90, "");
    // Scores are submitted for whoever is signed in, so the rival's goes in before this switch and
    // the player's after it. The offline profile stays "me" through the sign-out, so the panel's
    // own sign-in brings back the same player.
    s.signInAs("me", "Me");
    if (c.own) s.services->leaderboards.submitScore("CgkGame", *c.own, "");
    if (c.test) s.services->leaderboards.submitScore("CgkPanel", *c.test, "");
    s.services->signIn.signOut({});
    s.frames();
    s.scene.store().setReal("TopScore", c.topScore);

    SignInSyncPanel& p = s.addPanel();
    s.frames(4);
    EXPECT_EQ(p.GoogleScore, c.googleScore);
    EXPECT_EQ(s.scene.store().getReal("TopScore"), c.topScoreAfter);
}

INSTANTIATE_TEST_SUITE_P(Pages, SignInSyncPanelReconciles,
                         ::testing::Values(Reconcile{"Higher", 80, std::nullopt, 57.0f, 80, 80.0f},
                                           Reconcile{"Lower", 40, std::nullopt, 57.5f, 40, 57.5f},
                                           Reconcile{"NotOnThePage", std::nullopt, std::nullopt, 57.0f, 0, 57.0f},
                                           // The panels' test scores (29, 30) are no level a game reached.
                                           Reconcile{"OnlyATestScore", std::nullopt, 30, 12.0f, 0, 12.0f},
                                           Reconcile{"TestScoreAboveOwn", 20, 30, 12.0f, 20, 20.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignInSyncPanel, AFailedLoadWritesOneLineAndTheSubmissionStillGoes) {
    SyncScene s(R"({"leaderboard": {"offline": {"fail": {"load_top_scores": "13: the board is down"}}}})");
    s.scene.store().setReal("TopScore", 12);
    SignInSyncPanel& p = s.addPanel();
    s.frames(4);
    // Taking the last line also checks that the submission logs nothing after the failure.
    EXPECT_EQ(s.serviceLog().back(), "Failed to Load Top Scores 13: the board is down");
    EXPECT_EQ(p.GoogleScore, 0);
    EXPECT_THAT(s.requests("submitScore"), ElementsAre(ElementsAre("CgkGame", "12", "")));
}

// With an account already signed in, the start step goes straight to the standard sign-in and
// makes no silent request.
TEST(SignInSyncPanel, ASignedInPlayerGetsTheStandardSignInWithoutTheDriveScope) {
    SyncScene s(R"({"signin": {"offline": {"signed_in_at_start": true}}})");
    s.addPanel();
    s.frames(3);
    EXPECT_THAT(s.serviceLog(), ElementsAre("Sign-in panel started", "SignInNoSilent Start ",
                                            "Sign In StatusCode: SUCCESS", "SignIn Succeeded"));
    EXPECT_THAT(s.requests("signIn"), ElementsAre(ElementsAre("games+id+email+profile")));
    EXPECT_THAT(s.requests("signInSilently"), IsEmpty());
}

TEST(SignInSyncPanel, ClicksSignInOnlyWhileNobodyIsSignedIn) {
    SyncScene s(R"({"signin": {"offline": {"signed_in_at_start": true}}})");
    s.addPanel(true);
    s.frames(3);
    s.click("m_connect");
    s.click("m_connect2");
    s.frames(2);
    EXPECT_THAT(s.requests("signInSilently"), IsEmpty());
    EXPECT_EQ(s.requests("signIn").size(), 1u);  // the start step's
}

// The cancelled standard sign-in leaves nobody signed in, so the buttons stay live. The start step
// makes one silent and one standard request, and the click adds another of each, which gives the
// two and two below.
TEST(SignInSyncPanel, TheSecondButtonSignsInWhenSet) {
    SyncScene s(R"({"signin": {"offline": {"standard": {"status": "CANCELED"}}}})");
    s.addPanel(true);
    s.frames(3);
    ASSERT_EQ(s.requests("signInSilently").size(), 1u);
    s.click("m_connect2");
    s.frames(2);
    EXPECT_EQ(s.requests("signInSilently").size(), 2u);
    EXPECT_EQ(s.requests("signIn").size(), 2u);
}

// m_connect2 is in the scene but not given to the panel, so clicking it leaves the count at 1. The
// click on m_connect then raises it to 2, which shows that the panel was still able to react.
TEST(SignInSyncPanel, WithoutASecondButtonOnlyTheFirstReacts) {
    SyncScene s(R"({"signin": {"offline": {"standard": {"status": "CANCELED"}}}})");
    s.addPanel(false);
    s.frames(3);
    s.click("m_connect2");
    s.frames(2);
    EXPECT_EQ(s.requests("signInSilently").size(), 1u);
    s.click("m_connect");
    s.frames(2);
    EXPECT_EQ(s.requests("signInSilently").size(), 2u);
}

}  // namespace
}  // namespace salvo
