// The title's sign-in control: the automatic sign-in at start is the only prompt the player gets
// unasked; the score-sync panel follows it when it worked and waits for the connect button when not.
#include "services/sign_in_gate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/services_setup.h"
#include "scene/main_scene_fixture.h"
#include "services/sign_in_flow.h"

namespace salvo {
namespace {

using namespace salvo::scenetest;

// Services is declared after the scene, so it is destroyed first, while the scene it was installed
// on still exists. Each step here runs the scene before the services, so an answer the services
// give in one step is first seen by the scene's frame in the next.
struct Played {
    std::unique_ptr<Scene> scene;
    std::unique_ptr<OfflineServices> services;
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            scene->frame(kDt);
            services->update(kDt);
        }
    }
};

// Every call opens the scene on a new Disk, so nothing saved by one test reaches another. The
// services go in after the scene is open and before its first frame here.
Played openWithServices(const char* settings = nullptr) {
    Played r;
    r.scene = openMainScene(std::make_shared<Disk>(), settings);
    r.services = installOfflineServices(*r.scene, ":memory:", true);
    return r;
}

std::string nameShown(Scene& s) { return s.findByName("m_userName")->text()->text; }

// Each matching request adds 1. The check for empty arguments must come before args[0], since a
// request may have been recorded without any.
int requestsTo(Scene& s, const std::string& kind, const std::string& leaderboard) {
    int n = 0;
    for (const ServiceRequest& r : s.requests().all())
        n += r.kind == kind && !r.args.empty() && r.args[0] == leaderboard;
    return n;
}

TEST(SignInGate, AfterTheAutomaticSignInThePanelShowsThePlayerAndReadsTheBoard) {
    Played r = openWithServices();
    Scene& s = *r.scene;
    r.frames(120);  // the splash, then the title
    ASSERT_TRUE(reachable(s, "Play4L"));

    EXPECT_EQ(nameShown(s), "Player");
    EXPECT_FALSE(shown(s, "m_connect")) << "nothing to connect once signed in";
    EXPECT_EQ(requestCount(s, "signInSilently"), 0) << "no silent-then-standard pair beside the automatic sign-in";
    const std::string panelBoard = s.settings().getString("leaderboard.panel");
    const std::string gameBoard = s.settings().getString("leaderboard.game");
    EXPECT_NE(panelBoard, gameBoard) << "the test panels' scores must not reach the board of best levels";
    EXPECT_EQ(requestsTo(s, "loadTopScores", gameBoard), 1);
    EXPECT_EQ(requestsTo(s, "loadTopScores", panelBoard), 0);
    EXPECT_EQ(requestsTo(s, "submitScore", gameBoard), 0) << "a fresh install has no best level to submit";
    EXPECT_EQ(requestsTo(s, "submitScore", panelBoard), 0);
    EXPECT_TRUE(s.findByName("SignInSyncPanel")->activeSelf());
}

TEST(SignInGate, AFailedAutomaticSignInIsNotRepeatedUntilThePlayerAsks) {
    Played r = openWithServices(R"({"signin": {"offline": {"standard": {"status": "CANCELED"}}}})");
    Scene& s = *r.scene;
    // Five times the frames the test above needs to reach the title and finish its sign-in, so a
    // repeated attempt would have time to show up in the counts.
    r.frames(600);
    ASSERT_TRUE(reachable(s, "Play4L"));
    EXPECT_EQ(requestCount(s, "signIn"), 1) << "only login2's";
    EXPECT_EQ(requestCount(s, "signInSilently"), 0);
    EXPECT_EQ(nameShown(s), "Not signed in");
    ASSERT_TRUE(reachable(s, "m_connect"));

    click(s, "m_connect");
    r.frames(5);
    // The player asked: the panel's own flow, a silent sign-in first, then the standard one.
    EXPECT_EQ(requestCount(s, "signInSilently"), 1);
    // The automatic attempt at start plus the one the click's flow falls back to after its silent
    // sign-in gave no player.
    EXPECT_EQ(requestCount(s, "signIn"), 2);
    EXPECT_TRUE(shown(s, "m_connect")) << "still nobody signed in";

    click(s, "m_connect");
    r.frames(5);
    EXPECT_EQ(requestCount(s, "signInSilently"), 2) << "every later click tries again";
}

// Signed in, the card names the player across its width and offers SIGN OUT in place of SIGN IN;
// signed out, it says so and SIGN IN signs in again.
TEST(SignInGate, ASignedInPlayerIsNamedAndCanSignOutAndInAgain) {
    Played r = openWithServices(R"({"signin": {"offline": {"display_name": "Ada Lovelace-Byron"}}})");
    Scene& s = *r.scene;
    r.frames(120);
    ASSERT_TRUE(reachable(s, "Play4L"));
    EXPECT_EQ(nameShown(s), "Ada Lovelace-Byron");
    const Object& name = *s.findByName("m_userName");
    // The whole name on one line: the label's size leaves room for every character.
    EXPECT_LE(0.66f * name.text()->size * static_cast<float>(nameShown(s).size()), name.rect()->size.x + 0.5f);
    ASSERT_TRUE(reachable(s, "m_signOut"));
    EXPECT_FALSE(shown(s, "m_connect"));

    click(s, "m_signOut");
    r.frames(3);
    EXPECT_FALSE(s.services().signIn->lastSignedInAccount() && signedIn(s));
    EXPECT_EQ(nameShown(s), "Not signed in");
    EXPECT_FALSE(shown(s, "m_signOut"));
    ASSERT_TRUE(reachable(s, "m_connect"));

    click(s, "m_connect");
    r.frames(5);
    EXPECT_EQ(nameShown(s), "Ada Lovelace-Byron");
    EXPECT_TRUE(reachable(s, "m_signOut"));
}

}  // namespace
}  // namespace salvo
