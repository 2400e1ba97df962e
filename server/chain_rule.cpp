#include "chain_rule.h"

#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>

namespace salvo::server {

namespace {

std::string hex64(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::optional<std::uint64_t> fromHex64(std::string_view s) {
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

std::string headText(const ChainHead& head) {
    return (head.start ? hex64(*head.start) : std::string("new")) + ":" + hex64(head.end) + ":" +
           std::to_string(head.steps);
}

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
    if (!end || rest.size() < 18 || rest[16] != ':') return std::nullopt;
    h.end = *end;
    const std::string steps(rest.substr(17));
    char* stop = nullptr;
    h.steps = std::strtol(steps.c_str(), &stop, 10);
    if (steps.empty() || *stop != '\0' || h.steps < 0) return std::nullopt;
    return h;
}

std::optional<Refusal> chainRefusal(const CheckVerdict& v, const std::string& player,
                                    const std::optional<ChainHead>& head, bool chained) {
    if (!v.account.empty() && v.account != player)
        return Refusal{403, "replay_of_another_account",
                       "this game was played by another account; only that account can send it"};
    if (!chained) return std::nullopt;
    if (!v.notRankable.empty()) return Refusal{422, "not_a_board_game", "this game does not rank: " + v.notRankable};
    if (v.newGame) return std::nullopt;
    if (!head)
        return Refusal{409, "chain_unknown",
                       "this game was resumed from a saved board the server has not seen played from a new game; "
                       "its earlier runs must be sent first, or start a new game to rank"};
    if (v.startHead == head->end || (head->start && v.startHead == *head->start)) return std::nullopt;
    return Refusal{409, "chain_broken",
                   "this game was resumed from a board that is not where your last checked game on this "
                   "leaderboard ended (edited, copied or from another game); start a new game to rank"};
}

ChainHead headAfter(const CheckVerdict& v, const std::optional<ChainHead>& head) {
    // The latest run again, but shorter (an earlier best of it): the head stays where it ended.
    const bool sameRun = head && !v.newGame && head->start == v.startHead;
    if (sameRun && v.steps < head->steps) return *head;
    ChainHead h;
    h.steps = v.steps;
    if (!v.newGame) h.start = v.startHead;
    h.end = v.endHead;
    return h;
}

std::string replayId(std::string_view replay) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(replay.data()), replay.size(), d);
    std::string out;
    for (unsigned char c : d) out += hex64(c).substr(14);
    return out;
}

namespace {

Refusal claimedElsewhere(const ReplayClaim& c, const std::string& playerId) {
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
    const auto claim = storage.replayClaim(replayId(replay));
    if (!claim) return std::nullopt;
    if (claim->playerId != player.id || claim->board != board) return claimedElsewhere(*claim, player.id);
    if (score && *score > claim->reached) return notReached(claim->reached, *score);
    return storage.submit(board, player, score.value_or(claim->reached), tag, now);
}

RankOutcome rankRun(Storage& storage, const std::string& board, bool chained, const AccountRecord& player,
                    std::optional<std::int64_t> score, std::int64_t reached, const std::string& tag,
                    const std::string& replay, const CheckVerdict& v, Millis now) {
    if (score && *score > reached) return notReached(reached, *score);
    const std::optional<std::string> kept = chained ? storage.chainHead(board, player.id) : std::nullopt;
    std::optional<ChainHead> head = kept ? headFromText(*kept) : std::nullopt;
    if (auto refusal = chainRefusal(v, player.id, head, chained)) return *refusal;
    const std::string id = replayId(replay);
    const ReplayClaim claim = storage.claimReplay(id, {player.id, board, reached}, now);
    if (claim.playerId != player.id || claim.board != board) return claimedElsewhere(claim, player.id);
    const std::string next = chained ? headText(headAfter(v, head)) : std::string();
    if (chained && next != kept.value_or("") && !storage.moveChainHead(board, player.id, kept, next)) {
        storage.releaseReplay(id, player.id);
        return Refusal{409, "chain_moved", "another game of this account was ranked at the same time; send again"};
    }
    return storage.submit(board, player, score.value_or(reached), tag, now);
}

}  // namespace salvo::server
