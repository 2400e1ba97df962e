#include "services/sign_in_sync_panel.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "board/store_layout.h"
#include "platform/scene.h"
#include "services/sign_in_flow.h"

namespace salvo {

namespace {
constexpr int kPopupsTopCentre = 49;  // Android gravity: top (48) | horizontal centre (1)
constexpr int kPageSize = 20;
}  // namespace

// The board of best levels, the one the game submits to: only it holds scores a game produced (the
// test panels' scores go to a board of their own), and the stored top score belongs beside them.
void SignInSyncPanel::wake() { leaderboard_ = scene().settings().getString("leaderboard.game"); }

void SignInSyncPanel::start() {
    scene().log().service("Sign-in panel started");
    if (signedIn(scene()))
        SignInNoSilent();
    else
        SignInFlow();
    auto connect = [ref = object().ref(), this] {
        if (ref.get() && !signedIn(scene())) SignInFlow();
    };
    addClick(m_connect, connect);
    if (m_connect2) addClick(m_connect2, connect);
}

void SignInSyncPanel::SignInFlow() {
    silentThenStandardSignIn(scene(), whileAlive(this, &SignInSyncPanel::UpdateUIWithAccount));
}

void SignInSyncPanel::SignInNoSilent() {
    if (!scene().services().signIn) return;
    scene().log().service("SignInNoSilent Start ");
    standardSignIn(scene(), profileOptions(), whileAlive(this, &SignInSyncPanel::UpdateUIWithAccount));
}

void SignInSyncPanel::UpdateUIWithAccount(const Account& account) {
    Scene& sc = scene();
    LeaderboardService* boards = sc.services().leaderboards;
    // An online run knows the player's score on the server from before it started (its replay holds
    // it too), so what the server says meanwhile cannot change the game.
    const bool bestKnown = sc.settings().has("online.best");
    if (boards && !leaderboard_.empty() && !bestKnown) {
        boards->loadTopScores(leaderboard_, "AllTime", "Public", kPageSize, false,
                              [ref = object().ref(), this, &sc, id = account.id](const ScorePage& page) {
                                  if (!page.succeeded) {
                                      sc.log().service("Failed to Load Top Scores " + page.error.message);
                                      return;
                                  }
                                  if (ref.get()) reconcile(id, page);
                              });
    }
    setLabel(m_userName, account.displayName);
    if (SignInService* s = sc.services().signIn) s->setPopupGravity(kPopupsTopCentre);
    // The stored top score itself: the leaderboard must never hold a score no game reached, and every
    // game starts at level 1: below it, no game has been played yet.
    const std::int64_t top = truncateToInt(keys::TopScore.read(sc.store()));
    if (boards && !leaderboard_.empty() && signedIn(sc) && top >= 1) boards->submitScore(leaderboard_, top, "");
    if (bestKnown) raiseTopScore(static_cast<std::int64_t>(sc.settings().getNumber("online.best")));
}

void SignInSyncPanel::reconcile(const std::string& playerId, const ScorePage& page) {
    // The player's own score on the page: a score that player's games reached, here or elsewhere.
    std::int64_t own = 0;
    for (const ScoreEntry& e : page.entries) {
        if (!playerId.empty() && e.scoreHolder == playerId) {
            own = e.rawScore;
            break;
        }
    }
    raiseTopScore(own);
}

void SignInSyncPanel::raiseTopScore(std::int64_t own) {
    GoogleScore = static_cast<std::int32_t>(std::clamp<std::int64_t>(own, std::numeric_limits<std::int32_t>::min(),
                                                                     std::numeric_limits<std::int32_t>::max()));
    Store& store = scene().store();
    if (static_cast<float>(GoogleScore) > keys::TopScore.read(store))
        keys::TopScore.write(store, static_cast<float>(GoogleScore));
}

void SignInSyncPanel::fields(FieldVisitor& v) {
    v.field("m_userName", m_userName);
    v.field("m_connect", m_connect);
    v.field("m_connect2", m_connect2);
    v.field("GoogleScore", static_cast<int>(GoogleScore));
}

}  // namespace salvo
