/*
 * Checks a leaderboard service that keeps its scores in a file, and the two helpers for span
 * starts and digit grouping. Each service test gets a folder of its own; as() chooses the player,
 * submitScore() records for whoever is current, and load() requests a page and delivers the
 * scene's waiting answers before returning it. The service reads the player and the clock through
 * callbacks into the fixture, so a test can change either while a board is open.
 */
#include "platform/offline/offline_leaderboards.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::int64_t kWednesday = 1767744000000;  // 2026-01-07 00:00 UTC
constexpr std::int64_t kDay = 86400000;

// A leaderboard file in a fresh folder, and the scene and player the service works for.
class OfflineLeaderboardsTest : public ::testing::Test {
protected:
    // The folder is named after the running test, so tests do not share a file. It is emptied
    // first in case an interrupted run left something behind.
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("salvo-lb-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "store.sqlite.leaderboards.sqlite").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Both lambdas capture the fixture rather than copies of its values, so later changes to
    // `player` and `now` reach a service that is already open. The service must not outlive the
    // fixture.
    std::unique_ptr<OfflineLeaderboards> open() {
        return std::make_unique<OfflineLeaderboards>(
            scene, path, std::vector<OfflineBoard>{{"board", "Best level"}}, [this] { return player; },
            [this] { return now; });
    }
    void as(const std::string& id, const std::string& name) {
        // Starts from a blank player so that nothing of the previous one carries over.
        player = Player{};
        player->id = id;
        player->displayName = name;
    }
    ScorePage load(OfflineLeaderboards& b, const std::string& span = "AllTime",
                   const std::string& collection = "Public", int max = 20) {
        ScorePage page;
        b.loadTopScores("board", span, collection, max, false, [&](const ScorePage& p) { page = p; });
        // The callback writes to the local `page`, so the answer has to be delivered before this
        // function returns.
        scene.answers().deliver();
        return page;
    }
    // Gives each entry as "rank holder score", for example "1 bo 75", so that one comparison
    // covers order, ranks and scores.
    static std::vector<std::string> holders(const ScorePage& p) {
        std::vector<std::string> out;
        for (const auto& e : p.entries)
            out.push_back(std::to_string(e.rank) + " " + e.scoreHolder + " " + std::to_string(e.rawScore));
        return out;
    }

    std::filesystem::path dir;
    std::string path;
    Scene scene{std::make_unique<Store>(), makeBox2dWorld()};
    // Empty while nobody is signed in.
    std::optional<Player> player;
    // Noon, so the few seconds that tests add do not cross into another day.
    std::int64_t now = kWednesday + 12 * 3600 * 1000;
};

TEST_F(OfflineLeaderboardsTest, ScoresAndRanksLastAcrossAReopen) {
    {
        // The service is destroyed at the end of this block, so the one opened below can know the
        // scores only from the file.
        auto b = open();
        as("ada", "Ada");
        b->submitScore("board", 40, "");
        now += 1000;
        as("bo", "Bo");
        b->submitScore("board", 75, "");
        now += 1000;
        as("cy", "Cy");
        b->submitScore("board", 40, "");  // ties with Ada, but later
        as("ada", "Ada L.");
        b->submitScore("board", 12, "");  // below her best: her best stays
    }
    auto b = open();
    as("cy", "Cy");
    const ScorePage page = load(*b);
    ASSERT_TRUE(page.succeeded);
    EXPECT_EQ(page.leaderboardDisplayName, "Best level");
    EXPECT_THAT(holders(page), ElementsAre("1 bo 75", "2 ada 40", "3 cy 40"));
    EXPECT_EQ(page.entries[1].scoreHolderDisplayName, "Ada L.") << "a holder shows under the latest name";
    // The time of the 40 that counts, not of the later 12, although that later score did update
    // the name.
    EXPECT_EQ(page.entries[1].timestampMillis, kWednesday + 12 * 3600 * 1000);
}

TEST_F(OfflineLeaderboardsTest, ASpansBestIsTheHighestScoreWithinIt) {
    auto b = open();
    as("ada", "Ada");
    now -= 5 * kDay;  // Friday of the week before
    b->submitScore("board", 90, "");
    now += 4 * kDay;  // Tuesday
    b->submitScore("board", 60, "");
    now += kDay;  // Wednesday
    b->submitScore("board", 20, "");
    b->submitScore("board", 30, "");
    // The three spans have three different bests: 30 today, 60 since Sunday and 90 overall.
    // Keeping just a player's highest score would lose the first two.
    EXPECT_THAT(holders(load(*b, "Daily")), ElementsAre("1 ada 30"));
    EXPECT_THAT(holders(load(*b, "Weekly")), ElementsAre("1 ada 60"));
    EXPECT_THAT(holders(load(*b, "AllTime")), ElementsAre("1 ada 90"));
}

TEST_F(OfflineLeaderboardsTest, TheSocialPageHoldsThePlayerAlone) {
    auto b = open();
    as("bo", "Bo");
    b->submitScore("board", 75, "");
    as("ada", "Ada");
    b->submitScore("board", 40, "");
    // Ada is ranked 1 although Bo has more points, because ranks are counted among the entries of
    // the page's own collection.
    EXPECT_THAT(holders(load(*b, "AllTime", "Social")), ElementsAre("1 ada 40"));
}

TEST_F(OfflineLeaderboardsTest, APageHoldsAtMostTheEntriesAskedFor) {
    auto b = open();
    for (int i = 0; i < 30; ++i) {
        as("p" + std::to_string(i), "P");
        b->submitScore("board", i, "");
    }
    EXPECT_EQ(load(*b, "AllTime", "Public", 3).entries.size(), 3u);
    // A page is capped at 25 entries even when 100 are asked for and 30 exist.
    EXPECT_EQ(load(*b, "AllTime", "Public", 100).entries.size(), 25u);
    EXPECT_EQ(load(*b).entries.front().rawScore, 29);
}

TEST_F(OfflineLeaderboardsTest, NothingIsKeptForNobody) {
    auto b = open();
    // Submitting without a callback must also work when the score is refused.
    b->submitScore("board", 50, "");
    std::optional<SubmissionResult> r;
    b->submitScore("board", 50, "", [&](const SubmissionResult& s) { r = s; });
    scene.answers().deliver();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->succeeded);
    EXPECT_EQ(r->error.message, "4: The player is not signed in.");
    // Someone signs in before the page is read, to show that neither refused score was stored.
    as("ada", "Ada");
    EXPECT_TRUE(load(*b).entries.empty());
}

TEST_F(OfflineLeaderboardsTest, AnUnknownSpanFails) {
    auto b = open();
    as("ada", "Ada");
    // An unknown span must give an error, not fall back to one of the known spans.
    const ScorePage p = load(*b, "Monthly");
    EXPECT_FALSE(p.succeeded);
    EXPECT_THAT(p.error.message, HasSubstr("Unknown time span"));
}

TEST_F(OfflineLeaderboardsTest, AFileThatIsNotALeaderboardFileIsMovedAsideAndReplaced) {
    {
        // The inner block closes the stream, so the junk is on disk before the service opens the
        // file.
        std::ofstream junk(path, std::ios::binary);
        junk << std::string(4096, 'x');
    }
    auto b = open();
    const auto lines = scene.log().lines(LogChannel::General);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("was not a readable leaderboard file; moved it to " + path + ".corrupt-"));
    as("ada", "Ada");
    b->submitScore("board", 5, "");
    EXPECT_THAT(holders(load(*b)), ElementsAre("1 ada 5"));
    int aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        aside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    // The unreadable file is kept under a new name, exactly once, rather than deleted.
    EXPECT_EQ(aside, 1);
}

TEST_F(OfflineLeaderboardsTest, AFolderThatCannotHoldTheFileKeepsScoresInMemory) {
    // The "missing" folder is not created, so no file can be opened there. The service must log
    // this and go on working for as long as it lives.
    path = (dir / "missing" / "lb.sqlite").string();
    auto b = open();
    EXPECT_THAT(scene.log().lines(LogChannel::General), ElementsAre(HasSubstr("scores are kept in memory only")));
    as("ada", "Ada");
    b->submitScore("board", 5, "");
    EXPECT_THAT(holders(load(*b)), ElementsAre("1 ada 5"));
}

// Both times are milliseconds since 1970 in UTC; `start` is the first moment of the span that
// contains `now`.
struct SpanCase {
    const char* span;
    std::int64_t now, start;
};

class SpanStart : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpanStart, BeginsAtMidnightAndWeeksOnSunday) {
    EXPECT_EQ(spanStart(GetParam().span, GetParam().now), GetParam().start);
}

// The Sunday before kWednesday is three days back. That midnight already belongs to the new week,
// while one millisecond earlier falls in the week that began ten days back. Time 0 gives a
// negative start, so the division into days must round down and not towards zero.
INSTANTIATE_TEST_SUITE_P(Spans, SpanStart,
                         ::testing::Values(SpanCase{"Daily", kWednesday + 5, kWednesday},
                                           SpanCase{"Daily", kWednesday - 1, kWednesday - kDay},
                                           SpanCase{"Weekly", kWednesday + 5, kWednesday - 3 * kDay},
                                           SpanCase{"Weekly", kWednesday - 3 * kDay, kWednesday - 3 * kDay},
                                           SpanCase{"Weekly", kWednesday - 3 * kDay - 1, kWednesday - 10 * kDay},
                                           SpanCase{"Weekly", 0, -4 * kDay},  // 1970-01-01 was a Thursday
                                           SpanCase{"AllTime", kWednesday, std::numeric_limits<std::int64_t>::min()}));

// 999 and 1000 stand on either side of the first comma. The minus sign is not counted as a digit.
TEST(GroupDigits, SeparatesThousands) {
    EXPECT_EQ(groupDigits(0), "0");
    EXPECT_EQ(groupDigits(999), "999");
    EXPECT_EQ(groupDigits(1000), "1,000");
    EXPECT_EQ(groupDigits(-1234567), "-1,234,567");
}

}  // namespace
}  // namespace salvo
