#include "check_queue_redis.h"

#include <hiredis/hiredis.h>

#include <string_view>

#include "accounts.h"
#include "score_types.h"

namespace salvo::server {
namespace {

// Counts are one hash: a field per account with jobs in flight, and "" for all of them. A job is
// counted from its XADD until its first acknowledgement, in the same scripts, so they never drift.
constexpr const char* kEnqueue = R"(
local counts, stream, job = KEYS[1], KEYS[2], KEYS[3]
local account, perAccount, capacity = ARGV[1], tonumber(ARGV[2]), tonumber(ARGV[3])
if tonumber(redis.call('HGET', counts, '') or '0') >= capacity then return 1 end
if tonumber(redis.call('HGET', counts, account) or '0') >= perAccount then return 2 end
redis.call('HINCRBY', counts, '', 1)
redis.call('HINCRBY', counts, account, 1)
redis.call('XADD', stream, '*', 'id', ARGV[4], 'account', account, 'payload', ARGV[5])
redis.call('SET', job, account)
return 0
)";

// The outcome and the acknowledgement go together: a checker that dies has done both or neither.
constexpr const char* kFinish = R"(
local stream, counts, out, job = KEYS[1], KEYS[2], KEYS[3], KEYS[4]
local entry, group, account = ARGV[1], ARGV[2], ARGV[3]
local kept = redis.call('SET', out, ARGV[4], 'NX', 'PX', ARGV[5])
if redis.call('XACK', stream, group, entry) == 1 then
  redis.call('XDEL', stream, entry)
  if redis.call('HINCRBY', counts, account, -1) <= 0 then redis.call('HDEL', counts, account) end
  redis.call('HINCRBY', counts, '', -1)
  redis.call('DEL', job)
end
if kept then return 1 end
return 0
)";

std::string_view text(const redisReply* r) { return {r->str, r->len}; }

RedisReply checked(RedisReply r) {
    if (!r) throw StorageError("redis: no answer");
    if (r->type == REDIS_REPLY_ERROR) throw StorageError("redis: " + std::string(text(r.get())));
    return r;
}

}  // namespace

RedisCheckQueue::RedisCheckQueue(RedisClient& redis, RedisCheckQueueLimits limits, std::string name)
    : redis_(redis), limits_(limits), tag_("{" + name + "-checks}"), stream_(key("jobs")) {
    // From the stream's start, so jobs queued before any checker came are read too.
    RedisReply r = redis_.command(stream_, {"XGROUP", "CREATE", stream_, group_, "0", "MKSTREAM"});
    if (r && r->type == REDIS_REPLY_ERROR && text(r.get()).substr(0, 9) == "BUSYGROUP") return;
    checked(std::move(r));
}

RedisReply RedisCheckQueue::script(const char* body, const std::vector<std::string>& keys,
                                   const std::vector<std::string>& args, bool idempotent) {
    std::vector<std::string> cmd{"EVAL", body, std::to_string(keys.size())};
    cmd.insert(cmd.end(), keys.begin(), keys.end());
    cmd.insert(cmd.end(), args.begin(), args.end());
    return checked(redis_.command(stream_, cmd, idempotent));
}

RedisCheckQueue::Admission RedisCheckQueue::enqueue(const std::string& account, const std::string& payload) {
    Admission a;
    const std::string id = randomHex(16);
    // Sent once only: a lost answer to an XADD may hide a job queued, and a second would check it twice.
    RedisReply r = script(kEnqueue, {key("counts"), stream_, key("job:" + id)},
                          {account, std::to_string(limits_.perAccount), std::to_string(limits_.capacity), id, payload},
                          false);
    if (r->type != REDIS_REPLY_INTEGER) throw StorageError("redis: odd answer to a queued check");
    if (r->integer == 1)
        a.refusal = Refusal::Full;
    else if (r->integer == 2)
        a.refusal = Refusal::AccountFull;
    else
        a.id = id;
    return a;
}

std::optional<RedisCheckQueue::Job> RedisCheckQueue::firstJob(const redisReply* entries) {
    if (!entries || entries->type != REDIS_REPLY_ARRAY || entries->elements == 0) return std::nullopt;
    const redisReply* e = entries->element[0];
    if (e->type != REDIS_REPLY_ARRAY || e->elements < 2 || e->element[1]->type != REDIS_REPLY_ARRAY)
        return std::nullopt;
    Job job;
    job.entry = std::string(text(e->element[0]));
    const redisReply* f = e->element[1];
    for (std::size_t i = 0; i + 1 < f->elements; i += 2) {
        const std::string_view name = text(f->element[i]);
        std::string value(text(f->element[i + 1]));
        if (name == "id")
            job.id = std::move(value);
        else if (name == "account")
            job.account = std::move(value);
        else if (name == "payload")
            job.payload = std::move(value);
    }
    if (job.id.empty()) {
        // Not one of ours: acknowledge it so it is not handed out for ever.
        redis_.command(stream_, {"XACK", stream_, group_, job.entry});
        return std::nullopt;
    }
    return job;
}

std::optional<RedisCheckQueue::Job> RedisCheckQueue::take(const std::string& consumer, std::chrono::milliseconds wait) {
    RedisReply claimed = checked(redis_.command(
        stream_,
        {"XAUTOCLAIM", stream_, group_, consumer, std::to_string(limits_.claimAfter.count()), "0-0", "COUNT", "1"}));
    if (claimed->type == REDIS_REPLY_ARRAY && claimed->elements >= 2)
        if (auto job = firstJob(claimed->element[1])) {
            RedisReply p = checked(redis_.command(stream_, {"XPENDING", stream_, group_, job->entry, job->entry, "1"}));
            if (p->type == REDIS_REPLY_ARRAY && p->elements == 1 && p->element[0]->type == REDIS_REPLY_ARRAY &&
                p->element[0]->elements >= 4 && p->element[0]->element[3]->type == REDIS_REPLY_INTEGER)
                job->deliveries = static_cast<long>(p->element[0]->element[3]->integer);
            return job;
        }
    // Lost answers are harmless here: an entry delivered to a read whose answer was lost stays
    // pending on this consumer and is claimed again after claimAfter.
    RedisReply read = checked(redis_.command(stream_, {"XREADGROUP", "GROUP", group_, consumer, "COUNT", "1", "BLOCK",
                                                       std::to_string(wait.count()), "STREAMS", stream_, ">"}));
    if (read->type != REDIS_REPLY_ARRAY || read->elements == 0) return std::nullopt;
    const redisReply* s = read->element[0];
    if (s->type != REDIS_REPLY_ARRAY || s->elements < 2) return std::nullopt;
    return firstJob(s->element[1]);
}

bool RedisCheckQueue::hold(const Job& job, const std::string& consumer) {
    // Claiming it again for its own holder resets its idle time.
    RedisReply r = checked(redis_.command(stream_, {"XCLAIM", stream_, group_, consumer, "0", job.entry, "JUSTID"}));
    return r->type == REDIS_REPLY_ARRAY && r->elements == 1;
}

bool RedisCheckQueue::finish(const Job& job, const std::string& outcome) {
    RedisReply r = script(kFinish, {stream_, key("counts"), key("out:" + job.id), key("job:" + job.id)},
                          {job.entry, group_, job.account, outcome, std::to_string(limits_.keepOutcome.count())}, true);
    return r->type == REDIS_REPLY_INTEGER && r->integer == 1;
}

bool RedisCheckQueue::done(const Job& job) {
    RedisReply r = checked(redis_.command(stream_, {"EXISTS", key("out:" + job.id)}));
    return r->type == REDIS_REPLY_INTEGER && r->integer == 1;
}

std::optional<std::string> RedisCheckQueue::outcome(const std::string& id) {
    RedisReply r = checked(redis_.command(stream_, {"GET", key("out:" + id)}));
    if (r->type != REDIS_REPLY_STRING) return std::nullopt;
    return std::string(text(r.get()));
}

std::optional<std::string> RedisCheckQueue::owner(const std::string& id) {
    RedisReply r = checked(redis_.command(stream_, {"GET", key("job:" + id)}));
    if (r->type != REDIS_REPLY_STRING) return std::nullopt;
    return std::string(text(r.get()));
}

std::size_t RedisCheckQueue::inFlight() { return inFlight(""); }

std::size_t RedisCheckQueue::inFlight(const std::string& account) {
    RedisReply r = checked(redis_.command(stream_, {"HGET", key("counts"), account}));
    if (r->type != REDIS_REPLY_STRING) return 0;
    return static_cast<std::size_t>(std::stoll(std::string(text(r.get()))));
}

}  // namespace salvo::server
