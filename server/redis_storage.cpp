/*
 * Keeps leaderboards, accounts, chain heads, replay claims and kept-aside replays in Redis. Each
 * public method builds its keys and sends either a plain command or a Lua script through the
 * shared client, and checked turns error replies into StorageError. Steps that must not interleave
 * with other writers, such as comparing a best and replacing it, sit inside one script. A board's
 * keys share one hash tag, while players and replays have tags of their own, so work across them
 * takes several commands. Scores written by submit come back through read, which parses the info
 * strings that submit's script stored.
 */
#include "redis_storage.h"

#include <hiredis/hiredis.h>

#include <openssl/sha.h>
#include <algorithm>
#include <cstdio>

#include "redis_client.h"

namespace salvo::server {

namespace {

// Kept for a while after its period ends, so a read at the turn of the day still finds it.
constexpr Millis kGraceMillis = 60LL * 60 * 1000;

// A sorted set ranks equal scores by member, so a member is "<13 digits: 9999999999999 - at_ms>:<player>":
// whoever reached a score first ranks first, then the greater player id, as on SQLite. The info hash
// keeps "tag\nat_ms\nmember" per player (a best kept before members held the time: "tag\nat_ms", and
// its member is the player id).
constexpr const char* kMemberLua = R"(
local function memberOf(info, player)
  return info and string.match(info, '\n([^\n]*:[^\n]*)$') or player
end
local function tagOf(info)
  if not info then return '' end
  return string.match(info, '^(.*)\n[^\n]*\n[^\n]*:[^\n]*$') or string.match(info, '^(.*)\n[^\n]*$') or ''
end
)";

// KEYS: zset and info hash of Daily, Weekly, AllTime, then the names hash.
// ARGV: player, score, tag, at_ms, Daily ttl ms, Weekly ttl ms, name, member, and a '1' or '0'
// per span for where the score may rank.
constexpr const char* kSubmitBody = R"(
local out = {}
for s = 0, 2 do
  local z, i = KEYS[2*s+1], KEYS[2*s+2]
  local info = redis.call('HGET', i, ARGV[1])
  local member = memberOf(info, ARGV[1])
  local old = redis.call('ZSCORE', z, member)
  if string.sub(ARGV[9], s+1, s+1) == '1' and ((not old) or tonumber(ARGV[2]) > tonumber(old)) then
    redis.call('ZREM', z, member)
    redis.call('ZADD', z, ARGV[2], ARGV[8])
    redis.call('HSET', i, ARGV[1], ARGV[3] .. '\n' .. ARGV[4] .. '\n' .. ARGV[8])
    out[#out+1] = 1; out[#out+1] = ARGV[2]; out[#out+1] = ARGV[3]
  else
    out[#out+1] = 0; out[#out+1] = old or 0; out[#out+1] = tagOf(info)
  end
  if s < 2 then
    redis.call('PEXPIRE', z, ARGV[5+s]); redis.call('PEXPIRE', i, ARGV[5+s])
  end
end
redis.call('HSET', KEYS[7], ARGV[1], ARGV[7])
return out
)";

// KEYS: zset, info hash, names hash. ARGV: 'top' offset limit | 'around' player limit | 'entry' player.
// Returns total, first rank - 1 (-1: the player has no score), then player, score, name, info per entry.
constexpr const char* kReadBody = R"(
local z, i, n = KEYS[1], KEYS[2], KEYS[3]
local total = redis.call('ZCARD', z)
local start, stop
if ARGV[1] == 'top' then
  start = tonumber(ARGV[2]); stop = start + tonumber(ARGV[3]) - 1
else
  local rank = redis.call('ZREVRANK', z, memberOf(redis.call('HGET', i, ARGV[2]), ARGV[2]))
  if not rank then return {total, -1} end
  if ARGV[1] == 'entry' then
    start = rank; stop = rank
  else
    local lim = tonumber(ARGV[3])
    start = math.max(0, math.min(rank - math.floor(lim / 2), total - lim)); stop = start + lim - 1
  end
end
local out = {total, start}
local r = redis.call('ZREVRANGE', z, start, stop, 'WITHSCORES')
for k = 1, #r, 2 do
  local p = string.match(r[k], ':(.*)$') or r[k]
  out[#out+1] = p; out[#out+1] = r[k+1]
  out[#out+1] = redis.call('HGET', n, p) or ''
  out[#out+1] = redis.call('HGET', i, p) or ''
end
return out
)";

// Both scripts call memberOf, so the helpers go in front of each body. The joined text is what
// gets hashed and loaded, so the helpers are part of the script's identity.
const std::string kSubmit = std::string(kMemberLua) + kSubmitBody;
const std::string kRead = std::string(kMemberLua) + kReadBody;

// A time of 1700000000000 gives the prefix 8299999999999, and one second later gives
// 8299999998999, which is smaller and so ranks lower in ZREVRANGE. The zero padding makes text
// order agree with number order. Times before 0 count as 0.
std::string memberFor(const std::string& player, Millis at) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%013lld:", static_cast<long long>(9999999999999LL - std::max<Millis>(0, at)));
    return buf + player;
}

// Sent again after a lost answer, the same account (the same hash) is found made: that is success.
constexpr const char* kCreate = R"(
if redis.call('EXISTS', KEYS[1]) == 1 then
  if redis.call('HGET', KEYS[1], 'hash') == ARGV[3] then return 1 end
  return 0
end
redis.call('HSET', KEYS[1], 'name', ARGV[1], 'salt', ARGV[2], 'hash', ARGV[3], 'created', ARGV[4])
return 1
)";

// Changes a name only where the board already has one for the player, so a rename adds nobody to a
// board they never submitted to.
constexpr const char* kRenameOnBoard = R"(
if redis.call('HEXISTS', KEYS[1], ARGV[1]) == 1 then redis.call('HSET', KEYS[1], ARGV[1], ARGV[2]) end
return 1
)";

// KEYS: the board's heads hash. ARGV: player, expected head ('' for none), next head.
constexpr const char* kMoveHead = R"(
local now = redis.call('HGET', KEYS[1], ARGV[1])
if (now or '') ~= ARGV[2] then return 0 end
redis.call('HSET', KEYS[1], ARGV[1], ARGV[3])
return 1
)";

// KEYS: the claim. ARGV: player.
constexpr const char* kRelease = R"(
local c = redis.call('GET', KEYS[1])
if c and string.match(c, '^(.-)\n') == ARGV[1] then redis.call('DEL', KEYS[1]) end
return 1
)";

// A board's kept-aside replays: a list per player (newest first), the order players kept them in
// (newest first), and the bytes each player and the board hold (the field "" for the board). The
// player's oldest, then the board's oldest, make way for the new one. Every key shares the board's
// hash tag, so the script stays on one node.
constexpr const char* kKeepAside = R"(
local mine, order, bytes = KEYS[1], KEYS[2], KEYS[3]
local player, item, perPlayer, total = ARGV[1], ARGV[2], tonumber(ARGV[3]), tonumber(ARGV[4])
if #item > perPlayer then return 0 end
redis.call('LPUSH', mine, item)
redis.call('LPUSH', order, player)
redis.call('HINCRBY', bytes, player, #item)
redis.call('HINCRBY', bytes, '', #item)
local function dropOldest(owner, key)
  local old = redis.call('RPOP', key)
  if not old then return false end
  if redis.call('HINCRBY', bytes, owner, -#old) <= 0 then redis.call('HDEL', bytes, owner) end
  redis.call('HINCRBY', bytes, '', -#old)
  return true
end
while tonumber(redis.call('HGET', bytes, player) or 0) > perPlayer do
  if not dropOldest(player, mine) then break end
  redis.call('LREM', order, -1, player)
end
while tonumber(redis.call('HGET', bytes, '') or 0) > total do
  local oldest = redis.call('RPOP', order)
  if not oldest then break end
  dropOldest(oldest, ARGV[5] .. oldest)
end
return 1
)";

// Only an existing account gets a new secret; done twice it is the same write, so a retry is harmless.
constexpr const char* kSetSecret = R"(
if redis.call('EXISTS', KEYS[1]) == 0 then return 0 end
redis.call('HSET', KEYS[1], 'salt', ARGV[1], 'hash', ARGV[2])
return 1
)";

// EVALSHA names a script by the SHA-1 of its exact text in hex, so this must be fed the same bytes
// that EVAL would load.
std::string sha1Hex(std::string_view s) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : d) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Nil, array and error replies all become the empty string, so a missing hash field reads as empty
// text. Callers that must tell missing from empty look at the reply type first.
std::string str(const redisReply* r) {
    if (!r) return {};
    if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
    if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) return std::string(r->str, r->len);
    return {};
}

// Sorted set scores arrive as text and are doubles in Redis, so text goes through stod: 1.5e+17 is
// read in full, where an integer parser would stop at the 1. Whole numbers are exact up to 2^53.
// Nil or unreadable text gives 0.
std::int64_t num(const redisReply* r) {
    if (r && r->type == REDIS_REPLY_INTEGER) return r->integer;
    try {
        return static_cast<std::int64_t>(std::stod(str(r)));
    } catch (...) {
        return 0;
    }
}

// redisSlot hashes only what stands between the braces, so whatever follows this prefix leaves the
// slot unchanged. A cluster refuses a script whose keys lie in different slots, so every new board
// key must start with it.
std::string boardTag(const std::string& board) { return "{lb:" + board + "}"; }

// The period's start is part of the key, so a new period begins with an empty set and needs no
// reset. infoKey must be given the same time, or members and their info would come from different
// periods.
std::string zsetKey(const std::string& board, Span span, Millis now) {
    return boardTag(board) + ":z:" + spanName(span) + ":" + std::to_string(periodStart(span, now));
}
std::string infoKey(const std::string& board, Span span, Millis now) {
    return boardTag(board) + ":i:" + spanName(span) + ":" + std::to_string(periodStart(span, now));
}
std::string namesKey(const std::string& board) { return boardTag(board) + ":names"; }
// The whole key is the hash tag here, which spreads accounts over the cluster instead of tying
// them to a board's slot.
std::string playerKey(const std::string& id) { return "{p:" + id + "}"; }
std::string headsKey(const std::string& board) { return boardTag(board) + ":heads"; }
std::string claimKey(const std::string& replayId) { return "{r:" + replayId + "}"; }

// Salts and hashes are stored as lowercase hex, the only letter case that unhex reads back.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Expects the output of hex: "4f" becomes 4 * 16 + 15 = 79. An odd digit at the end is dropped.
std::string unhex(std::string_view h) {
    std::string out;
    auto v = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(v(h[i]) * 16 + v(h[i + 1]));
    return out;
}

// Holds no state but the client; everything else lives in Redis, and what must be atomic is made
// so by the scripts rather than by a lock here.
class RedisStorage final : public Storage {
public:
    explicit RedisStorage(const std::string& hostPort) : client_(hostPort) {}

    const char* kind() const override { return client_.cluster() ? "redis-cluster" : "redis"; }

    // False means the id is taken by an account with another hash. A durable write may be sent
    // again after a lost connection, and the script's comparison of hashes then still reports
    // success.
    bool createAccount(const AccountRecord& a) override {
        const std::string key = playerKey(a.id);
        RedisReply r = script(key, kCreate, {key},
                              {a.displayName, hex(a.salt), hex(a.hash), std::to_string(a.createdMs)}, true,
                              /*durable=*/true);
        return num(r.get()) == 1;
    }

    std::optional<AccountRecord> account(const std::string& id) override {
        const std::string key = playerKey(id);
        RedisReply r = checked(client_.command(key, {"HMGET", key, "name", "salt", "hash", "created"}));
        // HMGET answers four nils for a key that does not exist, so absence shows in the hash
        // field, not in the reply's type. A key that holds only a name, as setDisplayName can
        // leave, counts as no account too.
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 4 || r->element[2]->type != REDIS_REPLY_STRING)
            return std::nullopt;
        return AccountRecord{id, str(r->element[0]), unhex(str(r->element[1])), unhex(str(r->element[2])),
                             num(r->element[3])};
    }

    // False when there is no such account; the script then writes nothing, so a secret cannot
    // bring an account into being.
    bool setSecret(const std::string& id, const std::string& salt, const std::string& hash) override {
        const std::string key = playerKey(id);
        return num(script(key, kSetSecret, {key}, {hex(salt), hex(hash)}).get()) == 1;
    }

    void setDisplayName(const std::string& id, const std::string& name,
                        const std::vector<std::string>& boards) override {
        const std::string key = playerKey(id);
        // The account and each board lie under different hash tags, so this is a series of
        // commands and not one atomic change. If one throws, the boards before it have the new
        // name and the rest keep the old one; repeating the whole call is harmless.
        checked(client_.command(key, {"HSET", key, "name", name}));
        for (const std::string& b : boards) script(namesKey(b), kRenameOnBoard, {namesKey(b)}, {id, name});
    }

    SpanBests submit(const std::string& board, const AccountRecord& player, std::int64_t score, const std::string& tag,
                     Millis now, const SpanMask& spans) override {
        // The script finds keys by position, so kSpans must run Daily, Weekly, AllTime, the order
        // of the two ttl arguments and of the mask as well. Only a strictly higher score replaces
        // a best: sending 500 again keeps the old entry and its earlier time.
        std::vector<std::string> keys;
        for (Span s : kSpans) {
            keys.push_back(zsetKey(board, s, now));
            keys.push_back(infoKey(board, s, now));
        }
        keys.push_back(namesKey(board));
        // Ten minutes before a period ends this gives 600000 + 3600000 = 4200000 ms. periodEnd is
        // dereferenced unchecked, so it is asked only for Daily and Weekly; the script sets no
        // expiry on the AllTime keys.
        auto ttl = [&](Span s) { return std::to_string(*periodEnd(s, now) - now + kGraceMillis); };
        RedisReply r = script(keys[0], kSubmit.c_str(), keys,
                              {player.id, std::to_string(score), tag, std::to_string(now), ttl(Span::Daily),
                               ttl(Span::Weekly), player.displayName, memberFor(player.id, now),
                               std::string{spans[0] ? '1' : '0', spans[1] ? '1' : '0', spans[2] ? '1' : '0'}},
                              true, /*durable=*/true);
        // Three values per span: whether the score became the best, the best score now, and its
        // tag. Weekly, for example, is read from elements 3, 4 and 5. A span masked out still
        // reports the best it held.
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 9) throw StorageError("redis: odd answer to a submission");
        SpanBests out;
        for (std::size_t s = 0; s < 3; ++s)
            out[s] = {num(r->element[3 * s]) == 1, num(r->element[3 * s + 1]), str(r->element[3 * s + 2])};
        return out;
    }

    bool keepAside(const std::string& board, const std::string& playerId, std::int64_t score,
                   const std::string& buildId, std::string_view replay, Millis now, std::size_t perPlayerBytes,
                   std::size_t totalBytes) override {
        // Spares sending a replay that cannot fit. The script measures the whole item, header
        // included: with a limit of 1000, a replay of 990 bytes behind a 21-byte header makes 1011
        // and is refused there.
        if (replay.size() > perPlayerBytes) return false;
        const std::string prefix = boardTag(board) + ":aside:";
        // The replay comes last because its bytes may contain newlines; a reader splits off the
        // first three lines and takes the rest as it is.
        const std::string item = std::to_string(score) + "\n" + buildId + "\n" + std::to_string(now) + "\n" +
                                 std::string(replay);
        // The last argument is the start of every player's list key. The script needs it to reach
        // the list of whichever player's replay is the board's oldest, a key that cannot be known
        // before it runs.
        RedisReply r = script(
            prefix, kKeepAside, {prefix + "p:" + playerId, prefix + "order", prefix + "bytes"},
            {playerId, item, std::to_string(perPlayerBytes), std::to_string(totalBytes), prefix + "p:"},
            /*idempotent=*/false);  // twice would keep the replay twice
        return num(r.get()) == 1;
    }

    // The offset counts from 0 and ranks from 1: offset 20 with limit 10 gives ranks 21 to 30.
    Page top(const std::string& board, Span span, Millis now, long offset, int limit) override {
        return read(board, span, now, {"top", std::to_string(offset), std::to_string(limit)});
    }

    // Centres the page on the player and shifts it at the ends. With limit 10 and 200 entries,
    // rank 51 gives ranks 46 to 55, and rank 199 gives 191 to 200. A player without a score gets
    // the total and no entries.
    Page around(const std::string& board, Span span, Millis now, const std::string& playerId, int limit) override {
        return read(board, span, now, {"around", playerId, std::to_string(limit)});
    }

    std::optional<Entry> entryOf(const std::string& board, Span span, Millis now,
                                 const std::string& playerId) override {
        Page p = read(board, span, now, {"entry", playerId});
        if (p.entries.empty()) return std::nullopt;
        return p.entries.front();
    }

    long count(const std::string& board, Span span, Millis now) override {
        const std::string key = zsetKey(board, span, now);
        return static_cast<long>(num(checked(client_.command(key, {"ZCARD", key})).get()));
    }

    // The 800 ms are shared by all masters: when the first takes 500, the others have 300 left
    // between them.
    bool healthy() override { return client_.reachable(std::chrono::milliseconds(800)); }

    std::optional<std::string> chainHead(const std::string& board, const std::string& playerId) override {
        const std::string key = headsKey(board);
        RedisReply r = checked(client_.command(key, {"HGET", key, playerId}));
        if (r->type != REDIS_REPLY_STRING) return std::nullopt;
        return str(r.get());
    }

    bool moveChainHead(const std::string& board, const std::string& playerId,
                       const std::optional<std::string>& expected, const std::string& next) override {
        // No expected head is sent as an empty string, which the script matches against a missing
        // field. False means that the stored head differs from the expected one, and nothing was
        // written.
        const std::string key = headsKey(board);
        // A compare-and-set done twice reads as refused: never resent after a doubtful failure, and
        // answered only once a replica holds it, as a score is.
        return num(script(key, kMoveHead, {key}, {playerId, expected.value_or(""), next}, /*idempotent=*/false,
                          /*durable=*/true)
                       .get()) == 1;
    }

    // The first claim wins and later ones change nothing: NX then answers nil, which checked lets
    // through. The claim read back may be another player's, so the caller compares playerId to
    // learn who holds the replay. A release between the two commands leads to the throw.
    ReplayClaim claimReplay(const std::string& replayId, const ReplayClaim& c, Millis) override {
        const std::string key = claimKey(replayId);
        checked(
            client_.command(key, {"SET", key, c.playerId + "\n" + c.board + "\n" + std::to_string(c.reached), "NX"}));
        if (auto held = replayClaim(replayId)) return *held;
        throw StorageError("redis: a claim vanished");
    }

    std::optional<ReplayClaim> replayClaim(const std::string& replayId) override {
        const std::string key = claimKey(replayId);
        RedisReply r = checked(client_.command(key, {"GET", key}));
        if (r->type != REDIS_REPLY_STRING) return std::nullopt;
        const std::string v = str(r.get());
        // The player ends at the first newline and the number starts after the last. In
        // "p1\nmain\n42" they are at 2 and 7, which gives p1, main and 42. With fewer than two
        // newlines the value is no claim.
        const auto nl = v.find('\n'), nl2 = v.rfind('\n');
        if (nl == std::string::npos || nl2 == nl) return std::nullopt;
        return ReplayClaim{v.substr(0, nl), v.substr(nl + 1, nl2 - nl - 1),
                           std::strtoll(v.c_str() + nl2 + 1, nullptr, 10)};
    }

    // Comparing and deleting happen in one script, so a claim that another player makes in between
    // is not deleted. Releasing a missing claim does nothing.
    void releaseReplay(const std::string& replayId, const std::string& playerId) override {
        const std::string key = claimKey(replayId);
        script(key, kRelease, {key}, {playerId});
    }

private:
    // The client hands error replies back as ordinary replies, so each result passes through here
    // before it is read. Nil is not an error: callers check the type for it.
    static RedisReply checked(RedisReply r) {
        if (!r) throw StorageError("redis: no answer");
        if (r->type == REDIS_REPLY_ERROR) throw StorageError("redis: " + std::string(r->str, r->len));
        return r;
    }

    // EVALSHA, loading the script with EVAL the first time a node lacks it.
    RedisReply script(const std::string& slotKey, const char* body, const std::vector<std::string>& keys,
                      const std::vector<std::string>& args, bool idempotent = true, bool durable = false) {
        // The key count tells Redis where the keys end and the arguments begin. EVAL has the same
        // layout, so a switch to it replaces only the first two words.
        std::vector<std::string> cmd{"EVALSHA", sha1Hex(body), std::to_string(keys.size())};
        cmd.insert(cmd.end(), keys.begin(), keys.end());
        cmd.insert(cmd.end(), args.begin(), args.end());
        auto run = [&] { return durable ? client_.durable(slotKey, cmd) : client_.command(slotKey, cmd, idempotent); };
        RedisReply r = run();
        // NOSCRIPT means that nothing ran, so the second run is no repetition, even for a script
        // that must not run twice. Each node caches scripts for itself, so this can happen again
        // after a slot moves. The lambda holds cmd by reference and sends the changed words.
        if (r && r->type == REDIS_REPLY_ERROR && std::string_view(r->str, r->len).substr(0, 8) == "NOSCRIPT") {
            cmd[0] = "EVAL";
            cmd[1] = body;
            r = run();
        }
        return checked(std::move(r));
    }

    // Scores, names and info are gathered by one script, so a page cannot mix the states before
    // and after a submission.
    Page read(const std::string& board, Span span, Millis now, const std::vector<std::string>& args) {
        RedisReply r = script(zsetKey(board, span, now), kRead.c_str(),
                              {zsetKey(board, span, now), infoKey(board, span, now), namesKey(board)}, args);
        Page p;
        if (r->type != REDIS_REPLY_ARRAY || r->elements < 2) throw StorageError("redis: odd answer to a read");
        p.total = static_cast<long>(num(r->element[0]));
        const long start = static_cast<long>(num(r->element[1]));
        // Four values per entry follow the total and the start. With start 20, the entry at k = 6
        // is the second one and gets rank 20 + 1 + 1 = 22. A start of -1 comes with no entries, so
        // no rank is made from it.
        for (std::size_t k = 2; k + 3 < r->elements; k += 4) {
            Entry e;
            e.rank = start + 1 + static_cast<long>((k - 2) / 4);
            e.playerId = str(r->element[k]);
            e.score = num(r->element[k + 1]);
            e.displayName = str(r->element[k + 2]);
            // "tag\nat_ms\nmember", or "tag\nat_ms" from before members held the time.
            std::string info = str(r->element[k + 3]);
            // A colon after the last newline marks the member line, which is cut off first.
            // "gold\n1700000000000\n8299999999999:p1" then leaves the tag gold and the time
            // 1700000000000. Without any newline the whole text is the tag and atMs keeps its
            // default.
            auto nl = info.rfind('\n');
            if (nl != std::string::npos && info.find(':', nl) != std::string::npos) {
                info.resize(nl);
                nl = info.rfind('\n');
            }
            e.tag = info.substr(0, nl);
            if (nl != std::string::npos) e.atMs = std::strtoll(info.c_str() + nl + 1, nullptr, 10);
            p.entries.push_back(std::move(e));
        }
        return p;
    }

    RedisClient client_;
};

}  // namespace

// The client connects while it is constructed, so an unreachable server throws StorageError here
// and not at the first request.
std::unique_ptr<Storage> openRedisStorage(const std::string& hostPort) {
    return std::make_unique<RedisStorage>(hostPort);
}

// Sends nothing: it returns the script and the words that RedisStorage::top would send, for a
// caller that runs the read itself. The first three words are keys and the rest arguments, so any
// change to the keys or arguments of read must be made here too.
RedisPageRead redisTopRead(const std::string& board, Span span, Millis now, long offset, int limit) {
    return {kRead,
            {zsetKey(board, span, now), infoKey(board, span, now), namesKey(board), "top", std::to_string(offset),
             std::to_string(limit)}};
}

}  // namespace salvo::server
