#pragma once
// Deployment settings (leaderboard ids, ad units, store pages, offline service outcomes).
// A JSON object; keys are looked up by dotted path ("video.placements.video.ready").
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace salvo {

class Settings {
public:
    /// Larger settings files, or deeper nesting, are refused: no deployment needs them.
    static constexpr std::size_t kMaxBytes = 1 << 20;
    static constexpr int kMaxDepth = 64;

    Settings();
    ~Settings();
    Settings(Settings&&) noexcept;
    Settings& operator=(Settings&&) noexcept;

    /// Parses JSON text; on error returns false and sets `error` (the settings stay as they were).
    bool merge(std::string_view json, std::string& error);
    /// Reads a settings file and merges it; false with a message on a missing or bad file.
    bool mergeFile(const std::string& path, std::string& error);

    std::string getString(std::string_view path, std::string_view fallback = {}) const;
    double getNumber(std::string_view path, double fallback = 0) const;
    bool getBool(std::string_view path, bool fallback = false) const;
    bool has(std::string_view path) const;
    std::vector<std::string> keys(std::string_view path) const;  ///< member names of an object

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace salvo
