#pragma once
// A small synchronous Redis client over hiredis, shared by all request threads. On a Redis
// Cluster it keeps the slot map, sends each command to the node serving its key's slot and
// follows MOVED (the map changed: fetch it again) and ASK (one command goes to the importing node).
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct redisReply;
struct redisContext;

namespace salvo::server {

struct ReplyFree {
    void operator()(redisReply* r) const;
};
using RedisReply = std::unique_ptr<redisReply, ReplyFree>;

/// Cluster slot of a key: CRC16 of its hash tag ({...}) or of the whole key, mod 16384.
unsigned redisSlot(std::string_view key);

class RedisClient {
public:
    /// Connects to `hostPort` and finds out whether it is a cluster node. Throws StorageError.
    explicit RedisClient(const std::string& hostPort);
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    /// Runs one command on the node that serves `key`'s slot. An error reply is returned as it
    /// is; redirections and lost connections are handled here, and throw StorageError when the
    /// node cannot be reached. A command that may have run before its connection failed is sent
    /// again only when `idempotent` (doing it twice does what doing it once did).
    RedisReply command(std::string_view key, const std::vector<std::string>& args, bool idempotent = true);
    /// The same for a write that must outlive the loss of its master: on a cluster whose master
    /// has replicas, it succeeds only once a replica holds it (WAIT), and throws StorageError when
    /// none does in time.
    RedisReply durable(std::string_view key, const std::vector<std::string>& args);
    /// Whether every master answers PING within `budget` in all, on connections of their own.
    bool reachable(std::chrono::milliseconds budget);
    /// The same on every master (PING, FLUSHALL for tests); one reply per master.
    std::vector<RedisReply> onEveryMaster(const std::vector<std::string>& args);

    bool cluster() const { return cluster_; }
    /// Redirections followed so far (for tests and metrics).
    long moved() const { return moved_; }
    long asked() const { return asked_; }

private:
    struct Node;
    Node& node(const std::string& address);
    /// Reads the slot map again from any node but `avoid` (one that just failed).
    void refreshSlots(const std::string& avoid = {});
    std::string addressFor(unsigned slot);
    RedisReply send(Node& n, const std::vector<std::string>& args, bool asking, bool idempotent, int replicas = 0);
    RedisReply run(std::string_view key, const std::vector<std::string>& args, bool idempotent, bool durable);
    std::vector<std::string> masters();

    std::string seed_;
    bool cluster_ = false;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::array<int, 16384> slots_{};               // index into nodes_, -1 unknown
    std::array<unsigned char, 16384> replicas_{};  // replicas of each slot's master
    long moved_ = 0, asked_ = 0;
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::time_point> mapRead_{Clock::now()};
};

}  // namespace salvo::server
