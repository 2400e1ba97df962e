// What the server's checker makes of a replay's scene and recorded settings: only a game a player
// could have played ranks, and the account its sign-in names is the one it belongs to.
#include <gtest/gtest.h>

#include "game_checker.h"

namespace salvo::testing {
namespace {

TEST(GameChecker, OnlyTheBoardsOwnGameRanksAndItsSignInNamesItsAccount) {
    struct Case {
        const char* name;
        std::string scene, settings;
        bool ranks;
        std::string account;
    } cases[] = {
        {"no settings", "main", "", true, ""},
        {"an online run", "main",
         R"({"online":{"server":"http://127.0.0.1:1","retry_s":1},"signin":{"offline":{"player_id":"p1",)"
         R"("display_name":"Ada","signed_in_at_start":true}},"leaderboard":{"offline":{"now_ms":5}}})",
         true, "p1"},
        {"the lab", "lab", "", false, ""},
        {"a video that always pays", "main", R"({"video":{"placements":{"rewardedVideo":{"outcome":"Finished"}}}})",
         false, ""},
        {"another board", "main", R"({"leaderboard":{"game":"other"}})", false, ""},
        {"a sign-in of its own making", "main", R"({"signin":{"offline":{"title":"Champion"}}})", false, ""},
        {"settings that are no object", "main", "[1]", false, ""},
        {"settings that are no JSON", "main", "{", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server::CheckVerdict v;
        server::judgeRankable(c.scene, c.settings, v);
        EXPECT_EQ(v.notRankable.empty(), c.ranks) << v.notRankable;
        EXPECT_EQ(v.account, c.account);
    }
}

}  // namespace
}  // namespace salvo::testing
