/*
 * Maps spans to their names and to the UTC periods that contain a given moment. Storage files
 * scores under periodStart(), so changing its result would orphan the current day's and week's
 * rows.
 */
#include "score_types.h"

namespace salvo::server {

namespace {
constexpr Millis kDay = 24LL * 60 * 60 * 1000;
// Rounds down, not towards zero: -1 ms falls in day -1.
Millis floorDiv(Millis a, Millis b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
}  // namespace

const char* spanName(Span span) {
    switch (span) {
        case Span::Daily: return "Daily";
        case Span::Weekly: return "Weekly";
        case Span::AllTime: break;
    }
    return "AllTime";
}

std::optional<Span> spanFromName(std::string_view name) {
    for (Span s : kSpans)
        if (name == spanName(s)) return s;
    return std::nullopt;
}

Millis periodStart(Span span, Millis now) {
    // For the week, day 9 is 6 days past Sunday, day 3, so its week starts on day 3.
    const Millis day = floorDiv(now, kDay);
    switch (span) {
        case Span::Daily: return day * kDay;
        // 1970-01-04, day 3, was a Sunday.
        case Span::Weekly: return (day - ((day - 3) % 7 + 7) % 7) * kDay;
        case Span::AllTime: break;
    }
    return 0;
}

std::optional<Millis> periodEnd(Span span, Millis now) {
    switch (span) {
        case Span::Daily: return periodStart(span, now) + kDay;
        case Span::Weekly: return periodStart(span, now) + 7 * kDay;
        case Span::AllTime: break;
    }
    return std::nullopt;
}

}  // namespace salvo::server
