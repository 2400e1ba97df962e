#pragma once
// The frame profile of a run: how long each phase of every frame took, kept in fixed storage so
// that measuring a frame costs no allocation and a run of any length costs the same memory.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/scene.h"

namespace salvo {

/// Median, 99th percentile and maximum of a series of durations, in microseconds.
struct DurationFigures {
    double medianUs = 0;
    double p99Us = 0;
    double maxUs = 0;
};

/// A streaming histogram of durations: 32 buckets per power of two from 1/16 µs to about a
/// minute, so a quantile is within 1.6% of the true one; the maximum is exact.
class DurationHistogram {
public:
    void add(double us);
    long count() const { return count_; }
    double maxUs() const { return max_; }
    /// The nearest-rank quantile `q` in [0, 1]; 0 when empty.
    double quantile(double q) const;
    DurationFigures figures() const { return {quantile(0.5), quantile(0.99), max_}; }

    static constexpr int kPerOctave = 32;
    static constexpr int kLowestExponent = -4;  ///< 2^-4 µs; anything shorter counts as 0
    static constexpr int kOctaves = 30;
    /// Index of the bucket that holds `us` (0 holds everything below the lowest bound).
    static int bucketOf(double us);

private:
    static constexpr int kBuckets = 2 + kPerOctave * kOctaves;  // under- and overflow
    std::array<std::uint32_t, kBuckets> buckets_{};
    long count_ = 0;
    double min_ = 0, max_ = 0;
};

inline constexpr int kPhaseCount = static_cast<int>(Phase::Count);

/// Every frame's phases and their sum.
class FrameProfile {
public:
    using Phases = std::array<double, kPhaseCount>;

    /// Adds one frame: the duration of each phase (Scene::lastPhases()), drawing included.
    void add(const Phases& us);
    long frames() const { return total_.count(); }
    DurationFigures phase(Phase p) const { return phases_[static_cast<int>(p)].figures(); }
    DurationFigures total() const { return total_.figures(); }

    /// Marks a finished drawing; the first one is kept as a steady-clock time, so a process that
    /// started this one can tell how long the start took.
    void noteDrawn();
    std::optional<std::int64_t> firstDrawnAtUs() const { return firstDrawnAtUs_; }

private:
    std::array<DurationHistogram, kPhaseCount> phases_;
    DurationHistogram total_;
    std::optional<std::int64_t> firstDrawnAtUs_;
};

/// Microseconds on the steady clock (CLOCK_MONOTONIC on Linux: the same for every process).
std::int64_t steadyNowUs();

/// The process's peak resident memory in kB (0 where the system does not tell).
long peakRssKb();

}  // namespace salvo
