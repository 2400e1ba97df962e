/*
 * Turns the run's frame timings into a JSON object: each phase gets its three figures under its
 * own name, followed by the total and the numbers the caller hands in.
 */
#include "app/profile_dump.h"

#include <cmath>

#include "platform/profile.h"

namespace salvo {

namespace {

using Json = nlohmann::ordered_json;

// Tenths of a microsecond: finer than the histogram's buckets, coarse enough to read.
double rounded(double us) { return std::round(us * 10) / 10; }

Json figures(const DurationFigures& f) {
    return Json{{"median_us", rounded(f.medianUs)}, {"p99_us", rounded(f.p99Us)}, {"max_us", rounded(f.maxUs)}};
}

}  // namespace

nlohmann::ordered_json profileJson(const FrameProfile& profile, long storeCommits, long peakRssKb) {
    // ordered_json keeps insertion order, so phases appear in enum order between the frame count
    // and the total.
    Json j;
    j["frames"] = profile.frames();
    for (int i = 0; i < kPhaseCount; ++i) {
        const auto p = static_cast<Phase>(i);
        j[phaseName(p)] = figures(profile.phase(p));
    }
    j["total"] = figures(profile.total());
    j["store_commits"] = storeCommits;
    j["peak_rss_kb"] = peakRssKb;
    if (auto at = profile.firstDrawnAtUs())
        j["first_draw_at_us"] = *at;
    else
        j["first_draw_at_us"] = nullptr;
    return j;
}

}  // namespace salvo
