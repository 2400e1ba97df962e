#pragma once
// Request counters and latency histograms, written in Prometheus' text format.
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace salvo::server {

class Metrics {
public:
    /// One answered request of `route` (its pattern, so labels stay few) with its status.
    void request(const std::string& route, int status, double seconds);
    void check(const std::string& outcome, double seconds);
    /// The text of every metric; `gauges` are appended as they are (name value lines).
    std::string text(const std::string& gauges) const;

private:
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1,    5};
    struct Histogram {
        std::array<long, kBuckets.size()> counts{};
        long count = 0;
        double sum = 0;
        void add(double v);
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, long> requests_;
    std::map<std::string, Histogram> latency_;
    std::map<std::string, long> checks_;
    Histogram checkSeconds_;
};

/// Token buckets by key (an address, a player): `rate` tokens a second up to `burst`.
class RateLimiter {
public:
    RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}
    /// Takes a token; false when the key has none left.
    bool allow(const std::string& key, double nowSeconds);
    /// Takes `tokens` whether the key has them or not (down to -burst): a cost paid after the fact.
    void charge(const std::string& key, double tokens, double nowSeconds);

private:
    struct Bucket {
        double tokens, at;
    };
    double rate_, burst_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
    double lastSweep_ = 0;
};

}  // namespace salvo::server
