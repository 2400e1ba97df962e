#pragma once
// The runs of an online game kept beside its store until the score server has them: a run that
// resumes a saved board ranks only once the server has played the runs before it, so each one,
// offline or with the server down, waits as STORE.run-N.replay (N counting up) and goes in order.
#include <cstdint>
#include <optional>
#include <string>

namespace salvo {

class KeptRuns {
public:
    /// What all kept runs may hold at most: past it the oldest go (a game of many hours fits).
    static constexpr std::uintmax_t kMaxBytes = 32u << 20;

    /// Numbers this run after the ones kept beside `storePath`, dropping the oldest past the bound.
    explicit KeptRuns(std::string storePath);

    /// Writes this run's replay so far, replacing its last version. False when it cannot be written.
    bool keep(const std::string& bytes) const;

    struct Run {
        std::string path, bytes;
        std::int64_t level = 0;
    };
    /// The oldest run before this one, none when none waits. A kept file that is no replay is dropped.
    std::optional<Run> oldest() const;
    /// The server has the run, or refused it for good.
    void drop(const std::string& path) const;

    const std::string& path() const { return path_; }

private:
    std::string storePath_, path_;
    long number_ = 1;
};

}  // namespace salvo
