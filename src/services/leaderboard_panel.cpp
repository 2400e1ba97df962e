/*
 * Turns button clicks into calls on the leaderboard service and writes the answers to the log.
 * start() binds the buttons, and each action fetches the service when clicked and does nothing if
 * there is none. Clicks are dropped once the panel's object is gone, while answers capture only
 * the scene and are still logged. Both metadata actions end in the same printLeaderboards()
 * listing.
 */
#include "services/leaderboard_panel.h"

#include "platform/scene.h"
#include "services/sign_in_flow.h"

namespace salvo {

namespace {

constexpr int kPageSize = 20;
// The values differ, so a score on the board shows which of the two submit buttons sent it: 29
// from submit(), 30 from submitNoResult().
constexpr std::int64_t kTestScore = 29, kTestScoreNoResult = 30;
// Parentheses matter here: they mean 48 copies of '-'. Braces would pick the character-list
// constructor and give a string of two characters.
const std::string kSeparator(48, '-');
const std::string kVariantSeparator(27, '*');

const char* trueFalse(bool v) { return v ? "True" : "False"; }

// Logs one time span of a submission. The lines don't name the span, so only the order of the
// calls in submit() (daily, weekly, all time) tells the three blocks apart.
void logSpan(Log& log, const SpanResult& s) {
    log.service("scoreSubmissionData.FormattedScore: " + s.formattedScore);
    log.service(std::string("scoreSubmissionData.NewBest: ") + trueFalse(s.newBest));
    log.service("scoreSubmissionData.RawScore: " + std::to_string(s.rawScore));
    log.service("scoreSubmissionData.ScoreTag: " + s.scoreTag);
}

// The answer is logged even when the panel has gone meanwhile.
void printLeaderboards(Log& log, const std::vector<LeaderboardInfo>& leaderboards) {
    for (const LeaderboardInfo& b : leaderboards) {
        // One separator goes before each board and one after the last, so two boards give three
        // and an empty list still gives one.
        log.service(kSeparator);
        log.service("leaderboard.LeaderboardId: " + b.id);
        log.service("leaderboard.Variants.Count: " + std::to_string(b.variants.size()));
        for (const LeaderboardVariant& v : b.variants) {
            // Comes before each variant only; a board without variants goes straight from its
            // count of 0 to the next board separator.
            log.service(kVariantSeparator);
            log.service("variant.Collection: " + v.collection);
            log.service("variant.DisplayPlayerRank: " + v.displayPlayerRank);
            log.service("variant.DisplayPlayerScore: " + v.displayPlayerScore);
            log.service("variant.NumScores: " + std::to_string(v.numScores));
            log.service("variant.PlayerRank: " + std::to_string(v.playerRank));
            log.service("variant.PlayerScoreTag: " + v.playerScoreTag);
            log.service("variant.RawPlayerScore: " + std::to_string(v.rawPlayerScore));
            log.service("variant.TimeSpan: " + v.timeSpan);
            log.service(std::string("variant.HasPlayerInfo: ") + trueFalse(v.hasPlayerInfo));
        }
    }
    log.service(kSeparator);
}

}  // namespace

void LeaderboardPanel::wake() {
    // An id set in the scene wins; the settings are read only when it is empty.
    if (leaderboardsId.empty()) leaderboardsId = scene().settings().getString("leaderboard.panel");
}

void LeaderboardPanel::start() {
    // Ties one button to one action through a handler that checks the panel's object before
    // calling. addClick() chains handlers instead of replacing them, so running start() twice
    // would make each click act twice.
    auto bind = [this](const ObjectRef& button, void (LeaderboardPanel::*action)()) {
        addClick(button, whileAlive(this, action));
    };
    bind(m_loadScores, &LeaderboardPanel::loadScores);
    bind(m_sbmitNoCB, &LeaderboardPanel::submitNoResult);
    bind(m_sbmit, &LeaderboardPanel::submit);
    bind(m_nativeUI, &LeaderboardPanel::openScreen);
    // Shares openScreen() with the first button, so either click asks for the same screen.
    if (m_nativeUI2) bind(m_nativeUI2, &LeaderboardPanel::openScreen);
    bind(m_loadOneLeaberboard, &LeaderboardPanel::loadOne);
    bind(m_loadLeaberboards, &LeaderboardPanel::loadAll);
}

void LeaderboardPanel::loadScores() {
    LeaderboardService* boards = scene().services().leaderboards;
    if (!boards) return;
    Scene& sc = scene();
    // `sc` is captured by reference and the panel not at all: the scene must outlive the request,
    // the panel need not.
    boards->loadTopScores(leaderboardsId, "AllTime", "Public", kPageSize, false, [&sc](const ScorePage& page) {
        Log& log = sc.log();
        // A failed page stops here, before its name and entries are read.
        if (!page.succeeded) {
            log.service("Failed to Load Top Scores " + page.error.message);
            return;
        }
        log.service("scores.Leaderboard.DisplayName: " + page.leaderboardDisplayName);
        log.service("Loaded scores Count: " + std::to_string(page.entries.size()));
        for (const ScoreEntry& e : page.entries) {
            log.service("score.DisplayRank: " + e.displayRank);
            log.service("score.DisplayScore: " + e.displayScore);
            log.service("score.Rank: " + std::to_string(e.rank));
            log.service("score.RawScore: " + std::to_string(e.rawScore));
            log.service("score.ScoreHolder: " + e.scoreHolder);
            log.service("score.ScoreHolderDisplayName: " + e.scoreHolderDisplayName);
            log.service("score.ScoreHolderIconImageUri: " + e.scoreHolderIconImageUri);
            log.service("score.ScoreHolderHiResImageUri: " + e.scoreHolderHiResImageUri);
            log.service("score.ScoreTag: " + e.scoreTag);
            log.service("score.TimestampMillis: " + std::to_string(e.timestampMillis));
            // Follows each entry, unlike in printLeaderboards(): three entries give three
            // separators, and an empty page ends at "Count: 0" with none.
            log.service(kSeparator);
        }
    });
}

void LeaderboardPanel::submitNoResult() {
    // Passes no callback, so nothing is logged here, whether the submission succeeds or fails.
    if (LeaderboardService* boards = scene().services().leaderboards)
        boards->submitScore(leaderboardsId, kTestScoreNoResult, "");
}

void LeaderboardPanel::submit() {
    LeaderboardService* boards = scene().services().leaderboards;
    if (!boards) return;
    Scene& sc = scene();
    // The callback is what sets this apart from submitNoResult(): the answer brings the player id
    // and three spans, which are read only on success.
    boards->submitScore(leaderboardsId, kTestScore, "Tag", [&sc](const SubmissionResult& r) {
        Log& log = sc.log();
        if (!r.succeeded) {
            log.service("Failed to Submit Score Immediate " + r.error.message);
            return;
        }
        log.service("SubmitScoreImmediate completed");
        log.service("scoreSubmissionData.PlayerId: " + r.playerId);
        logSpan(log, r.daily);
        logSpan(log, r.weekly);
        logSpan(log, r.allTime);
    });
}

void LeaderboardPanel::openScreen() {
    LeaderboardService* boards = scene().services().leaderboards;
    if (!boards) return;
    Scene& sc = scene();
    // The service's screen comes and goes on its own; the panel only asks for it.
    boards->showAllLeaderboards(
        [&sc](const ScreenResult& r) {
            // Success writes nothing; a failure goes to the general log, while the panel's other
            // answers use the service log.
            if (!r.succeeded) sc.log().general("Failed to Get leaderboards Intent " + r.error.message);
        },
        [] {});
}

void LeaderboardPanel::loadOne() {
    LeaderboardService* boards = scene().services().leaderboards;
    if (!boards) return;
    Scene& sc = scene();
    // One leaderboard still comes back as a list, which lets printLeaderboards() serve this answer
    // and the one in loadAll().
    boards->loadLeaderboard(leaderboardsId, true, [&sc](const LeaderboardsResult& r) {
        if (!r.succeeded) {
            sc.log().service("Load Leaderboard Failed: " + r.error.message);
            return;
        }
        printLeaderboards(sc.log(), r.leaderboards);
    });
}

void LeaderboardPanel::loadAll() {
    LeaderboardService* boards = scene().services().leaderboards;
    if (!boards) return;
    Scene& sc = scene();
    boards->loadAllLeaderboards(false, [&sc](const LeaderboardsResult& r) {
        if (!r.succeeded) {
            sc.log().service("Load Leaderboards Failed: " + r.error.message);
            return;
        }
        // The count goes first, so an empty but successful answer reads as count 0 followed by a
        // single separator.
        sc.log().service("Load Leaderboards Metadata Succeeded, count: " + std::to_string(r.leaderboards.size()));
        printLeaderboards(sc.log(), r.leaderboards);
    });
}

// Gives callers that already hold a list the same output as the two load buttons, written to this
// panel's scene log.
void LeaderboardPanel::PrintLeaderboardsInfo(const std::vector<LeaderboardInfo>& leaderboards) {
    printLeaderboards(scene().log(), leaderboards);
}

void LeaderboardPanel::fields(FieldVisitor& v) {
    v.field("leaderboardsId", leaderboardsId);
    v.field("m_nativeUI", m_nativeUI);
    v.field("m_nativeUI2", m_nativeUI2);
    v.field("m_loadLeaberboards", m_loadLeaberboards);
    v.field("m_loadOneLeaberboard", m_loadOneLeaberboard);
    v.field("m_sbmit", m_sbmit);
    v.field("m_sbmitNoCB", m_sbmitNoCB);
    v.field("m_loadScores", m_loadScores);
}

}  // namespace salvo
