#pragma once
// Leaderboards without Play Games: scores kept in SQLite beside the store, ranked per time span
// ("Daily", "Weekly", "AllTime"; a span's best is the highest score submitted within it), and an
// all-leaderboards screen drawn over the game. Larger scores are better. Every request needs a
// signed-in player, as the real service does.
//
// Settings (optional): leaderboard.offline.fail.<step> = a message makes that step fail, for
// <step> in submit, load_top_scores, load_leaderboard, load_all, screen.
#ifndef SALVO_BACKEND_OFFLINE
#error "platform/offline/ is a backend: only what links salvo_offline (hosts, tests) includes it"
#endif
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/leaderboard.h"
#include "platform/offline/leaderboard_db.h"

namespace salvo {

class Scene;

struct OfflineBoard {
    std::string id, displayName;
};

/// Start of a time span containing `nowMillis` (UTC days; weeks start on Sunday); "AllTime" is
/// the smallest time. Unknown spans give none.
std::optional<std::int64_t> spanStart(const std::string& timeSpan, std::int64_t nowMillis);

/// 1234567 -> "1,234,567": how scores and ranks are displayed.
std::string groupDigits(std::int64_t v);

class OfflineLeaderboards final : public LeaderboardService {
public:
    using PlayerSource = std::function<std::optional<Player>()>;
    using Clock = std::function<std::int64_t()>;  ///< milliseconds since 1970

    OfflineLeaderboards(Scene& scene, const std::string& dbPath, std::vector<OfflineBoard> boards, PlayerSource player,
                        Clock clock);

    void submitScore(const std::string& leaderboardId, std::int64_t score, const std::string& tag) override;
    void submitScore(const std::string& leaderboardId, std::int64_t score, const std::string& tag,
                     std::function<void(SubmissionResult)> done) override;
    void loadTopScores(const std::string& leaderboardId, const std::string& timeSpan, const std::string& collection,
                       int maxResults, bool forceReload, std::function<void(ScorePage)> done) override;
    void loadLeaderboard(const std::string& leaderboardId, bool forceReload,
                         std::function<void(LeaderboardsResult)> done) override;
    void loadAllLeaderboards(bool forceReload, std::function<void(LeaderboardsResult)> done) override;
    void showAllLeaderboards(std::function<void(ScreenResult)> opened, std::function<void()> closed) override;

    /// Every kept score of every board, with its board's id (a replay keeps them).
    std::vector<std::pair<std::string, StoredScore>> allScores() const;
    /// Keeps these scores as if they had been submitted (a replay's start).
    void restore(const std::vector<std::pair<std::string, StoredScore>>& scores);
    /// Once a frame: scores that wait for a locked file are tried again about once a second.
    void update(float unscaledDt);

    /// Screens open now (each request opens its own).
    std::size_t screensOpen() const;

private:
    struct Ranked {
        StoredScore best;
        long rank = 0;
    };
    const OfflineBoard* board(const std::string& id) const;
    std::optional<ServiceError> refusal(const char* step, const std::string* leaderboardId) const;
    /// Each holder's best within the span, best first, ranked 1, 2, 3...
    std::vector<Ranked> ranking(const std::string& boardId, std::int64_t since) const;
    std::optional<StoredScore> bestOf(const std::string& boardId, const std::string& playerId,
                                      std::int64_t since) const;
    bool add(const std::string& boardId, std::int64_t score, const std::string& tag, std::string& error);
    LeaderboardInfo info(const OfflineBoard& b) const;

    Scene& scene_;
    LeaderboardDb db_;
    std::vector<OfflineBoard> boards_;
    PlayerSource player_;
    Clock clock_;
    std::vector<ObjectRef> screens_;
    std::string addFault_;  // the last write fault logged; a repeat of it is not logged again
    float retryIn_ = 0;     // seconds to the next try of the waiting scores
};

}  // namespace salvo
