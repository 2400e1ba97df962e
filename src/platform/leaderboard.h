/*
 * Declares an abstract service for submitting scores, loading rankings and opening the
 * leaderboards screen, with plain value structs for its answers. Requests return nothing; a result
 * struct reaches the callback instead, and its `succeeded` flag starts false, so an unfilled
 * result reads as a failure. Because callbacks run after the request has returned, they must not
 * capture the caller's locals by reference.
 */
#pragma once
// The leaderboard service. Answers arrive later, between frames, through the handler passed in.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/signin.h"

namespace salvo {

struct ScoreEntry {
    std::string displayRank, displayScore;
    long rank = 0;
    std::int64_t rawScore = 0;
    std::string scoreHolder;  ///< player id
    std::string scoreHolderDisplayName, scoreHolderIconImageUri, scoreHolderHiResImageUri, scoreTag;
    // 64 bits are needed: a signed 32-bit count of milliseconds overflows after about 24.8 days.
    std::int64_t timestampMillis = 0;
};

struct ScorePage {
    // Tells a failed load from a board without scores, since `entries` is empty in both cases.
    bool succeeded = false;
    ServiceError error;
    std::string leaderboardDisplayName;
    std::vector<ScoreEntry> entries;
};

struct SpanResult {
    std::string formattedScore;
    bool newBest = false;
    std::int64_t rawScore = 0;
    std::string scoreTag;
};

struct SubmissionResult {
    bool succeeded = false;
    ServiceError error;
    std::string playerId;
    // Each span has its own newBest, so one score can be a best for the day and not for all time.
    SpanResult daily, weekly, allTime;
};

struct LeaderboardVariant {
    std::string collection, displayPlayerRank, displayPlayerScore;
    long numScores = 0, playerRank = 0;
    std::string playerScoreTag;
    std::int64_t rawPlayerScore = 0;
    std::string timeSpan;
    // While this is false, a playerRank or rawPlayerScore of 0 is only the default, not a
    // standing.
    bool hasPlayerInfo = false;
};

struct LeaderboardInfo {
    std::string id, displayName;
    std::vector<LeaderboardVariant> variants;
};

struct LeaderboardsResult {
    bool succeeded = false;
    ServiceError error;
    std::vector<LeaderboardInfo> leaderboards;
};

struct ScreenResult {
    bool succeeded = false;
    ServiceError error;
};

class LeaderboardService {
public:
    virtual ~LeaderboardService() = default;
    /// A submission with no result awaited.
    virtual void submitScore(const std::string& leaderboardId, std::int64_t score, const std::string& tag) = 0;
    // A derived class that overrides just one submitScore hides the other overload from calls made
    // through the derived type.
    virtual void submitScore(const std::string& leaderboardId, std::int64_t score, const std::string& tag,
                             std::function<void(SubmissionResult)> done) = 0;
    /// timeSpan "Daily" | "Weekly" | "AllTime"; collection "Public" | "Social".
    virtual void loadTopScores(const std::string& leaderboardId, const std::string& timeSpan,
                               const std::string& collection, int maxResults, bool forceReload,
                               std::function<void(ScorePage)> done) = 0;
    // Answers with the same list type as loadAllLeaderboards, so the caller takes the board out of
    // `leaderboards` after checking that it isn't empty.
    virtual void loadLeaderboard(const std::string& leaderboardId, bool forceReload,
                                 std::function<void(LeaderboardsResult)> done) = 0;
    virtual void loadAllLeaderboards(bool forceReload, std::function<void(LeaderboardsResult)> done) = 0;
    /// Opens the all-leaderboards screen over the game; `closed` runs when the player closes it.
    virtual void showAllLeaderboards(std::function<void(ScreenResult)> opened, std::function<void()> closed) = 0;
};

}  // namespace salvo
