#include "redis_client.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "score_types.h"

namespace salvo::server {

void ReplyFree::operator()(redisReply* r) const { freeReplyObject(r); }

namespace {

constexpr int kMaxRedirects = 8;
// A stalled node must cost a request well under the game's own timeout (5 s), over every hop.
constexpr timeval kConnectTimeout{1, 0}, kIoTimeout{1, 500000};
// Requests waiting at once on a node that was slow lately (an answer over 250 ms or a failure in
// the last 2 s): a stalled node holds at most this many request threads, the others fail at once
// and leave the rest to the other boards and /healthz. A quick node takes any number.
constexpr int kMaxInFlightOnASlowNode = 8;
constexpr auto kSlowAnswer = std::chrono::milliseconds(250);
constexpr auto kSlowLately = std::chrono::seconds(2);
// How long a durable write waits for a replica to hold it.
constexpr int kReplicaWaitMs = 500;
constexpr auto kMapLifetime = std::chrono::seconds(2);

// Why a command failed on its connection, and whether it may have run all the same.
struct SendError : StorageError {
    SendError(const std::string& what, bool maybeDone, bool timedOut)
        : StorageError(what), maybeDone(maybeDone), timedOut(timedOut) {}
    bool maybeDone, timedOut;
};

// CRC-16 with polynomial 0x1021, start value 0 and the high bit first. It has to match the
// cluster's own function bit for bit, or commands go to the wrong node.
std::uint16_t crc16(std::string_view s) {
    std::uint16_t crc = 0;
    for (unsigned char c : s) {
        crc ^= static_cast<std::uint16_t>(c << 8);
        for (int i = 0; i < 8; ++i) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

bool isError(const redisReply* r, std::string_view prefix) {
    return r && r->type == REDIS_REPLY_ERROR && std::string_view(r->str, r->len).substr(0, prefix.size()) == prefix;
}

// "MOVED 3999 127.0.0.1:6381" -> "127.0.0.1:6381"
std::string redirectAddress(const redisReply* r) {
    std::string_view s(r->str, r->len);
    return std::string(s.substr(s.rfind(' ') + 1));
}

struct ContextFree {
    void operator()(redisContext* c) const { redisFree(c); }
};
using ContextPtr = std::unique_ptr<redisContext, ContextFree>;

}  // namespace

// Only the first '{' and the next '}' count, and there must be something between them:
// "{lb:daily}:names" hashes just "lb:daily", while "{}x" is hashed whole.
unsigned redisSlot(std::string_view key) {
    const auto open = key.find('{');
    if (open != std::string_view::npos) {
        const auto close = key.find('}', open + 1);
        if (close != std::string_view::npos && close > open + 1) key = key.substr(open + 1, close - open - 1);
    }
    return crc16(key) % 16384;
}

struct RedisClient::Node {
    std::string address, host;
    int port = 0;
    std::mutex mutex;
    std::vector<ContextPtr> idle;
    std::atomic<int> inFlight{0};
    std::atomic<std::chrono::steady_clock::time_point> failed{};

    std::atomic<std::chrono::steady_clock::time_point> slow{};

    bool failedLately() const { return std::chrono::steady_clock::now() - failed.load() < std::chrono::seconds(10); }
    bool slowLately() const { return std::chrono::steady_clock::now() - slow.load() < kSlowLately; }

    /// A connection, and whether it was kept from before (and may have been closed meanwhile).
    ContextPtr take(bool& reused) {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                ContextPtr c = std::move(idle.back());
                idle.pop_back();
                reused = true;
                return c;
            }
        }
        reused = false;
        return connect(kConnectTimeout, kIoTimeout);
    }
    ContextPtr connect(timeval connectTimeout, timeval ioTimeout) const {
        ContextPtr c(redisConnectWithTimeout(host.c_str(), port, connectTimeout));
        if (!c || c->err)
            throw SendError("redis: cannot reach " + address + (c ? std::string(": ") + c->errstr : std::string()),
                            false, c && c->err == REDIS_ERR_IO && errno == EINPROGRESS);
        redisSetTimeout(c.get(), ioTimeout);
        return c;
    }
    void dropIdle() {
        std::lock_guard lock(mutex);
        idle.clear();
    }
    void give(ContextPtr c) {
        std::lock_guard lock(mutex);
        idle.push_back(std::move(c));
    }
};

RedisClient::RedisClient(const std::string& hostPort) : seed_(hostPort) {
    slots_.fill(-1);
    Node& seed = node(hostPort);
    RedisReply r = send(seed, {"CLUSTER", "SLOTS"}, false, true);
    cluster_ = r && r->type == REDIS_REPLY_ARRAY;
    if (cluster_) refreshSlots();
    RedisReply pong = send(seed, {"PING"}, false, true);
    if (!pong || pong->type == REDIS_REPLY_ERROR)
        throw StorageError("redis: " + hostPort + " does not answer PING" +
                           (pong ? ": " + std::string(pong->str, pong->len) : std::string()));
}

RedisClient::~RedisClient() = default;

// Finds the node or adds it. Nodes are never removed and each sits behind its own pointer, so
// references and the indices in slots_ stay valid as the list grows. Takes mutex_, so the caller
// must not hold it.
RedisClient::Node& RedisClient::node(const std::string& address) {
    std::lock_guard lock(mutex_);
    for (auto& n : nodes_)
        if (n->address == address) return *n;
    auto n = std::make_unique<Node>();
    n->address = address;
    // The last colon separates the port, so a host may contain colons itself: "::1:6379" is host
    // "::1".
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) throw StorageError("redis: " + address + " is not HOST:PORT");
    n->host = address.substr(0, colon);
    try {
        n->port = std::stoi(address.substr(colon + 1));
    } catch (...) {
        throw StorageError("redis: " + address + " is not HOST:PORT");
    }
    nodes_.push_back(std::move(n));
    return *nodes_.back();
}

void RedisClient::refreshSlots(const std::string& avoid) {
    // Any node knows the whole map; ask the ones known until one answers.
    std::vector<std::string> known{seed_};
    {
        std::lock_guard lock(mutex_);
        for (auto& n : nodes_) known.push_back(n->address);
    }
    std::erase(known, avoid);
    // Nodes that failed lately are asked last: a stalled one would hold the map's reading.
    std::stable_partition(known.begin(), known.end(), [&](const std::string& a) { return !node(a).failedLately(); });
    for (const std::string& address : known) {
        RedisReply r;
        try {
            r = send(node(address), {"CLUSTER", "SLOTS"}, false, true);
        } catch (const StorageError&) {
            continue;
        }
        if (!r || r->type != REDIS_REPLY_ARRAY) continue;
        std::array<int, 16384> fresh;
        std::array<unsigned char, 16384> replicas{};
        fresh.fill(-1);
        for (std::size_t i = 0; i < r->elements; ++i) {
            const redisReply* range = r->element[i];
            if (range->elements < 3) continue;
            const redisReply* master = range->element[2];
            const std::string addr = std::string(master->element[0]->str, master->element[0]->len) + ":" +
                                     std::to_string(master->element[1]->integer);
            Node& n = node(addr);
            int index = 0;
            {
                std::lock_guard lock(mutex_);
                while (nodes_[static_cast<std::size_t>(index)].get() != &n) ++index;
            }
            for (long long s = range->element[0]->integer; s <= range->element[1]->integer; ++s) {
                fresh[static_cast<std::size_t>(s)] = index;
                replicas[static_cast<std::size_t>(s)] = static_cast<unsigned char>(
                    std::min<std::size_t>(range->elements - 3, 255));
            }
        }
        std::lock_guard lock(mutex_);
        slots_ = fresh;
        replicas_ = replicas;
        return;
    }
    throw StorageError("redis: no cluster node answers CLUSTER SLOTS");
}

std::string RedisClient::addressFor(unsigned slot) {
    std::lock_guard lock(mutex_);
    const int i = slots_[slot];
    // The seed will do for an unknown slot: if another node serves it, the MOVED reply names that
    // node.
    return i < 0 ? seed_ : nodes_[static_cast<std::size_t>(i)]->address;
}

RedisReply RedisClient::send(Node& n, const std::vector<std::string>& args, bool asking, bool idempotent,
                             int replicas) {
    struct Counted {
        std::atomic<int>& n;
        ~Counted() { --n; }
    } counted{n.inFlight};
    if (++n.inFlight > kMaxInFlightOnASlowNode && n.slowLately())
        throw SendError("redis: " + n.address + " is slow to answer: too many requests wait for it", false, false);
    const auto began = std::chrono::steady_clock::now();
    struct Timed {
        Node& n;
        std::chrono::steady_clock::time_point began;
        ~Timed() {
            const auto now = std::chrono::steady_clock::now();
            if (now - began > kSlowAnswer) n.slow = now;
        }
    } timed{n, began};
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    for (int attempt = 0;; ++attempt) {
        bool reused = false;
        ContextPtr c = n.take(reused);
        if (asking) redisAppendCommand(c.get(), "ASKING");
        redisAppendCommandArgv(c.get(), static_cast<int>(args.size()), argv.data(), lens.data());
        // Written whole, or not run at all; once written, a failure leaves it unknown whether it ran.
        int written = 0;
        bool sent = true;
        while (sent && !written) sent = redisBufferWrite(c.get(), &written) == REDIS_OK;
        void* raw = nullptr;
        bool ok = sent;
        if (ok && asking) {
            ok = redisGetReply(c.get(), &raw) == REDIS_OK;
            if (ok) freeReplyObject(raw);
        }
        if (ok) ok = redisGetReply(c.get(), &raw) == REDIS_OK;
        const int error = errno;
        if (ok) {
            RedisReply reply(static_cast<redisReply*>(raw));
            if (replicas > 0 && reply->type != REDIS_REPLY_ERROR) {
                // WAIT counts the replicas that acknowledged this connection's writes so far.
                RedisReply held(static_cast<redisReply*>(redisCommand(c.get(), "WAIT 1 %d", kReplicaWaitMs)));
                if (!held || held->type != REDIS_REPLY_INTEGER)
                    throw SendError("redis: " + n.address + ": no answer to WAIT", true, !held);
                n.give(std::move(c));
                if (held->integer < 1)
                    throw StorageError("redis: the write reached no replica of " + n.address + " in time");
                return reply;
            }
            n.give(std::move(c));
            return reply;
        }
        const bool timedOut = c->err == REDIS_ERR_IO && (error == EAGAIN || error == EWOULDBLOCK);
        const std::string why = timedOut ? std::string("no answer in time") : std::string(c->errstr);
        n.dropIdle();  // the others were opened before the same fault
        n.failed = n.slow = std::chrono::steady_clock::now();
        // A kept connection the server closed meanwhile fails at once: once more on a new one, if
        // running the command twice is harmless or it never left. A node that does not answer in
        // time gets no second wait.
        if (attempt == 0 && reused && !timedOut && (idempotent || !sent)) continue;
        throw SendError("redis: " + n.address + ": " + why, sent, timedOut);
    }
}

RedisReply RedisClient::command(std::string_view key, const std::vector<std::string>& args, bool idempotent) {
    return run(key, args, idempotent, false);
}

RedisReply RedisClient::durable(std::string_view key, const std::vector<std::string>& args) {
    return run(key, args, true, true);
}

RedisReply RedisClient::run(std::string_view key, const std::vector<std::string>& args, bool idempotent, bool durable) {
    // The map is read again now and then, not only after a failure: a promotion or a new replica
    // shows in it within seconds.
    auto read = mapRead_.load();
    const auto now = Clock::now();
    if (cluster_ && now - read > kMapLifetime && mapRead_.compare_exchange_strong(read, now)) {
        try {
            refreshSlots();
        } catch (const StorageError&) {}
    }
    const unsigned slot = redisSlot(key);
    std::string address = cluster_ ? addressFor(slot) : seed_;
    bool asking = false;
    for (int hop = 0; hop < kMaxRedirects; ++hop) {
        RedisReply r;
        int replicas = 0;
        if (durable && cluster_) {
            std::lock_guard lock(mutex_);
            replicas = replicas_[slot];
        }
        try {
            r = send(node(address), args, asking, idempotent, replicas);
        } catch (const SendError& e) {
            // A node that went away may have handed its slots on (failover): look again once, and
            // go on only to another node, and only if sending again is harmless.
            if (!cluster_ || hop > 0 || (e.maybeDone && !idempotent)) throw;
            refreshSlots(address);
            const std::string next = addressFor(redisSlot(key));
            if (next == address) throw;
            address = next;
            continue;
        }
        asking = false;
        if (isError(r.get(), "MOVED ")) {
            ++moved_;
            address = redirectAddress(r.get());
            refreshSlots();
            continue;
        }
        if (isError(r.get(), "ASK ")) {
            ++asked_;
            address = redirectAddress(r.get());
            asking = true;
            continue;
        }
        if (isError(r.get(), "TRYAGAIN") || isError(r.get(), "CLUSTERDOWN")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 << hop));
            if (cluster_) refreshSlots();
            address = cluster_ ? addressFor(redisSlot(key)) : seed_;
            continue;
        }
        return r;
    }
    throw StorageError("redis: too many redirections for one command");
}

std::vector<std::string> RedisClient::masters() {
    std::vector<std::string> out;
    if (!cluster_) return {seed_};
    std::lock_guard lock(mutex_);
    std::vector<bool> seen(nodes_.size());
    for (int i : slots_)
        if (i >= 0 && !seen[static_cast<std::size_t>(i)]) {
            seen[static_cast<std::size_t>(i)] = true;
            out.push_back(nodes_[static_cast<std::size_t>(i)]->address);
        }
    return out;
}

bool RedisClient::reachable(std::chrono::milliseconds budget) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + budget;
    for (const std::string& address : masters()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        const timeval t{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
        try {
            ContextPtr c = node(address).connect(t, t);
            RedisReply r(static_cast<redisReply*>(redisCommand(c.get(), "PING")));
            if (!r || r->type == REDIS_REPLY_ERROR) return false;
        } catch (const StorageError&) {
            return false;
        }
    }
    return true;
}

std::vector<RedisReply> RedisClient::onEveryMaster(const std::vector<std::string>& args) {
    std::vector<RedisReply> out;
    for (const auto& m : masters()) out.push_back(send(node(m), args, false, true));
    return out;
}

}  // namespace salvo::server
