/*
 * Decides whether a checked replay may rank on a leaderboard, and submits it if so. On a chained
 * board a run must begin a new game or tie in with the player's stored ChainHead, which headText
 * and headFromText turn to and from text. rankRun puts the run through chainRefusal, headAfter and
 * the clock, then claims the replay, moves the head and submits the score, in that order, so that
 * a refused run changes no ranking. rankedBefore is the short way for a replay that already has a
 * claim: it needs no verdict.
 */
#include "chain_rule.h"

#include "game_ticket.h"

#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>

namespace salvo::server {

namespace {

std::string hex64(std::uint64_t v) {
    // Sixteen digits and the closing zero.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::optional<std::uint64_t> fromHex64(std::string_view s) {
    // Exactly sixteen digits fill the 64 bits, so the shifts below lose nothing.
    if (s.size() != 16) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return std::nullopt;
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
    return v;
}

}  // namespace

// "start:end:steps", then ":before:ticket_ms" for a game with earlier runs or a ticket ("-": none).
std::string headText(const ChainHead& head) {
    // A new game ending at 0x1f after 40 steps gives "new:000000000000001f:40"; with a ticket of
    // 5000 ms, ":0:5000" follows. rankRun compares these texts to see whether the head changed, so
    // equal heads must give equal text.
    std::string text = (head.start ? hex64(*head.start) : std::string("new")) + ":" + hex64(head.end) + ":" +
                       std::to_string(head.steps);
    if (head.before || head.ticketMs)
        text += ":" + std::to_string(head.before) + ":" + (head.ticketMs ? std::to_string(*head.ticketMs) : "-");
    return text;
}

namespace {

std::optional<long long> wholeNumber(const std::string& s) {
    char* stop = nullptr;
    const long long n = std::strtoll(s.c_str(), &stop, 10);
    // strtoll would accept a sign, so both are refused; an empty string stops at its own end and
    // needs its own test.
    if (s.empty() || *stop != '\0' || n < 0 || s[0] == '-' || s[0] == '+') return std::nullopt;
    return n;
}

}  // namespace

std::optional<ChainHead> headFromText(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    ChainHead h;
    const std::string_view start = text.substr(0, colon);
    if (start != "new") {
        h.start = fromHex64(start);
        if (!h.start) return std::nullopt;
    }
    const std::string_view rest = text.substr(colon + 1);
    const auto end = fromHex64(rest.substr(0, 16));
    // The least that can follow the start is sixteen digits, a colon and one digit of steps, 18
    // characters.
    if (!end || rest.size() < 18 || rest[16] != ':') return std::nullopt;
    h.end = *end;
    std::string_view tail = rest.substr(17);
    auto field = [&]() {
        const auto at = tail.find(':');
        std::string f(tail.substr(0, at));
        tail = at == std::string_view::npos ? std::string_view() : tail.substr(at + 1);
        return f;
    };
    // Must be read before the first field() call, which cuts the steps and their colon off the
    // tail.
    const bool more = tail.find(':') != std::string_view::npos;
    const auto steps = wholeNumber(field());
    if (!steps) return std::nullopt;
    h.steps = static_cast<long>(*steps);
    if (!more) return h;
    const auto before = wholeNumber(field());
    const std::string ticket = field();
    // Once a colon follows the steps, both further fields are required: "40:3" fails because its
    // empty ticket is neither "-" nor a number, and a fifth field fails here.
    if (!before || !tail.empty()) return std::nullopt;
    h.before = static_cast<long>(*before);
    if (ticket != "-") {
        const auto t = wholeNumber(ticket);
        if (!t) return std::nullopt;
        h.ticketMs = *t;
    }
    return h;
}

std::optional<Refusal> chainRefusal(const CheckVerdict& v, const std::string& player,
                                    const std::optional<ChainHead>& head, bool chained) {
    // Comes before the chained test, so it holds on unchained boards too. A verdict without an
    // account passes.
    if (!v.account.empty() && v.account != player)
        return Refusal{403, "replay_of_another_account",
                       "this game was played by another account; only that account can send it"};
    if (!chained) return std::nullopt;
    if (!v.notRankable.empty()) return Refusal{422, "not_a_board_game", "this game does not rank: " + v.notRankable};
    // A new game needs no head and may replace whatever head is stored.
    if (v.newGame) return std::nullopt;
    if (!head)
        return Refusal{409, "chain_unknown",
                       "this game was resumed from a saved board the server has not seen played from a new game; "
                       "its earlier runs must be sent first, or start a new game to rank"};
    // With a head from A to B, a run from B continues the game and a run from A is the latest run
    // sent again; any other start is refused.
    if (v.startHead == head->end || (head->start && v.startHead == *head->start)) return std::nullopt;
    return Refusal{409, "chain_broken",
                   "this game was resumed from a board that is not where your last checked game on this "
                   "leaderboard ended (edited, copied or from another game); start a new game to rank"};
}

ChainHead headAfter(const CheckVerdict& v, const std::optional<ChainHead>& head, std::optional<Millis> ticketMs) {
    // The latest run again, but shorter (an earlier best of it): the head stays where it ended.
    const bool sameRun = head && !v.newGame && head->start == v.startHead;
    if (sameRun && v.steps < head->steps) return *head;
    ChainHead h;
    h.steps = v.steps;
    if (!v.newGame) {
        h.start = v.startHead;
        // Steps of the runs before this one. With before 100 and steps 40, a run continuing from
        // the end gets before 140, while the same run sent again, longer, keeps 100 so that its
        // steps are not counted twice.
        h.before = sameRun ? head->before : head ? head->before + head->steps : 0;
        h.ticketMs = head ? head->ticketMs : std::nullopt;
    } else {
        // A new game takes only its own ticket, or none; the old head's ticket and earlier steps
        // are dropped.
        h.ticketMs = ticketMs;
    }
    h.end = v.endHead;
    return h;
}

std::string replayId(std::string_view replay) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(replay.data()), replay.size(), d);
    std::string out;
    // Each byte is padded to sixteen digits and the last two are kept: 0x0a gives "0a", and the
    // whole id has 64 digits.
    for (unsigned char c : d) out += hex64(c).substr(14);
    return out;
}

namespace {

Refusal claimedElsewhere(const ReplayClaim& c, const std::string& playerId) {
    // Called when the claim differs in player or board. The player is tested first, so another
    // account is not told which board holds the game.
    if (c.playerId != playerId)
        return {403, "replay_of_another_account",
                "this game was already sent by another account; it ranks for it only"};
    return {409, "replay_on_another_board", "this game already ranks on another leaderboard (" + c.board + ")"};
}

}  // namespace

Refusal notReached(std::int64_t reached, std::int64_t score) {
    return {422, "score_not_reached",
            "the replay reaches " + std::to_string(reached) + ", not " + std::to_string(score)};
}

std::optional<RankOutcome> rankedBefore(Storage& storage, const std::string& board, const AccountRecord& player,
                                        std::optional<std::int64_t> score, const std::string& tag,
                                        const std::string& replay, Millis now) {
    // An empty result means the replay has no claim yet and must go through a check and rankRun.
    const auto claim = storage.replayClaim(replayId(replay));
    if (!claim) return std::nullopt;
    if (claim->playerId != player.id || claim->board != board) return claimedElsewhere(*claim, player.id);
    if (score && *score > claim->reached) return notReached(claim->reached, *score);
    // The game's re-send of a best the board already had (a lost answer, a new sign-in) restores
    // AllTime only: today's board is for games played today.
    return storage.submit(board, player, score.value_or(claim->reached), tag, now, {false, false, true});
}

RankOutcome rankRun(Storage& storage, const std::string& board, bool chained, const AccountRecord& player,
                    std::optional<std::int64_t> score, std::int64_t reached, const std::string& tag,
                    const std::string& replay, const CheckVerdict& v, Millis now, std::optional<TicketSeal> ticket) {
    // A score below what the replay reaches is allowed and ranks as sent: 700 of a reached 900
    // ranks 700.
    if (score && *score > reached) return notReached(reached, *score);
    const std::optional<std::string> kept = chained ? storage.chainHead(board, player.id) : std::nullopt;
    // Text that cannot be read counts as no head, so a resumed run is refused but a new game can
    // still rank. The raw text stays in kept, because moveChainHead is given it as the old value.
    std::optional<ChainHead> head = kept ? headFromText(*kept) : std::nullopt;
    if (auto refusal = chainRefusal(v, player.id, head, chained)) return *refusal;
    if (chained && v.newGame && ticket && ticket->seed != v.seed)
        return Refusal{409, "ticket_not_this_game",
                       "this game did not start from the board the server dealt for it; start a new game to rank"};
    // A ticket sent with a resumed run is ignored; headAfter carries on the one the stored head
    // has.
    const ChainHead after = headAfter(v, head, v.newGame && ticket ? std::optional(ticket->issuedMs) : std::nullopt);
    SpanMask spans = kAllSpans;
    if (chained) {
        // The clock is asked about all the game's steps, because the ticket dates from its start:
        // with 140 earlier steps and 25 now, it judges 165.
        if (after.ticketMs)
            if (auto refusal = clockRefusal(after.before + after.steps, *after.ticketMs, now)) return *refusal;
        spans = spansPlayedIn(after.ticketMs, now);
    }
    const std::string id = replayId(replay);
    // Claimed only after the refusals above, so a run they turn away leaves no claim. The claim
    // returned may be an earlier one; the player's own on this board lets a resend go on.
    const ReplayClaim claim = storage.claimReplay(id, {player.id, board, reached}, now);
    if (claim.playerId != player.id || claim.board != board) return claimedElsewhere(claim, player.id);
    const std::string next = chained ? headText(after) : std::string();
    if (chained && next != kept.value_or("") && !storage.moveChainHead(board, player.id, kept, next)) {
        // The same run ranked at the same time (a check taken again from a checker cut off too long)
        // moved the head here already: it holds the claim too, so this is a resend, not a refusal.
        if (storage.chainHead(board, player.id) != next) {
            // If the claim stayed, rankedBefore would find it on the next send and submit the
            // score without the chain rule.
            storage.releaseReplay(id, player.id);
            return Refusal{409, "chain_moved", "another game of this account was ranked at the same time; send again"};
        }
    }
    // Reached only with the claim held and, on a chained board, the head in place. Unchained
    // boards submit to all spans.
    return storage.submit(board, player, score.value_or(reached), tag, now, spans);
}

}  // namespace salvo::server
