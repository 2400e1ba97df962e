#pragma once
// Leaderboards on Salvo's own score server. A submitted score travels with the replay of the game
// that made it, and counts once the server has played it. Nothing is lost offline: the best score
// of each leaderboard is kept in a small file beside the store until the server has it, sent again
// while the server cannot be reached, and sent again at every sign-in.
#ifndef SALVO_BACKEND_ONLINE
#error "platform/online/ is a backend: only what links salvo_online (hosts, tests) includes it"
#endif
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/leaderboard.h"
#include "platform/offline/leaderboard_screen.h"

namespace salvo {

class Scene;
class ScoreClient;
struct ServerReply;

class OnlineLeaderboards final : public LeaderboardService {
public:
    /// The replay of the game that reached `score` (empty when there is none).
    using ReplaySource = std::function<std::string(std::int64_t score)>;

    OnlineLeaderboards(Scene& scene, ScoreClient& client, std::function<bool()> signedIn, std::string keptPath,
                       ReplaySource replays, double retrySeconds);

    void submitScore(const std::string& leaderboardId, std::int64_t score, const std::string& tag) override;
    void submitScore(const std::string& leaderboardId, std::int64_t score, const std::string& tag,
                     std::function<void(SubmissionResult)> done) override;
    void loadTopScores(const std::string& leaderboardId, const std::string& timeSpan, const std::string& collection,
                       int maxResults, bool forceReload, std::function<void(ScorePage)> done) override;
    void loadLeaderboard(const std::string& leaderboardId, bool forceReload,
                         std::function<void(LeaderboardsResult)> done) override;
    void loadAllLeaderboards(bool forceReload, std::function<void(LeaderboardsResult)> done) override;
    void showAllLeaderboards(std::function<void(ScreenResult)> opened, std::function<void()> closed) override;

    /// Where submissions find their replay (the host's recorder, once it runs).
    void setReplaySource(ReplaySource replays) { replays_ = std::move(replays); }

    /// A finished run of the player's game, kept until the server has it.
    struct KeptRun {
        std::string id, board, replay;
        std::int64_t level = 0;
    };
    /// Where the kept runs wait: `oldest` gives the first (none when none waits), `sent` drops one
    /// the server ranked or refused for good. They go first, in order, so that a run resuming a
    /// saved board reaches the server after the runs it links to; kept scores wait until then.
    void setKeptRuns(std::function<std::optional<KeptRun>()> oldest, std::function<void(const std::string&)> sent);
    /// Once a frame: sends kept scores again once `retrySeconds` have passed since a failure.
    void update(double nowSeconds);
    /// After a sign-in: every kept best goes to the server again.
    void resubmitBest();

    /// The kept best of a leaderboard and whether the server has it (for tests and dumps).
    struct Kept {
        std::optional<std::int64_t> acknowledged, pending;
        std::string tag;
        bool inFlight = false;
    };
    const std::map<std::string, Kept>& kept() const { return kept_; }
    std::size_t screensOpen() const;

private:
    void note(const std::string& board, std::int64_t score, const std::string& tag);
    void flush(const std::string& board);
    void send(const std::string& board, std::int64_t score, const std::string& tag,
              std::function<void(const ServerReply&)> done);
    void save();
    void load();
    void sendKeptRun();

    Scene& scene_;
    ScoreClient& client_;
    std::function<bool()> signedIn_;
    std::string keptPath_;
    ReplaySource replays_;
    double retrySeconds_;
    double now_ = 0, retryAt_ = 0;
    std::map<std::string, Kept> kept_;
    bool keptFaultSaid_ = false;  // the kept scores' file fails, and the log says so (once until it works)
    std::vector<ObjectRef> screens_;
    std::vector<ScreenBoard> lastPages_;           // the ranking screen's boards as last fetched in this run
    std::vector<std::function<void()>> deferred_;  // submissions waiting for the frame to end
    std::function<std::optional<KeptRun>()> oldestRun_;
    std::function<void(const std::string&)> runSent_;
    bool runsWaiting_ = false, runInFlight_ = false;
};

}  // namespace salvo
