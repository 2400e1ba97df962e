/*
 * Runs the sign-in panel against the offline services and checks its log lines, its requests and
 * the two labels it writes. The settings given to the scene decide how each sign-in ends. A click
 * queues the pointer events and runs one frame, and the frames after it let the answers arrive, so
 * the checks come only after those frames. The log is compared line by line, so a change to the
 * panel's messages or their order shows up here.
 */
#include "services/sign_in_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/service_scene.h"

namespace salvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ServiceScene;

struct PanelScene : ServiceScene {
    explicit PanelScene(const std::string& settings) : ServiceScene(settings) {
        // "Guest" and "Sign in" differ from the texts the panel writes ("Signed out", "Connect",
        // "Disconnect"), so a test can tell an untouched label from a rewritten one.
        name = &label("m_userName", "Guest");
        connect = &button("m_connect", "Sign in");
        SignInPanel& p = scene.create("panel").add<SignInPanel>();
        p.m_userName = name->ref();
        p.m_connect = connect->ref();
        // Waking comes after both references are set, so the panel never wakes without its label
        // and button.
        scene.wakeAll();
    }
    // The caption is a child object named after the button, which the button builder creates only
    // for a caption that isn't empty.
    std::string caption() { return connect->findChild("m_connectCaption")->text()->text; }
    std::string userName() { return name->text()->text; }
    bool signedIn() { return services->signIn.signedInPlayer().has_value(); }

    Object* name = nullptr;
    Object* connect = nullptr;
};

constexpr const char* kReturning =
    R"({"signin": {"offline": {"signed_in_at_start": true, "display_name": "Ada", "player_id": "p-1"}}})";

TEST(SignInPanel, ASignedInPlayerIsSignedInSilentlyAndCanSignOut) {
    PanelScene s(kReturning);
    s.frames(3);
    const auto lines = s.serviceLog();
    // Stops the test on a wrong count, since the lines below index up to 6 and would otherwise
    // read past the end.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 4),
                ElementsAre("Sign-in panel started", "Play Services Sign In started....",
                            "Let's try Silent SignIn first", "SilentSignIn Succeeded"));
    // The hash is matched by its form only; any digits will do.
    EXPECT_THAT(lines[4], ::testing::MatchesRegex("account\\.HashCode:[0-9]+"));
    EXPECT_EQ(lines[5], "OfflineAccount");
    EXPECT_EQ(lines[6], "SignIn IsSucceeded. user: Ada");
    EXPECT_EQ(s.caption(), "Disconnect");
    EXPECT_EQ(s.userName(), "Ada");
    EXPECT_EQ(s.services->signIn.popupGravity(), 49);
    EXPECT_THAT(s.requests("signInSilently"),
                ElementsAre(ElementsAre("games+id+email+profile+scope=https://www.googleapis.com/auth/drive.appdata")));

    s.click("m_connect");
    // A second frame after the one inside the click, to let the sign-out finish before the labels
    // are read.
    s.frames();
    EXPECT_FALSE(s.signedIn());
    EXPECT_EQ(s.caption(), "Connect");
    EXPECT_EQ(s.userName(), "Signed out");
    // Still the seven lines of the sign-in: signing out writes none.
    EXPECT_EQ(s.serviceLog().size(), 7u);
}

TEST(SignInPanel, NobodySignedInStartsNothingUntilAClickThenFallsBackToTheStandardSignIn) {
    PanelScene s(R"({"signin": {"offline": {"display_name": "Bo"}}})");
    s.frames(3);
    EXPECT_THAT(s.serviceLog(), ElementsAre("Sign-in panel started"));
    EXPECT_THAT(s.requests("signInSilently"), IsEmpty());
    EXPECT_THAT(s.requests("signIn"), IsEmpty());

    s.click("m_connect");
    s.frames(2);
    const auto lines = s.serviceLog();
    // Seven lines up to the success of the standard sign-in, then three about the account, the
    // last of them at index 9.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 7),
                ElementsAre("Sign-in panel started", "Play Services Sign In started....",
                            "Let's try Silent SignIn first", "SilentSignIn Failed with code: 4",
                            "Starting the default Sign in flow", "Sign In StatusCode: SUCCESS", "SignIn Succeeded"));
    EXPECT_THAT(lines[7], ::testing::StartsWith("account.HashCode:"));
    EXPECT_EQ(lines[9], "SignIn IsSucceeded. user: Bo");
    // The standard sign-in reuses the options of the silent one.
    EXPECT_EQ(s.requests("signIn"), s.requests("signInSilently"));
    EXPECT_EQ(s.caption(), "Disconnect");
}

TEST(SignInPanel, AFailedSignInLeavesTheLabelsAsTheSceneSetThem) {
    PanelScene s(R"({"signin": {"offline": {"standard": {"status": "CANCELED"}}}})");
    s.frames();
    s.click("m_connect");
    s.frames(2);
    EXPECT_THAT(s.serviceLog(), ElementsAre("Sign-in panel started", "Play Services Sign In started....",
                                            "Let's try Silent SignIn first", "SilentSignIn Failed with code: 4",
                                            "Starting the default Sign in flow", "Sign In StatusCode: CANCELED",
                                            "SignIn filed: 16: The player closed the account chooser."));
    EXPECT_EQ(s.caption(), "Sign in");
    EXPECT_EQ(s.userName(), "Guest");
    // One standard attempt per flow, no retry.
    EXPECT_EQ(s.requests("signIn").size(), 1u);
}

TEST(SignInPanel, TheClickKeepsWhatTheSceneBoundToTheButton) {
    PanelScene s("{}");
    int sceneClicks = 0;
    // Bound before the first frame runs. One click must then both raise this counter and start one
    // silent sign-in, so the panel may neither replace this handler nor be replaced by it.
    s.connect->button()->onClick = [&] { ++sceneClicks; };
    s.frames();
    s.click("m_connect");
    EXPECT_EQ(sceneClicks, 1);
    EXPECT_EQ(s.requests("signInSilently").size(), 1u);
}

TEST(SignInPanel, AnAnswerArrivingAfterThePanelIsGoneChangesNothing) {
    PanelScene s("{}");
    s.frames();
    s.click("m_connect");
    // The click's frame has already started the sign-in, so the panel goes while the answer is
    // outstanding. The frames below finish the sign-in, yet the caption must not turn into
    // "Disconnect".
    s.scene.findByName("panel")->remove();
    s.frames(3);
    EXPECT_TRUE(s.signedIn()) << "the chain went on in the service";
    EXPECT_EQ(s.caption(), "Sign in");
}

}  // namespace
}  // namespace salvo
