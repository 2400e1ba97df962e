#pragma once
// What the score server keeps and answers: accounts, leaderboard entries and the three spans.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace salvo::server {

using Millis = std::int64_t;  ///< milliseconds since 1970, UTC

enum class Span { Daily = 0, Weekly = 1, AllTime = 2 };
inline constexpr std::array<Span, 3> kSpans = {Span::Daily, Span::Weekly, Span::AllTime};

const char* spanName(Span span);
std::optional<Span> spanFromName(std::string_view name);
/// First millisecond of the period of `span` that holds `now`: the UTC day, the week from Sunday,
/// or 0 for all time. Periods are named by it.
Millis periodStart(Span span, Millis now);
/// First millisecond after that period (none for all time).
std::optional<Millis> periodEnd(Span span, Millis now);

struct AccountRecord {
    std::string id, displayName;
    std::string salt, hash;  ///< raw bytes: hash = SHA-256(salt + secret)
    Millis createdMs = 0;
};

struct Entry {
    long rank = 0;
    std::string playerId, displayName;
    std::int64_t score = 0;
    std::string tag;
    Millis atMs = 0;
};

struct Page {
    long total = 0;  ///< scores in the span's current period
    std::vector<Entry> entries;
};

/// A span's best after a submission.
struct SpanBest {
    bool newBest = false;
    std::int64_t score = 0;
    std::string tag;
};
using SpanBests = std::array<SpanBest, 3>;
/// The spans a score ranks in, by Span.
using SpanMask = std::array<bool, 3>;
inline constexpr SpanMask kAllSpans = {true, true, true};

/// Who a replay ranked for, and where.
struct ReplayClaim {
    std::string playerId, board;
    std::int64_t reached = 0;  ///< the best level the server saw it reach
};

/// A storage fault (database unreadable, Redis unreachable): answered 503, nothing half-written.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Where accounts and scores live. Every call may run on any request thread at once.
class Storage {
public:
    virtual ~Storage() = default;
    virtual const char* kind() const = 0;
    /// False when the id is taken.
    virtual bool createAccount(const AccountRecord& account) = 0;
    virtual std::optional<AccountRecord> account(const std::string& id) = 0;
    /// Replaces the account's secret (its salt and hash); false when there is no such account.
    virtual bool setSecret(const std::string& id, const std::string& salt, const std::string& hash) = 0;
    /// Renames the player everywhere a name is shown, on every board in `boards`.
    virtual void setDisplayName(const std::string& id, const std::string& name,
                                const std::vector<std::string>& boards) = 0;
    /// Keeps `score` where it beats the player's best of each span's current period, in `spans`
    /// only; elsewhere it answers the best that stands.
    virtual SpanBests submit(const std::string& board, const AccountRecord& player, std::int64_t score,
                             const std::string& tag, Millis now, const SpanMask& spans = kAllSpans) = 0;
    /// A score whose replay this server cannot check (another build): kept aside, never ranked. The
    /// player's oldest kept replays, then everyone's oldest, make way so that the player keeps at
    /// most `perPlayerBytes` and all players `totalBytes` (on Redis: on each board). False, and
    /// nothing kept, for a replay larger than `perPlayerBytes`.
    virtual bool keepAside(const std::string& board, const std::string& playerId, std::int64_t score,
                           const std::string& buildId, std::string_view replay, Millis now, std::size_t perPlayerBytes,
                           std::size_t totalBytes) = 0;
    virtual Page top(const std::string& board, Span span, Millis now, long offset, int limit) = 0;
    /// A page of `limit` entries with the player's as near its middle as the board allows; empty
    /// entries when the player has no score in the span.
    virtual Page around(const std::string& board, Span span, Millis now, const std::string& playerId, int limit) = 0;
    virtual std::optional<Entry> entryOf(const std::string& board, Span span, Millis now,
                                         const std::string& playerId) = 0;
    virtual long count(const std::string& board, Span span, Millis now) = 0;
    virtual bool healthy() = 0;

    /// The head of the player's chain of checked runs on `board` (chain_rule.h's text), if any.
    virtual std::optional<std::string> chainHead(const std::string& board, const std::string& playerId) = 0;
    /// Sets the head if it is still `expected` (none: absent); false when another submission moved it.
    virtual bool moveChainHead(const std::string& board, const std::string& playerId,
                               const std::optional<std::string>& expected, const std::string& next) = 0;
    /// Claims a replay for a player and board unless it is claimed; returns the claim that holds it.
    virtual ReplayClaim claimReplay(const std::string& replayId, const ReplayClaim& claim, Millis now) = 0;
    virtual std::optional<ReplayClaim> replayClaim(const std::string& replayId) = 0;
    /// Gives up the player's claim of a replay that did not rank after all.
    virtual void releaseReplay(const std::string& replayId, const std::string& playerId) = 0;
};

}  // namespace salvo::server
