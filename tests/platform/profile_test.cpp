/*
 * Feeds known durations into the histogram and the frame profile and compares the figures they
 * report with values worked out by hand. Medians and 99th percentiles are read from buckets, so
 * they are compared within a relative tolerance, while maxima must match exactly. One
 * parameterised test runs the quantile cases. The other tests pin the two ends of the bucket
 * range, the bucket spacing, the summing of phases into frame totals and the time kept for the
 * first drawing.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace salvo {
namespace {

// Half a bucket: the most a reported quantile may differ from the true one, relatively.
constexpr double kTolerance = 0.5 / DurationHistogram::kPerOctave;

struct QuantileCase {
    const char* name;
    std::vector<double> samples;
    double median, p99, max;
};

class HistogramQuantiles : public testing::TestWithParam<QuantileCase> {};

TEST_P(HistogramQuantiles, AreWithinHalfABucket) {
    const QuantileCase& c = GetParam();
    DurationHistogram h;
    for (double s : c.samples) h.add(s);
    const DurationFigures f = h.figures();
    // The tolerance is a fraction, so it is scaled by the expected figure; an expected 0 would
    // demand an exact match.
    EXPECT_NEAR(f.medianUs, c.median, c.median * kTolerance);
    EXPECT_NEAR(f.p99Us, c.p99, c.p99 * kTolerance);
    EXPECT_EQ(f.maxUs, c.max);
}

// Gives 1 to n in order, so the quantiles can be read off: with n = 1000 the median is 500 and the
// 99th percentile 990.
std::vector<double> ramp(int n) {
    std::vector<double> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

// Needs n of at least 1, since the last element is overwritten with the spike.
std::vector<double> withSpike(int n, double usual, double spike) {
    std::vector<double> v(static_cast<std::size_t>(n), usual);
    v.back() = spike;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Profile, HistogramQuantiles,
    testing::Values(QuantileCase{"one", {250}, 250, 250, 250}, QuantileCase{"ramp", ramp(1000), 500, 990, 1000},
                    // One slow frame in a thousand moves neither the median nor the 99th percentile.
                    QuantileCase{"spike", withSpike(1000, 120, 40000), 120, 120, 40000},
                    // Eleven slow frames in a thousand do move the 99th percentile.
                    QuantileCase{"tail",
                                 [] {
                                     // The spike at the end and the ten values written at the
                                     // front make 11 slow frames. That leaves 989 fast ones, so
                                     // the 990th value in order is already a slow one.
                                     auto v = withSpike(1000, 80, 900);
                                     for (int i = 0; i < 10; ++i) v[static_cast<std::size_t>(i)] = 900;
                                     return v;
                                 }(),
                                 80, 900, 900},
                    QuantileCase{"sub-microsecond", {0.3, 0.4, 0.5}, 0.4, 0.5, 0.5}),
    [](const testing::TestParamInfo<QuantileCase>& i) {
        // GoogleTest accepts letters, digits and underscores in test names, so "sub-microsecond"
        // becomes "sub_microsecond". The cast below is needed because isalnum is undefined for
        // negative char values.
        std::string n = i.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(DurationHistogram, TooShortNegativeAndNanCountAsZero) {
    DurationHistogram h;
    // All four samples are counted, none dropped. 0.01 falls in with zero for the median, yet
    // comes back unrounded as the maximum.
    for (double s : {0.0, 0.01, -5.0, std::nan("")}) h.add(s);
    EXPECT_EQ(h.count(), 4);
    EXPECT_EQ(h.figures().medianUs, 0);
    EXPECT_EQ(h.figures().maxUs, 0.01);
}

TEST(DurationHistogram, PastTheTopBucketEveryQuantileIsTheMaximum) {
    DurationHistogram h;
    for (double s : {1e9, 2e9, 3e9}) h.add(s);
    // Even the lowest quantile gives 3e9 and not 1e9: above the top bucket the samples can't be
    // told apart.
    EXPECT_EQ(h.quantile(0.0), 3e9);
    EXPECT_EQ(h.figures().medianUs, 3e9);
}

TEST(DurationHistogram, BucketsNeverOverlapAndGrowWithTheDuration) {
    int last = DurationHistogram::bucketOf(0);
    // Steps of one percent let neighbours share a bucket, hence GE below; what must not happen is
    // a longer duration landing in a lower bucket.
    for (double us = 0.05; us < 1e8; us *= 1.01) {
        const int b = DurationHistogram::bucketOf(us);
        EXPECT_GE(b, last) << us;
        last = b;
    }
    EXPECT_EQ(DurationHistogram::bucketOf(1.0), DurationHistogram::bucketOf(1.0 + 1.0 / 64));
    EXPECT_NE(DurationHistogram::bucketOf(1.0), DurationHistogram::bucketOf(1.0 + 1.0 / 32));
}

TEST(FrameProfile, TotalsAreSumsOfTheFramesPhases) {
    FrameProfile p;
    // The braces zero the phases, so those not set below count as 0 in the sums.
    FrameProfile::Phases fast{}, slow{};
    fast[static_cast<int>(Phase::Physics)] = 100;
    fast[static_cast<int>(Phase::Frame)] = 20;
    slow[static_cast<int>(Phase::Physics)] = 300;
    slow[static_cast<int>(Phase::Draw)] = 2000;
    for (int i = 0; i < 9; ++i) p.add(fast);
    p.add(slow);
    EXPECT_EQ(p.frames(), 10);
    // Phases are summed frame by frame before the quantile is taken: nine frames give 100 + 20 =
    // 120 and one gives 300 + 2000 = 2300. Draw alone has a median of 0, because nine of its ten
    // values are 0.
    EXPECT_NEAR(p.total().medianUs, 120, 120 * kTolerance);
    EXPECT_EQ(p.total().maxUs, 2300);
    EXPECT_EQ(p.phase(Phase::Physics).maxUs, 300);
    EXPECT_EQ(p.phase(Phase::Draw).medianUs, 0);
    EXPECT_EQ(p.phase(Phase::Commit).maxUs, 0);
}

TEST(FrameProfile, KeepsTheFirstDrawingsTime) {
    FrameProfile p;
    EXPECT_FALSE(p.firstDrawnAtUs());
    // Read before the first noteDrawn, so the stored time can't be smaller.
    const std::int64_t before = steadyNowUs();
    p.noteDrawn();
    const auto first = p.firstDrawnAtUs();
    ASSERT_TRUE(first);
    EXPECT_GE(*first, before);
    p.noteDrawn();
    EXPECT_EQ(p.firstDrawnAtUs(), first);
}

}  // namespace
}  // namespace salvo
