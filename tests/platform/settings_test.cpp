/*
 * Checks that JSON text merged into a settings object can be read back by dotted path, and that a
 * later merge lies over an earlier one. Tests usually start from defaults() and apply a second
 * text or file, then look at what changed and at what had to stay. Input that cannot be used must
 * return false, fill the error string and leave the earlier values alone.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace salvo {
namespace {

constexpr const char* kDefaults = R"({
  "leaderboards": {"best": "CgkI-best", "level": "CgkI-level"},
  "video": {"gameId": "1234", "placements": {"video": {"ready": true, "result": "finished"}, "rewardedVideo": {"ready": false}}},
  "banner": {"position": "bottom", "unitId": "ca-app-pub-1"},
  "levels": [10, 20, 30],
  "volume": 0.5
})";

// EXPECT is used because ASSERT would need a void function; a failed merge is reported and the
// object is returned all the same.
Settings defaults() {
    Settings s;
    std::string error;
    EXPECT_TRUE(s.merge(kDefaults, error)) << error;
    return s;
}

TEST(Settings, ReadsValuesByDottedPath) {
    const Settings s = defaults();
    EXPECT_EQ(s.getString("leaderboards.best"), "CgkI-best");
    EXPECT_TRUE(s.getBool("video.placements.video.ready"));
    // The fallback is the opposite of the stored false, so a path that was not found would show.
    EXPECT_FALSE(s.getBool("video.placements.rewardedVideo.ready", true));
    EXPECT_DOUBLE_EQ(s.getNumber("volume"), 0.5);
    EXPECT_DOUBLE_EQ(s.getNumber("levels.2"), 30);
    EXPECT_TRUE(s.has("video.placements"));
}

// Each path goes through all three getters, so none may name a string, a number or a boolean: one
// getter would then return the real value.
struct Miss {
    const char* path;
};
class SettingsMiss : public testing::TestWithParam<Miss> {};

// Absent paths and values of another type give the fallback, never a converted value.
TEST_P(SettingsMiss, GivesTheFallback) {
    const Settings s = defaults();
    const char* path = GetParam().path;
    EXPECT_EQ(s.getString(path, "fallback"), "fallback");
    EXPECT_DOUBLE_EQ(s.getNumber(path, -7), -7);
    EXPECT_TRUE(s.getBool(path, true));
}
// Covers a missing key, a step below a string, an index one past the end (levels has 0 to 2), an
// index that is no number, an empty step, and an object asked for as a value.
INSTANTIATE_TEST_SUITE_P(Paths, SettingsMiss,
                         testing::Values(Miss{"nothing"}, Miss{"leaderboards.none"}, Miss{"leaderboards.best.deeper"},
                                         Miss{"levels.3"}, Miss{"levels.x"}, Miss{"levels."}, Miss{"video..gameId"},
                                         Miss{"video.placements"}, Miss{"banner.position.0"}));

TEST(Settings, MergeReplacesLeavesAndKeepsSiblings) {
    Settings s = defaults();
    std::string error;
    ASSERT_TRUE(
        s.merge(R"({"video": {"placements": {"video": {"ready": false}}}, "levels": [1], "extra": "x"})", error))
        << error;
    EXPECT_FALSE(s.getBool("video.placements.video.ready", true));
    EXPECT_EQ(s.getString("video.placements.video.result"), "finished");  // sibling kept
    EXPECT_EQ(s.getString("video.gameId"), "1234");
    EXPECT_FALSE(s.has("levels.1"));  // arrays are replaced whole
    EXPECT_EQ(s.getString("extra"), "x");
}

TEST(Settings, KeysKeepTheOrderOfTheFile) {
    Settings s;
    std::string error;
    ASSERT_TRUE(s.merge(R"({"p": {"zeta": 1, "alpha": 2, "mid": 3}})", error));
    ASSERT_TRUE(s.merge(R"({"p": {"alpha": 5, "beta": 4}})", error));
    // alpha keeps its second place although its value changed from 2 to 5; beta is new and goes to
    // the end.
    EXPECT_EQ(s.keys("p"), (std::vector<std::string>{"zeta", "alpha", "mid", "beta"}));
    EXPECT_TRUE(s.keys("p.zeta").empty());
    EXPECT_EQ(s.keys(""), (std::vector<std::string>{"p"}));
}

class SettingsBadText : public testing::TestWithParam<const char*> {};

TEST_P(SettingsBadText, IsRefusedAndChangesNothing) {
    Settings s = defaults();
    std::string error;
    EXPECT_FALSE(s.merge(GetParam(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
    // A text may be well formed up to its error, as with the trailing comma after a new best, so a
    // partial merge would show here.
    EXPECT_EQ(s.getString("leaderboards.best"), "CgkI-best");
    EXPECT_EQ(s.keys(""), defaults().keys(""));
}
INSTANTIATE_TEST_SUITE_P(Texts, SettingsBadText,
                         testing::Values("", "{", R"({"leaderboards": {"best": "x"},})", "[1, 2]", "\"text\"", "42",
                                         R"({"a": 1} trailing)"));

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("salvo-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        auto path = dir_ / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is used.
        std::ofstream(path) << text;
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(SettingsFile, MergesAFileOverTheDefaults) {
    Settings s = defaults();
    std::string error;
    ASSERT_TRUE(s.mergeFile(write("ok.json", R"({"banner": {"position": "top"}})"), error)) << error;
    EXPECT_EQ(s.getString("banner.position"), "top");
    EXPECT_EQ(s.getString("banner.unitId"), "ca-app-pub-1");
}

TEST_F(SettingsFile, NamesTheFileWhenItCannotBeUsed) {
    Settings s = defaults();
    std::string error;
    const std::string missing = (dir_ / "missing.json").string();
    EXPECT_FALSE(s.mergeFile(missing, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;

    const std::string bad = write("bad.json", "{\"banner\": ");
    EXPECT_FALSE(s.mergeFile(bad, error));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
    EXPECT_EQ(s.getString("banner.position"), "bottom");
}

}  // namespace
}  // namespace salvo

// Found by fuzzing: a number beyond a double's range is refused like any bad file.
TEST(SettingsFuzzRegressions, HugeNumberIsAnErrorNotACrash) {
    salvo::Settings s;
    std::string error;
    EXPECT_FALSE(s.merge("[7e77788]", error));
    // The array above would be refused for its root alone; here the root is an object, so the
    // number, far over a double's limit of about 1.8e308, is the only reason.
    EXPECT_FALSE(s.merge(R"({"a": 1e999999})", error));
    EXPECT_FALSE(error.empty());
}
