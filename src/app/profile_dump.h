#pragma once
// The "profile" section of a dump: frame count, each phase's median, 99th percentile and maximum,
// the store's commits and the peak memory of the run.
#include <nlohmann/json.hpp>

namespace salvo {

class FrameProfile;

/// {"frames", "<phase>": {"median_us", "p99_us", "max_us"}, ..., "total", "store_commits",
/// "peak_rss_kb", "first_draw_at_us"}. The last is the steady-clock time (µs) at which the first
/// drawing finished, or null when nothing was drawn.
nlohmann::ordered_json profileJson(const FrameProfile& profile, long storeCommits, long peakRssKb);

}  // namespace salvo
