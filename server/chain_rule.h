#pragma once
// Whether a checked run may rank. A ranked level ends a chain of checked runs that starts at a new
// game: a run that resumes a saved board must start from the store the server itself reproduced at
// the end of the same account's latest run of that game on that board (its head). A replay belongs
// to one account and ranks on one board.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "check_pool.h"
#include "score_types.h"

namespace salvo::server {

/// Where an account's latest checked run of a game left it: the game-state digest at its end, and
/// at its start (none when it began a new game), so that the same run, sent again longer while it
/// is the latest, still links.
struct ChainHead {
    std::optional<std::uint64_t> start;
    std::uint64_t end = 0;
    long steps = 0;                  ///< the length of that run: a shorter copy of it sent later leaves the head be
    long before = 0;                 ///< the steps of the game's runs before that one
    std::optional<Millis> ticketMs;  ///< when the game's ticket was dealt (none: a game begun offline)
};
std::string headText(const ChainHead& head);
std::optional<ChainHead> headFromText(std::string_view text);

/// A submission's refusal: HTTP status, error code and a message a player understands.
struct Refusal {
    int status = 409;
    std::string code, message;
};

/// Why a reproduced run of `player` may not rank after `head` (none: the account has no run of a
/// game on this board yet); none when it may. Off the chain (a test board) only the account counts.
std::optional<Refusal> chainRefusal(const CheckVerdict& v, const std::string& player,
                                    const std::optional<ChainHead>& head, bool chained = true);
/// The head a ranked run leaves after `head`; `ticketMs` is the ticket of a run that begins a game.
ChainHead headAfter(const CheckVerdict& v, const std::optional<ChainHead>& head,
                    std::optional<Millis> ticketMs = std::nullopt);

/// Names a replay by its bytes, for claims and resends.
std::string replayId(std::string_view replay);

using RankOutcome = std::variant<SpanBests, Refusal>;

/// A replay sent before: for its owner on its board, kept again as it was checked (nothing counts
/// twice); for anyone or anywhere else, a refusal. None when the server has not ranked it yet.
std::optional<RankOutcome> rankedBefore(Storage& storage, const std::string& board, const AccountRecord& player,
                                        std::optional<std::int64_t> score, const std::string& tag,
                                        const std::string& replay, Millis now);
/// What a checked game ticket (game_ticket.h) tells the chain: the seed and time the server dealt a new game.
struct TicketSeal {
    std::uint32_t seed = 0;
    Millis issuedMs = 0;
};
/// Ranks a reproduced run that reaches `reached` if its chain links: claims the replay, moves the
/// player's head and keeps the score (`reached` when none is given). On a board of best levels the
/// game ranks in the periods it was played in: those of its ticket (`ticket`, for the new game the
/// run begins; a run that resumes a game keeps its game's) when its play fits the time since, else
/// on AllTime only.
RankOutcome rankRun(Storage& storage, const std::string& board, bool chained, const AccountRecord& player,
                    std::optional<std::int64_t> score, std::int64_t reached, const std::string& tag,
                    const std::string& replay, const CheckVerdict& v, Millis now,
                    std::optional<TicketSeal> ticket = std::nullopt);

}  // namespace salvo::server
