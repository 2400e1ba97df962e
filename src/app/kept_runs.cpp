/*
 * Keeps replays as numbered files beside the store and hands them back lowest number first. The
 * folder is the only record, so each lookup scans it again. Constructing the object fixes this
 * run's number and path and trims old files; after that, writes replace that one path and lookups
 * see only lower numbers.
 */
#include "app/kept_runs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "app/replay_file.h"
#include "platform/input_file.h"
#include "platform/output_file.h"

namespace salvo {

namespace fs = std::filesystem;

namespace {

// The kept runs beside a store, by number.
std::map<long, fs::path> runsBeside(const std::string& storePath) {
    std::map<long, fs::path> out;
    const fs::path store(storePath);
    const std::string prefix = store.filename().string() + ".run-", suffix = ".replay";
    std::error_code ec;
    fs::path dir = store.parent_path();
    if (dir.empty()) dir = ".";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Nine digits keep std::stol in range even where long has 32 bits: 999999999 is below
        // 2147483647.
        if (digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        out[std::stol(digits)] = it->path();
    }
    return out;
}

}  // namespace

KeptRuns::KeptRuns(std::string storePath) : storePath_(std::move(storePath)) {
    auto runs = runsBeside(storePath_);
    // One above the highest number found, gaps included: runs 3 and 7 give 8.
    if (!runs.empty()) number_ = runs.rbegin()->first + 1;
    std::uintmax_t total = 0;
    std::error_code ec;
    for (auto& [n, p] : runs) total += fs::file_size(p, ec);
    for (auto it = runs.begin(); total > kMaxBytes && it != runs.end(); ++it) {
        // file_size returns the largest value on an error; min then brings the unsigned total to 0
        // instead of wrapping it.
        total -= std::min(total, fs::file_size(it->second, ec));
        fs::remove(it->second, ec);
    }
    path_ = storePath_ + ".run-" + std::to_string(number_) + ".replay";
}

bool KeptRuns::keep(const std::string& bytes) const {
    std::string error;
    return writeOwnFile(path_, bytes, error);
}

std::optional<KeptRuns::Run> KeptRuns::oldest() const {
    for (auto& [n, p] : runsBeside(storePath_)) {
        // The map is in ascending order, so the first number that is not below this run's ends the
        // search.
        if (n >= number_) break;
        std::string why;
        std::optional<std::string> bytes = readOwnFile(p.string(), why, ReplayLimits::kBytes);
        std::optional<Replay> replay = bytes ? decodeReplay(*bytes, why) : std::nullopt;
        if (!replay) {
            drop(p.string());  // damaged: no server could rank it
            continue;
        }
        return Run{p.string(), std::move(*bytes), replay->finalLevel};
    }
    return std::nullopt;
}

void KeptRuns::drop(const std::string& path) const {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace salvo
