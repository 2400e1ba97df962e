/*
 * Feeds known phase times to a FrameProfile and checks the names, order and values of the JSON
 * made from it, then checks the process's peak memory reading against a real allocation.
 */
#include "app/profile_dump.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/profile.h"

namespace salvo {
namespace {

TEST(ProfileJson, NamesEveryPhaseThenTheTotalsInOrder) {
    FrameProfile profile;
    FrameProfile::Phases frame{};
    frame[static_cast<int>(Phase::Physics)] = 210;
    frame[static_cast<int>(Phase::Commit)] = 15;
    // Four equal frames; the phases not set stay 0, so each total is 210 + 15 = 225.
    for (int i = 0; i < 4; ++i) profile.add(frame);

    const auto j = profileJson(profile, 3, 20480);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"frames", "input", "start", "physics", "frame", "removal", "commit",
                                              "draw", "total", "store_commits", "peak_rss_kb", "first_draw_at_us"}));
    EXPECT_EQ(j["frames"], 4);
    EXPECT_EQ(j["physics"]["max_us"], 210);
    EXPECT_EQ(j["total"]["max_us"], 225);
    // Compared as text, so zero times must print as 0.0.
    EXPECT_EQ(j["input"].dump(), R"({"median_us":0.0,"p99_us":0.0,"max_us":0.0})");
    EXPECT_EQ(j["store_commits"], 3);
    EXPECT_EQ(j["peak_rss_kb"], 20480);
    EXPECT_TRUE(j["first_draw_at_us"].is_null());
}

TEST(ProfileJson, APeakRisesWithTheMemoryTheProcessTouches) {
    // More than the peak so far, so the peak must rise whatever ran before in this process.
    const long before = peakRssKb();
    ASSERT_GT(before, 0);
    const std::size_t kb = static_cast<std::size_t>(before) + 32 * 1024;
    // Filling with ones writes to every page, which makes the memory resident; merely reserving it
    // might not raise the peak.
    std::vector<char> block(kb * 1024, 1);
    const long after = peakRssKb();
    EXPECT_GE(after, static_cast<long>(kb)) << "before " << before << " kB";
    EXPECT_EQ(block[block.size() / 2], 1);
}

}  // namespace
}  // namespace salvo
