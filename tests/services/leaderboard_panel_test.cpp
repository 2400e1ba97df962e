/*
 * Clicks the buttons of a leaderboard panel and compares the exact lines it logs and the requests
 * it sends. PanelScene replaces the scene's leaderboards with an in-memory store that takes its
 * player from the sign-in service and its time from now, so ranks, timestamps and spans are
 * predictable. A typical test signs a player in, adds the panel, takes a mark, clicks, runs frames
 * and compares the lines after the mark. The helpers entry, variant and submission build the
 * blocks of lines expected for a score, a leaderboard variant and a submission.
 */
#include "services/leaderboard_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "services/service_scene.h"

namespace salvo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::ServiceScene;

// The parentheses matter: they choose the constructor that repeats a character, while braces would
// make a string of two characters.
const std::string kSep(48, '-');
const std::string kStars(27, '*');
constexpr std::int64_t kWednesday = 1767744000000;  // 2026-01-07 00:00 UTC; the week began on Sunday the 4th
constexpr std::int64_t kDay = 86400000;

// These are the object names the tests click. Their order must match refs in addPanel(), which
// pairs the two lists by index.
const char* const kButtons[] = {"m_nativeUI", "m_nativeUI2", "m_loadLeaberboards", "m_loadOneLeaberboard",
                                "m_sbmit",    "m_sbmitNoCB", "m_loadScores"};

// The panel on its own leaderboards with a clock the test moves.
struct PanelScene : ServiceScene {
    // The base is built first, so scene and services exist when boards is constructed. Both
    // callbacks read their value at the time of the call, so a later signInAs() or a change to now
    // takes effect at once.
    explicit PanelScene(std::vector<OfflineBoard> list = {{"CgkPanel", "Panel board"}, {"CgkOther", "Other board"}},
                        const std::string& settings = "{}")
        : ServiceScene(settings), boards(
                                      scene, ":memory:", std::move(list),
                                      [this] { return services->signIn.signedInPlayer(); }, [this] { return now; }) {
        // Done before any panel exists, so that the panel finds this store rather than the one the
        // base set up.
        scene.services().leaderboards = &boards;
    }

    LeaderboardPanel& addPanel(bool second = true) {
        LeaderboardPanel& p = scene.create("panel").add<LeaderboardPanel>();
        p.leaderboardsId = "CgkPanel";
        // Pointers to the panel's fields, in the order of kButtons, let one loop fill them all.
        ObjectRef* refs[] = {&p.m_nativeUI, &p.m_nativeUI2, &p.m_loadLeaberboards, &p.m_loadOneLeaberboard,
                             &p.m_sbmit,    &p.m_sbmitNoCB, &p.m_loadScores};
        for (int i = 0; i < 7; ++i) {
            // The x positions run from -540 to 540 in steps of 180, so a click at one button's
            // position is well away from the centre of the next.
            Object& b = button(kButtons[i], "", {-540.0f + 180 * i, -300});
            // With second set to false the object m_nativeUI2 still exists and can be clicked, but
            // the panel holds no reference to it.
            if (i != 1 || second) *refs[i] = b.ref();
        }
        // Waking comes after the references are set, so the panel has its buttons from the start.
        scene.wakeAll();
        frames();
        return p;
    }

    /// The service lines written from now on.
    std::vector<std::string> linesAfter(std::size_t mark) {
        const auto all = serviceLog();
        // A mark beyond the end is cut back to the size and gives an empty list instead of an
        // invalid range.
        return {all.begin() + static_cast<long>(std::min(mark, all.size())), all.end()};
    }
    std::size_t mark() { return serviceLog().size(); }

    // Wednesday at 10:00 UTC. It is declared before boards, so it already has its value when the
    // store is built with a clock that reads it.
    std::int64_t now = kWednesday + 10 * 3600 * 1000;
    OfflineLeaderboards boards;
};

// The lines for one listed score. Display and raw values are expected to be the same text, and the
// block ends with a separator.
std::vector<std::string> entry(int rank, std::int64_t score, const std::string& id, const std::string& name,
                               const std::string& tag, std::int64_t at) {
    return {"score.DisplayRank: " + std::to_string(rank),
            "score.DisplayScore: " + std::to_string(score),
            "score.Rank: " + std::to_string(rank),
            "score.RawScore: " + std::to_string(score),
            "score.ScoreHolder: " + id,
            "score.ScoreHolderDisplayName: " + name,
            "score.ScoreHolderIconImageUri: ",
            "score.ScoreHolderHiResImageUri: ",
            "score.ScoreTag: " + tag,
            "score.TimestampMillis: " + std::to_string(at),
            kSep};
}

// The lines for one variant. It opens with stars and has no closing separator, so the caller adds
// kSep after the last one. It fits only variants in which the player has a score, as HasPlayerInfo
// is fixed to True.
std::vector<std::string> variant(const std::string& collection, const std::string& span, long num, long rank,
                                 std::int64_t score, const std::string& tag) {
    return {kStars,
            "variant.Collection: " + collection,
            "variant.DisplayPlayerRank: " + std::to_string(rank),
            "variant.DisplayPlayerScore: " + std::to_string(score),
            "variant.NumScores: " + std::to_string(num),
            "variant.PlayerRank: " + std::to_string(rank),
            "variant.PlayerScoreTag: " + tag,
            "variant.RawPlayerScore: " + std::to_string(score),
            "variant.TimeSpan: " + span,
            "variant.HasPlayerInfo: True"};
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(LeaderboardPanel, AnEmptyPageListsNoEntries) {
    PanelScene s;
    s.signInAs("me", "Me");
    s.addPanel();
    const auto m = s.mark();
    s.click("m_loadScores");
    s.frames();
    // The heading and the count are written even when there is nothing to list.
    EXPECT_THAT(s.linesAfter(m), ElementsAre("scores.Leaderboard.DisplayName: Panel board", "Loaded scores Count: 0"));
    EXPECT_THAT(s.requests("loadTopScores"), ElementsAre(ElementsAre("CgkPanel", "AllTime", "Public", "20", "false")));
}

TEST(LeaderboardPanel, TopScoresAreListedBestFirstWithRanks) {
    PanelScene s;
    s.signInAs("rival", "Rex");
    const std::int64_t rivalAt = s.now;
    // Goes straight to the store, which credits whoever is signed in at that moment, so the
    // rival's score has to come before signInAs("me"). It is stamped with now, saved as rivalAt.
    s.boards.submitScore("CgkPanel", 50, "gold");
    s.signInAs("me", "Me");
    s.addPanel();
    // A second later, so the two entries have different timestamps and a mix-up would show.
    s.now += 1000;
    // This button submits 30, which ranks below the rival's 50. The mark is taken afterwards, so
    // only the lines of the load are compared.
    s.click("m_sbmitNoCB");
    const auto m = s.mark();
    s.click("m_loadScores");
    s.frames();
    EXPECT_THAT(s.linesAfter(m),
                ElementsAreArray(join({{"scores.Leaderboard.DisplayName: Panel board", "Loaded scores Count: 2"},
                                       entry(1, 50, "rival", "Rex", "gold", rivalAt),
                                       entry(2, 30, "me", "Me", "", s.now)})));
}

TEST(LeaderboardPanel, AFailedLoadWritesOneLine) {
    PanelScene s;  // nobody signed in
    s.addPanel();
    s.click("m_loadScores");
    s.frames();
    EXPECT_THAT(s.serviceLog(), ElementsAre("Failed to Load Top Scores 4: The player is not signed in."));
}

// Each span holds four strings: formatted score, new best, raw score and tag. The tests pass the
// spans in the order daily, weekly, all time.
std::vector<std::string> submission(const std::string& player, std::vector<std::array<std::string, 4>> spans) {
    std::vector<std::string> out{"SubmitScoreImmediate completed", "scoreSubmissionData.PlayerId: " + player};
    for (const auto& s : spans) {
        out.push_back("scoreSubmissionData.FormattedScore: " + s[0]);
        out.push_back("scoreSubmissionData.NewBest: " + s[1]);
        out.push_back("scoreSubmissionData.RawScore: " + s[2]);
        out.push_back("scoreSubmissionData.ScoreTag: " + s[3]);
    }
    return out;
}

TEST(LeaderboardPanel, AFirstSubmissionIsANewBestInEverySpan) {
    PanelScene s;
    s.signInAs("me", "Me");
    s.addPanel();
    const auto m = s.mark();
    s.click("m_sbmit");
    s.frames();
    // m_sbmit submits 29 with the tag "Tag"; with no earlier score, it is the best in all three
    // spans.
    const std::array<std::string, 4> best{"29", "True", "29", "Tag"};
    EXPECT_THAT(s.linesAfter(m), ElementsAreArray(submission("me", {best, best, best})));
    EXPECT_THAT(s.requests("submitScore"), ElementsAre(ElementsAre("CgkPanel", "29", "Tag")));
}

TEST(LeaderboardPanel, ASubmissionBelowTheBestReportsTheBestOfEachSpan) {
    PanelScene s;
    s.signInAs("me", "Me");
    s.addPanel();
    // 30 yesterday (Tuesday, the same week), then 29 today.
    s.now -= kDay;
    s.click("m_sbmitNoCB");
    // The clock is put back before the second submission, so the two scores fall on different
    // days.
    s.now += kDay;
    const auto m = s.mark();
    s.click("m_sbmit");
    s.frames();
    // Yesterday's 30 does not count for today, so 29 is a new daily best. The week and all time
    // still hold 30, and those spans report that score and its tag rather than the ones just
    // submitted.
    EXPECT_THAT(s.linesAfter(m),
                ElementsAreArray(submission(
                    "me", {{"29", "True", "29", "Tag"}, {"30", "False", "30", ""}, {"30", "False", "30", ""}})));
}

TEST(LeaderboardPanel, LastWeeksBestCountsOnlyForAllTime) {
    PanelScene s;
    s.signInAs("me", "Me");
    s.addPanel();
    // Four days before Wednesday the 7th is Saturday the 3rd, one day before the week began.
    s.now -= 4 * kDay;  // Saturday of the week before
    s.click("m_sbmitNoCB");
    s.now += 4 * kDay;
    const auto m = s.mark();
    s.click("m_sbmit");
    s.frames();
    // The 30 lies outside both the day and the week, so 29 is a new best in each. Only the
    // all-time span still reports 30.
    EXPECT_THAT(s.linesAfter(m),
                ElementsAreArray(submission(
                    "me", {{"29", "True", "29", "Tag"}, {"29", "True", "29", "Tag"}, {"30", "False", "30", ""}})));
}

TEST(LeaderboardPanel, AFailedSubmissionWritesOneLine) {
    PanelScene s({{"CgkPanel", "Panel board"}},
                 R"({"leaderboard": {"offline": {"fail": {"submit": "7: no network"}}}})");
    s.signInAs("me", "Me");
    s.addPanel();
    const auto m = s.mark();
    s.click("m_sbmit");
    s.frames();
    // The configured failure text is appended unchanged, and no submission data follows it.
    EXPECT_THAT(s.linesAfter(m), ElementsAre("Failed to Submit Score Immediate 7: no network"));
}

TEST(LeaderboardPanel, OneLeaderboardListsItsVariants) {
    PanelScene s;
    s.signInAs("rival", "Rex");
    s.boards.submitScore("CgkPanel", 50, "");
    s.signInAs("me", "Me");
    s.addPanel();
    s.click("m_sbmitNoCB");
    const auto m = s.mark();
    s.click("m_loadOneLeaberboard");
    s.frames();
    // The public variants count both players and put 30 second, behind 50. The social ones count
    // only the signed-in player, who is therefore first of one. All scores were made on the same
    // day, so the three spans agree.
    EXPECT_THAT(s.linesAfter(m),
                ElementsAreArray(join({{kSep, "leaderboard.LeaderboardId: CgkPanel", "leaderboard.Variants.Count: 6"},
                                       variant("Public", "Daily", 2, 2, 30, ""),
                                       variant("Public", "Weekly", 2, 2, 30, ""),
                                       variant("Public", "AllTime", 2, 2, 30, ""),
                                       variant("Social", "Daily", 1, 1, 30, ""),
                                       variant("Social", "Weekly", 1, 1, 30, ""),
                                       variant("Social", "AllTime", 1, 1, 30, ""),
                                       {kSep}})));
    EXPECT_THAT(s.requests("loadLeaderboard"), ElementsAre(ElementsAre("CgkPanel", "true")));
}

TEST(LeaderboardPanel, ALeaderboardWithoutVariantsListsItsIdAlone) {
    PanelScene s;
    s.signInAs("me", "Me");
    s.addPanel();
    const auto m = s.mark();
    s.click("m_loadOneLeaberboard");
    s.frames();
    // Variants appear only once a board has a score. Here there is none, so the count is 0 and the
    // two separators enclose just the id and the count.
    EXPECT_THAT(s.linesAfter(m),
                ElementsAre(kSep, "leaderboard.LeaderboardId: CgkPanel", "leaderboard.Variants.Count: 0", kSep));
}

TEST(LeaderboardPanel, AnUnknownLeaderboardFailsToLoad) {
    // The panel still asks for CgkPanel, which this list leaves out.
    PanelScene s(std::vector<OfflineBoard>{{"CgkOther", "Other board"}});
    s.signInAs("me", "Me");
    s.addPanel();
    const auto m = s.mark();
    s.click("m_loadOneLeaberboard");
    s.frames();
    EXPECT_THAT(s.linesAfter(m), ElementsAre("Load Leaderboard Failed: 13: No leaderboard has this id."));
}

TEST(LeaderboardPanel, AllLeaderboardsAreListedInOrder) {
    PanelScene s;
    s.signInAs("me", "Me");
    s.addPanel();
    // Only the second board gets a score, so the listing covers a board without variants and one
    // with six.
    s.boards.submitScore("CgkOther", 7, "t");
    const auto m = s.mark();
    s.click("m_loadLeaberboards");
    s.frames();
    // A separator goes before each board and one more after the last, so two boards give three.
    // The boards keep the order in which PanelScene listed them.
    EXPECT_THAT(s.linesAfter(m),
                ElementsAreArray(join({{"Load Leaderboards Metadata Succeeded, count: 2", kSep,
                                        "leaderboard.LeaderboardId: CgkPanel", "leaderboard.Variants.Count: 0", kSep,
                                        "leaderboard.LeaderboardId: CgkOther", "leaderboard.Variants.Count: 6"},
                                       variant("Public", "Daily", 1, 1, 7, "t"),
                                       variant("Public", "Weekly", 1, 1, 7, "t"),
                                       variant("Public", "AllTime", 1, 1, 7, "t"),
                                       variant("Social", "Daily", 1, 1, 7, "t"),
                                       variant("Social", "Weekly", 1, 1, 7, "t"),
                                       variant("Social", "AllTime", 1, 1, 7, "t"),
                                       {kSep}})));
    EXPECT_THAT(s.requests("loadAllLeaderboards"), ElementsAre(ElementsAre("false")));
}

TEST(LeaderboardPanel, AGameWithoutLeaderboardsListsTheClosingSeparatorOnly) {
    PanelScene s(std::vector<OfflineBoard>{});
    s.signInAs("me", "Me");
    s.addPanel();
    const auto m = s.mark();
    s.click("m_loadLeaberboards");
    s.frames();
    // With no boards there is no separator before a board, and only the one after the list
    // remains.
    EXPECT_THAT(s.linesAfter(m), ElementsAre("Load Leaderboards Metadata Succeeded, count: 0", kSep));
}

TEST(LeaderboardPanel, TwoClicksOpenTwoScreensThatCloseOneByOne) {
    PanelScene s;
    s.signInAs("me", "Me");
    s.addPanel();
    // Both clicks land before the first screen is up.
    for (const char* name : {"m_nativeUI", "m_nativeUI2"}) {
        const Vec2 at = s.scene.canvasPosition(*s.scene.findByName(name));
        // The events wait in the queue until the frames below, so nothing runs between the two
        // clicks.
        s.scene.queueInput({InputEvent::Kind::PointerDown, at, {}});
        s.scene.queueInput({InputEvent::Kind::PointerUp, at, {}});
    }
    s.frames(2);
    EXPECT_EQ(s.requests("showAllLeaderboards").size(), 2u);
    EXPECT_EQ(s.boards.screensOpen(), 2u);
    // The screen takes the pointer: the panel's buttons under it are out of reach.
    const Vec2 under = s.scene.canvasPosition(*s.scene.findByName("m_loadScores"));
    // The click is aimed at a position, not at the button object, so whatever lies on top there
    // receives it.
    s.scene.queueInput({InputEvent::Kind::PointerDown, under, {}});
    s.scene.queueInput({InputEvent::Kind::PointerUp, under, {}});
    s.frames(2);
    EXPECT_TRUE(s.requests("loadTopScores").empty());
    // Both screens have a close button with this name, and each click closes just one of them.
    s.click("LeaderboardClose");
    EXPECT_EQ(s.boards.screensOpen(), 1u);
    s.click("LeaderboardClose");
    // Gives the scene a frame to drop the last screen's object before the search by name.
    s.frames();
    EXPECT_EQ(s.boards.screensOpen(), 0u);
    EXPECT_FALSE(s.scene.findByName("LeaderboardScreen"));
}

TEST(LeaderboardPanel, AScreenThatCannotOpenWritesAGeneralLine) {
    PanelScene s({{"CgkPanel", "Panel board"}},
                 R"({"leaderboard": {"offline": {"fail": {"screen": "8: no screen"}}}})");
    s.signInAs("me", "Me");
    s.addPanel();
    s.click("m_nativeUI");
    s.frames();
    // This failure goes to the general log, unlike the failed loads and submissions, which go to
    // the service log.
    EXPECT_THAT(s.generalLog(), ElementsAre("Failed to Get leaderboards Intent 8: no screen"));
    EXPECT_EQ(s.boards.screensOpen(), 0u);
}

TEST(LeaderboardPanel, WithoutTheSecondScreenButtonItOpensNothing) {
    PanelScene s;
    s.signInAs("me", "Me");
    s.addPanel(false);
    // The object is there to be clicked, but the panel was given no reference to it and so does
    // not react.
    s.click("m_nativeUI2");
    s.frames();
    EXPECT_TRUE(s.requests("showAllLeaderboards").empty());
}

}  // namespace
}  // namespace salvo
