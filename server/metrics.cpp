/*
 * Counts requests and replay checks in memory, renders them as Prometheus text, and separately
 * limits callers with token buckets. One mutex guards the Metrics maps: request and check write
 * them, text reads them. RateLimiter shares nothing with Metrics; its allow and charge work on the
 * same buckets, so a cost charged afterwards makes later calls of allow fail until the refill has
 * paid it off.
 */
#include "metrics.h"

#include <algorithm>
#include <cstdio>

namespace salvo::server {

// Buckets are cumulative, as Prometheus expects: 0.003 raises the nine bounds from 0.005 up, while
// 7 raises none and shows only in count and sum. Takes no lock itself: the caller holds mutex_.
void Metrics::Histogram::add(double v) {
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (v <= kBuckets[i]) ++counts[i];
    ++count;
    sum += v;
}

void Metrics::request(const std::string& route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{route, status}];
    latency_[route].add(seconds);
}

void Metrics::check(const std::string& outcome, double seconds) {
    std::lock_guard lock(mutex_);
    ++checks_[outcome];
    checkSeconds_.add(seconds);
}

namespace {
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}
}  // namespace

std::string Metrics::text(const std::string& gauges) const {
    // Held for the whole rendering, so that a histogram's buckets, sum and count describe the same
    // moment.
    std::lock_guard lock(mutex_);
    std::string out;
    auto histogram = [&](const std::string& name, const std::string& labels, const Histogram& h) {
        const std::string sep = labels.empty() ? "" : ",";
        for (std::size_t i = 0; i < kBuckets.size(); ++i)
            out += name + "_bucket{" + labels + sep + "le=\"" + number(kBuckets[i]) + "\"} " +
                   std::to_string(h.counts[i]) + "\n";
        out += name + "_bucket{" + labels + sep + "le=\"+Inf\"} " + std::to_string(h.count) + "\n";
        const std::string braces = labels.empty() ? "" : "{" + labels + "}";
        out += name + "_sum" + braces + " " + number(h.sum) + "\n";
        out += name + "_count" + braces + " " + std::to_string(h.count) + "\n";
    };
    out += "# HELP salvo_requests_total Requests answered, by route and status.\n# TYPE salvo_requests_total counter\n";
    for (const auto& [key, n] : requests_)
        out += "salvo_requests_total{route=\"" + key.first + "\",code=\"" + std::to_string(key.second) + "\"} " +
               std::to_string(n) + "\n";
    out += "# HELP salvo_request_seconds Time to answer a request.\n# TYPE salvo_request_seconds histogram\n";
    for (const auto& [route, h] : latency_) histogram("salvo_request_seconds", "route=\"" + route + "\"", h);
    out += "# HELP salvo_checks_total Replays checked, by outcome.\n# TYPE salvo_checks_total counter\n";
    for (const auto& [outcome, n] : checks_)
        out += "salvo_checks_total{outcome=\"" + outcome + "\"} " + std::to_string(n) + "\n";
    out += "# HELP salvo_check_seconds Time to play a replay.\n# TYPE salvo_check_seconds histogram\n";
    histogram("salvo_check_seconds", "", checkSeconds_);
    return out + gauges;
}

// With rate 2 and burst 10, a bucket left at 0 at second 100 holds 6 at second 103, and 5 after
// this call. A refusal takes nothing and keeps the fraction refilled so far.
bool RateLimiter::allow(const std::string& key, double now) {
    if (rate_ <= 0) return true;
    std::lock_guard lock(mutex_);
    // Full buckets hold nothing worth keeping: drop them now and then so the map stays small.
    if (now - lastSweep_ > 60) {
        std::erase_if(buckets_,
                      [&](const auto& kv) { return kv.second.tokens + (now - kv.second.at) * rate_ >= burst_; });
        lastSweep_ = now;
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    b.tokens = std::min(burst_, b.tokens + (now - b.at) * rate_);
    b.at = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

void RateLimiter::charge(const std::string& key, double tokens, double now) {
    if (rate_ <= 0) return;
    std::lock_guard lock(mutex_);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    // The refill is capped before the cost comes off. With rate 1 and burst 10, charging 30 to a
    // bucket of 4 stops at -10, so allow succeeds again after 11 seconds.
    b.tokens = std::max(-burst_, std::min(burst_, b.tokens + (now - b.at) * rate_) - tokens);
    b.at = now;
}

}  // namespace salvo::server
