#pragma once
// Accounts and best scores on Redis or a Redis Cluster. Every key of one leaderboard carries the
// hash tag {lb:<id>}, so one leaderboard lives in one slot and each request is one script on one
// node. Best scores are sorted sets per leaderboard, span and period; the day's and the week's
// expire after their period. Players are hashes {p:<id>}.
#include <memory>
#include <string>
#include <vector>

#include "score_types.h"

namespace salvo::server {

class RedisClient;

/// Connects to a Redis server or any node of a cluster; throws StorageError.
std::unique_ptr<Storage> openRedisStorage(const std::string& hostPort);

/// A top page's read as the server sends it: its script, keys and arguments after EVALSHA's count
/// of keys, so a benchmark can run the very same read straight against Redis.
struct RedisPageRead {
    std::string script;
    std::vector<std::string> keysAndArgs;
};
RedisPageRead redisTopRead(const std::string& board, Span span, Millis now, long offset, int limit);

}  // namespace salvo::server
