#include "platform/log.h"

namespace salvo {

namespace {
// A soak must not grow without bound; older lines still reach the sink.
constexpr std::size_t kMaxKept = 100000;
}

const char* channelName(LogChannel c) { return c == LogChannel::Service ? "service" : "general"; }

void Log::write(LogChannel channel, std::string_view text) {
    if (entries_.size() >= kMaxKept) entries_.erase(entries_.begin(), entries_.begin() + kMaxKept / 2);
    entries_.push_back({frame_, channel, std::string(text)});
    if (sink_) {
        std::fprintf(sink_, "%ld %s %.*s\n", frame_, channelName(channel), static_cast<int>(text.size()),
                     text.data());
        std::fflush(sink_);
    }
    if (echo_) std::fprintf(stderr, "[%s] %.*s\n", channelName(channel), static_cast<int>(text.size()), text.data());
}

std::vector<std::string> Log::lines(LogChannel channel) const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.channel == channel) out.push_back(e.text);
    return out;
}

bool Log::contains(std::string_view needle) const {
    for (const auto& e : entries_)
        if (e.text.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace salvo
