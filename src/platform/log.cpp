#include "platform/log.h"

#include <string>

namespace salvo {

namespace {
// A soak must not grow without bound; older lines still reach the sink.
constexpr std::size_t kMaxKept = 100000;

// One entry is one line of the log file: a text that carries a line break (an address from a
// settings file, a service's message) cannot start a line that looks like another entry.
std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 && c != '\t')
            out += '?';
        else
            out += static_cast<char>(c);
    }
    return out;
}
}  // namespace

const char* channelName(LogChannel c) { return c == LogChannel::Service ? "service" : "general"; }

void Log::write(LogChannel channel, std::string_view text) {
    if (entries_.size() >= kMaxKept) entries_.erase(entries_.begin(), entries_.begin() + kMaxKept / 2);
    entries_.push_back({frame_, channel, std::string(text)});
    if (!sink_ && !echo_) return;
    const std::string line = oneLine(text);
    if (sink_) {
        std::fprintf(sink_, "%ld %s %s\n", frame_, channelName(channel), line.c_str());
        std::fflush(sink_);
    }
    if (echo_) std::fprintf(stderr, "[%s] %s\n", channelName(channel), line.c_str());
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
