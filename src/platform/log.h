#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace salvo {

enum class LogChannel { General, Service };

struct LogEntry {
    long frame;
    LogChannel channel;
    std::string text;
};

/// Log lines of a run: the general log and the sign-in service's diagnostic log.
class Log {
public:
    void write(LogChannel channel, std::string_view text);
    void general(std::string_view text) { write(LogChannel::General, text); }
    void service(std::string_view text) { write(LogChannel::Service, text); }

    const std::vector<LogEntry>& entries() const { return entries_; }
    /// Lines also go to this file as they are written (the host's --log); not owned.
    void setSink(std::FILE* f) { sink_ = f; }
    void setEcho(bool echo) { echo_ = echo; }
    void setFrame(long f) { frame_ = f; }
    /// Texts of the lines of one channel, for tests.
    std::vector<std::string> lines(LogChannel channel) const;
    bool contains(std::string_view needle) const;

private:
    std::vector<LogEntry> entries_;
    std::FILE* sink_ = nullptr;
    bool echo_ = false;
    long frame_ = 0;
};

const char* channelName(LogChannel c);

}  // namespace salvo
