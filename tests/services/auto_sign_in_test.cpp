/*
 * Runs the login2 component against an offline sign-in service whose answers each test sets in
 * JSON, then checks the log lines, the requests and the signed-in state. The first frames check
 * availability: code 0 leads to the standard sign-in, while the other codes used here lead to a
 * request to make the service available. Answers arrive in later frames, so a test makes a call,
 * runs frames and only then looks at the result. Availability trouble goes to the general log and
 * sign-in results go to the service log.
 */
#include "services/auto_sign_in.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/service_scene.h"

namespace salvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ServiceScene;

// Wakes the component but runs no frames, so the caller decides how far the flow gets.
login2& addLogin(ServiceScene& s) {
    login2& l = s.scene.create("login").add<login2>();
    s.scene.wakeAll();
    return l;
}

TEST(AutoSignIn, MissingPlayServicesAsksForAResolutionAndStartsNoSignIn) {
    ServiceScene s(R"({"signin": {"offline": {"availability": 2}}})");
    addLogin(s);
    // More frames than the other tests run, which leaves time for an unwanted sign-in to show up.
    s.frames(5);
    EXPECT_THAT(s.generalLog(), ElementsAre("Google Api not avaliable on current device, trying to resolve"));
    EXPECT_THAT(s.serviceLog(), IsEmpty());
    // The resolution worked, yet the sign-in waits for the next availability check.
    EXPECT_THAT(s.requestKinds(), ElementsAre("availability", "makeAvailable"));
    EXPECT_EQ(s.services->signIn.availability(), 0);
}

TEST(AutoSignIn, CheckingAvailabilityAgainAfterTheResolutionSignsIn) {
    // The first two frames meet code 9 and resolve it. The explicit check after them then finds
    // the service available and goes on to sign in.
    ServiceScene s(R"({"signin": {"offline": {"availability": 9}}})");
    login2& l = addLogin(s);
    s.frames(2);
    l.CheckingAvailability();
    s.frames(2);
    // The list holds sign-in lines only, since the line about the missing service is in the
    // general log.
    EXPECT_THAT(s.serviceLog(),
                ElementsAre("Starting the default Sign in flow", "Sign In StatusCode: SUCCESS", "SignIn Succeeded"));
    EXPECT_TRUE(l.isSignedIn());
}

// name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. lines is the entire expected service log, in order.
struct StandardCase {
    const char* name;
    const char* settings;
    std::vector<std::string> lines;
    bool signedIn;
};

class AutoSignInStandard : public ::testing::TestWithParam<StandardCase> {};

TEST_P(AutoSignInStandard, LogsTheOutcomeOfTheStandardSignIn) {
    ServiceScene s(GetParam().settings);
    login2& l = addLogin(s);
    s.frames(3);
    EXPECT_EQ(s.serviceLog(), GetParam().lines);
    EXPECT_EQ(l.isSignedIn(), GetParam().signedIn);
    // Despite its name, the flow never tries a silent sign-in.
    EXPECT_THAT(s.requests("signIn"), ElementsAre(ElementsAre("games+id+email+profile")));
    EXPECT_THAT(s.requests("signInSilently"), IsEmpty());
}

// The settings take a status by name or by number. Number 7 is logged as NETWORK_ERROR, while
// 12501 has no name and is logged as the number. A failure prints the configured message if there
// is one, such as "7: offline", and otherwise the code with a default text, such as "16: The
// player closed the account chooser." SUCCESS_CACHE counts as signed in, just like SUCCESS.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AutoSignInStandard,
    ::testing::Values(
        StandardCase{"Success",
                     "{}",
                     {"Starting the default Sign in flow", "Sign In StatusCode: SUCCESS", "SignIn Succeeded"},
                     true},
        StandardCase{"ChooserDismissed",
                     R"({"signin": {"offline": {"standard": {"status": "CANCELED"}}}})",
                     {"Starting the default Sign in flow", "Sign In StatusCode: CANCELED",
                      "SignIn filed: 16: The player closed the account chooser."},
                     false},
        StandardCase{
            "NetworkWithMessage",
            R"({"signin": {"offline": {"standard": {"status": 7, "message": "7: offline"}}}})",
            {"Starting the default Sign in flow", "Sign In StatusCode: NETWORK_ERROR", "SignIn filed: 7: offline"},
            false},
        StandardCase{"UnknownStatusByNumber",
                     R"({"signin": {"offline": {"standard": {"status": 12501}}}})",
                     {"Starting the default Sign in flow", "Sign In StatusCode: 12501",
                      "SignIn filed: 12501: The request failed."},
                     false},
        StandardCase{"CachedSuccess",
                     R"({"signin": {"offline": {"standard": {"status": "SUCCESS_CACHE"}}}})",
                     {"Starting the default Sign in flow", "Sign In StatusCode: SUCCESS_CACHE", "SignIn Succeeded"},
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoSignIn, WritesTheSignedInPlayersProfile) {
    ServiceScene s(R"({"signin": {"offline": {"player_id": "p-17", "display_name": "Ada", "title": "Ace"}}})");
    login2& l = addLogin(s);
    s.frames(2);
    // A marker line divides the log: the sign-in wrote its lines before it, and the profile lines
    // follow it.
    s.scene.log().service("--");
    l.Retrievingplayerinformation();
    s.frames();
    const auto lines = s.serviceLog();
    // The + 1 steps over the marker itself. It relies on the marker being found, as stepping past
    // end() is not allowed.
    const std::vector<std::string> profile(std::find(lines.begin(), lines.end(), "--") + 1, lines.end());
    // The image lines are expected even though the settings name no image.
    EXPECT_THAT(profile, ElementsAre("player.Id: p-17", "player.Title: Ace", "player.DisplayName: Ada",
                                     "player.HiResImageUri: ", "player.IconImageUri: ", "player.HasIconImage: False",
                                     "player.HasHiResImage: False"));
}

TEST(AutoSignIn, AFailedProfileLoadWritesOneLine) {
    ServiceScene s(R"({"signin": {"offline": {"availability": 1}}})");  // so nobody signs in
    login2& l = addLogin(s);
    // This frame takes the unavailable path, so the profile request below runs with no player
    // signed in.
    s.frames();
    l.Retrievingplayerinformation();
    s.frames();
    EXPECT_THAT(s.serviceLog(),
                ElementsAre("Failed to load Current Player 4: The player is not signed in on this device."));
}

TEST(AutoSignIn, AProfileLoadFailingOnTheServiceSideWritesItsMessage) {
    ServiceScene s(R"({"signin": {"offline": {"player": {"status": "TIMEOUT", "message": "15: too slow"}}}})");
    login2& l = addLogin(s);
    // The sign-in itself succeeds, because only the player request is set to time out.
    s.frames(2);
    l.Retrievingplayerinformation();
    s.frames();
    // The configured message is printed as it stands, and its own "15:" supplies the code in the
    // line.
    EXPECT_EQ(s.serviceLog().back(), "Failed to load Current Player 15: too slow");
    // Three lines come from the successful sign-in and one from the failed profile load.
    EXPECT_EQ(s.serviceLog().size(), 4u);
}

TEST(AutoSignIn, SignsOut) {
    ServiceScene s;
    login2& l = addLogin(s);
    s.frames(2);
    ASSERT_TRUE(l.isSignedIn());
    l.Signingtheplayerout();
    EXPECT_TRUE(l.isSignedIn()) << "the sign-out is an answer, not part of the call";
    // The answer to the sign-out arrives in this frame, and only then does the state change.
    s.frames();
    EXPECT_FALSE(l.isSignedIn());
}

TEST(AutoSignIn, ServerIdComesFromTheSettingsUnlessTheSceneSetsIt) {
    ServiceScene s(R"({"signin": {"server_client_id": "web-client.apps"}})");
    login2& fromSettings = s.scene.create("a").add<login2>();
    login2& fromScene = s.scene.create("b").add<login2>();
    // Set before wakeAll(), because waking is when an id that the scene left unset is filled from
    // the settings. No frames are needed to see the result.
    fromScene.serverId = "scene-id";
    s.scene.wakeAll();
    EXPECT_EQ(fromSettings.serverId, "web-client.apps");
    EXPECT_EQ(fromScene.serverId, "scene-id");
}

}  // namespace
}  // namespace salvo
