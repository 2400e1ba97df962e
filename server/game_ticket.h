#pragma once
// Game tickets: the seed and start time the server deals an online game at its new game, bound to
// the account and signed with the server's key, so that the server keeps nothing until the game
// is sent and nobody else can make one up. A ticketed game ranks in the day and week it was played
// in; its play cannot outrun the clock since its ticket.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chain_rule.h"
#include "score_types.h"

namespace salvo::server {

struct GameTicket {
    std::string playerId;
    std::uint32_t seed = 0;
    Millis issuedMs = 0;
};

class TicketSigner {
public:
    /// `key`: at least 32 bytes of secret.
    explicit TicketSigner(std::string key);
    /// A new ticket with a fresh random seed, and its token.
    std::pair<GameTicket, std::string> issue(const std::string& playerId, Millis now) const;
    /// The ticket a token names; none when it is malformed or not signed by this key.
    std::optional<GameTicket> read(std::string_view token) const;

private:
    std::string mac(std::string_view text) const;
    std::string key_;
};

/// A key of 32 random bytes.
std::string randomTicketKey();
/// The key kept in `path`, made there (owner-only) at first start. Throws std::runtime_error, with
/// a message naming the file and never the key, when it cannot be made or read, is short, or may be
/// read by anyone but its owner.
std::string loadOrMakeTicketKey(const std::string& path);

/// Play is 60 steps a second; what a game may hold beyond the time since its ticket (timer drift).
constexpr Millis kClockSlackMs = 5000;

/// Why a ticketed game of `steps` steps (all its runs so far) cannot have been played between
/// `ticketMs` and `now`; none when it fits.
std::optional<Refusal> clockRefusal(long steps, Millis ticketMs, Millis now);
/// Where a game ranks: a ticketed one in each span whose current period also holds its ticket's
/// time (it was played within it); one without a ticket on AllTime only.
SpanMask spansPlayedIn(std::optional<Millis> ticketMs, Millis now);

}  // namespace salvo::server
