/*
 * Counts durations in logarithmic buckets and reads quantiles back from the counts, held within
 * the exact smallest and largest value seen. A frame's phases go into a histogram each and their
 * sum into another, so the total's quantiles come from whole frames, not from added phase
 * quantiles.
 */
#include "platform/profile.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace salvo {

// For 3 µs frexp gives 0.75 and exponent 2: octave 2 - 1 + 4 = 5, sub 0.5 * 32 = 16, bucket 1 + 5
// * 32 + 16 = 177.
int DurationHistogram::bucketOf(double us) {
    if (!(us >= std::ldexp(1.0, kLowestExponent))) return 0;  // NaN too
    int exponent = 0;
    const double mantissa = std::frexp(us, &exponent);  // us = mantissa * 2^exponent, mantissa in [0.5, 1)
    const int octave = exponent - 1 - kLowestExponent;
    if (octave >= kOctaves) return kBuckets - 1;
    const int sub = std::min(kPerOctave - 1, static_cast<int>((2 * mantissa - 1) * kPerOctave));
    return 1 + octave * kPerOctave + sub;
}

void DurationHistogram::add(double us) {
    // Negative durations and NaN count as 0, which keeps min_ and max_ comparable.
    if (!(us >= 0)) us = 0;
    ++buckets_[static_cast<std::size_t>(bucketOf(us))];
    if (count_ == 0 || us < min_) min_ = us;
    if (count_ == 0 || us > max_) max_ = us;
    ++count_;
}

double DurationHistogram::quantile(double q) const {
    if (count_ == 0) return 0;
    // Ranks count from 1: of 10 samples, q = 0.99 takes ceil(9.9) = 10, and q = 0 is raised to 1.
    const long rank = std::clamp(static_cast<long>(std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(count_))),
                                 1L, count_);
    long seen = 0;
    int bucket = 0;
    for (; bucket < kBuckets; ++bucket) {
        seen += buckets_[static_cast<std::size_t>(bucket)];
        if (seen >= rank) break;
    }
    double value = 0;
    if (bucket == kBuckets - 1) {
        value = max_;
    } else if (bucket > 0) {
        // The middle of the bucket; the true value lies within half a bucket of it.
        const int octave = (bucket - 1) / kPerOctave, sub = (bucket - 1) % kPerOctave;
        const double base = std::ldexp(1.0, octave + kLowestExponent);
        value = base * (1 + (sub + 0.5) / kPerOctave);
    }
    // A bucket's middle can lie outside what was seen: a lone 3 µs sample reads as 3.03125 and is
    // brought back to 3.
    return std::clamp(value, min_, max_);
}

void FrameProfile::add(const Phases& us) {
    double sum = 0;
    for (int i = 0; i < kPhaseCount; ++i) {
        phases_[static_cast<std::size_t>(i)].add(us[static_cast<std::size_t>(i)]);
        sum += us[static_cast<std::size_t>(i)];
    }
    total_.add(sum);
}

void FrameProfile::noteDrawn() {
    if (!firstDrawnAtUs_) firstDrawnAtUs_ = steadyNowUs();
}

std::int64_t steadyNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long peakRssKb() {
#ifdef __linux__
    // The memory's own high-water mark: getrusage's also counts the image the process was exec'd
    // from (with posix_spawn, the whole parent's).
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = -1;
        while (kb < 0 && std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
        std::fclose(f);
        // Without a VmHWM line kb stays -1 and getrusage answers instead.
        if (kb >= 0) return kb;
    }
#endif
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
#ifdef __APPLE__
    return usage.ru_maxrss / 1024;  // bytes there
#else
    return usage.ru_maxrss;  // kB
#endif
}

}  // namespace salvo
