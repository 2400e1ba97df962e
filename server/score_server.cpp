/*
 * Serves player accounts, game tickets and leaderboards as JSON over HTTP, and ranks a new score
 * only after its replay has been played through a checker. A request passes the address limit
 * first, then a route handler that signs the player in, spends the player's own allowance where it
 * writes, and reads or changes storage. A submission is queued, either in the pool of this process
 * or in Redis, and answered 202 with an id to poll; both ways end in settle(), which turns the
 * checker's verdict into the final answer. The constructor sets up the routes, bind() has to
 * succeed before run(), and the destructor waits for checks still being played, because they use
 * this object.
 */
#include "score_server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "accounts.h"
#include "base64.h"
#include "chain_rule.h"
#include "check_queue_redis.h"

namespace salvo::server {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

namespace {

// Upper bound of limit in top(), around() and their error texts, which spell out the number and
// have to change with it.
constexpr int kMaxPage = 100;
// Counted in bytes of UTF-8, not in letters; the error text in submit() repeats the number.
constexpr std::size_t kMaxTag = 64;
/// Tokens of the player's write limit a refused replay takes: ten seconds of submissions at the default rate.
constexpr double kRefusedCheckCost = 10;

// The pre-routing handler, the route handler and the logger of one request run on one thread, so
// these two carry its start and route between them without a lock.
thread_local std::chrono::steady_clock::time_point tRequestStart;
// Only the pointer is kept, so a route name has to outlive the request; the ones set below are
// string literals.
thread_local const char* tRoute = "unknown";

// Time for the rate limits, from the steady clock: setting the system clock neither refills nor
// drains an allowance.
double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void answer(Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// The body set here is never empty, and the error handler in routes() leaves such bodies alone, so
// this text reaches the client as written.
void fail(Response& res, int status, const std::string& code, const std::string& message) {
    answer(res, status, {{"error", code}, {"message", message}});
}

/// Players may choose the same name: the first digits of the id tell them apart wherever names show.
std::string shortId(const std::string& playerId) { return playerId.substr(0, 6); }

// Gives the plain name; pageJson() replaces it where several players on a page share one.
json entryJson(const Entry& e) {
    return {{"rank", e.rank},
            {"player_id", e.playerId},
            {"short_id", shortId(e.playerId)},
            {"display_name", e.displayName},
            {"score", e.score},
            {"tag", e.tag},
            {"at_ms", e.atMs}};
}

// The enumerator's value is the index into bests, so SpanBests needs a slot for every span in
// kSpans.
json rankedJson(const std::string& player, const SpanBests& bests) {
    json spans = json::object();
    for (Span span : kSpans) {
        const SpanBest& sb = bests[static_cast<std::size_t>(span)];
        spans[spanName(span)] = {{"score", sb.score}, {"new_best", sb.newBest}, {"tag", sb.tag}};
    }
    return {{"status", "ranked"}, {"player_id", player}, {"spans", std::move(spans)}};
}

// A check queued for the checker processes; its outcome names its account, so nobody else reads it.
CheckPool::Status pollElsewhere(RedisCheckQueue& queue, const std::string& id, const std::string& account) {
    // Returned as constructed when the id is unknown or belongs to someone else, so the two cases
    // look alike to the caller.
    CheckPool::Status s;
    std::optional<std::string> out = queue.outcome(id);
    if (!out) {
        // Waiting also covers a check already being played, since only its owner is looked up
        // here; ahead keeps its default.
        if (queue.owner(id) == account) {
            s.state = CheckPool::Status::Waiting;
            return s;
        }
        // Its outcome may have come between the two reads: a check's owner goes as its outcome comes.
        out = queue.outcome(id);
    }
    if (out) {
        // With exceptions switched off, damaged text parses to a discarded value, for which
        // is_object() is false.
        const json o = json::parse(*out, nullptr, false);
        if (o.is_object() && o.value("account", "") == account && o["status"].is_number_integer() &&
            o["body"].is_string()) {
            s.state = CheckPool::Status::Done;
            // The body is JSON text already and goes to the client unparsed, by way of
            // checkStatus().
            s.answer = {o["status"].get<int>(), o["body"].get<std::string>()};
        }
    }
    return s;
}

// poll_ms asks for half a second, which the Retry-After header sent alongside cannot express in
// its whole seconds.
json checkingJson(const std::string& id, const std::string& player, std::size_t ahead) {
    return {{"status", "checking"}, {"check", id}, {"player_id", player}, {"ahead", ahead}, {"poll_ms", 500}};
}

json pageJson(const BoardConfig& b, Span span, const Page& p) {
    json entries = json::array();
    std::map<std::string, int> named;
    // Names are counted in a pass of their own so that the first of two equal names is marked as
    // well. For a page of Ann, Bo, Ann the count of Ann is 2, and both her rows become "Ann #" and
    // six digits of the id, while Bo stays plain.
    for (const Entry& e : p.entries) ++named[e.displayName];
    for (const Entry& e : p.entries) {
        json j = entryJson(e);
        // Two players of one name on a page: each shown with its short id, so neither passes for the other.
        if (named[e.displayName] > 1) j["display_name"] = e.displayName + " #" + shortId(e.playerId);
        entries.push_back(std::move(j));
    }
    return {{"leaderboard", {{"id", b.id}, {"name", b.name}}},
            {"span", spanName(span)},
            {"total", p.total},
            {"entries", std::move(entries)}};
}

// A whole number in [lo, hi] from a query parameter; `fallback` when absent.
std::optional<long> intParam(const Request& req, const char* name, long fallback, long lo, long hi) {
    if (!req.has_param(name)) return fallback;
    // A parameter that is present but empty is refused; the fallback is for an absent one only.
    const std::string v = req.get_param_value(name);
    // At most 12 digits keeps n below 10^12, so the sum below cannot overflow a 64-bit long, and
    // the range test sees the true value.
    if (v.empty() || v.size() > 12) return std::nullopt;
    long n = 0;
    for (char c : v) {
        // Signs, spaces and points are refused too, so "-1" and "+5" give nullopt. "020" passes
        // and is read as 0, 2, 20.
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < lo || n > hi) return std::nullopt;
    return n;
}

// UTC with milliseconds, for the log. A system time of 1700000000123 ms gives
// "2023-11-14T22:13:20.123Z".
std::string isoTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    // The reentrant form, because several threads write log lines at once and gmtime() shares one
    // buffer between them.
    gmtime_r(&t, &tm);
    char buf[96];
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

// Paths can carry anything a client sends; the log keeps one line and printable bytes only.
std::string printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s.substr(0, 200)) out += (c < 0x20 || c >= 0x7f) ? '?' : static_cast<char>(c);
    return out;
}

}  // namespace

// Accepts the same characters and the same length, 1 to 64, as the board pattern in routes(), so
// an accepted id can be reached by its path. Change both together. Braces are refused as well,
// which keeps an id whole inside a Redis hash tag. The cast matters because isalnum() is undefined
// for negative values.
bool isBoardId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// The limits and tickets_ are built from config_, not from the moved-from parameter, so the class
// has to declare config_ before them: members are initialised in declaration order, whatever the
// order written here. Storage and the pool are held by reference and must outlive the server.
// Servers meant to read each other's tickets need the same ticketKey in their configuration, as an
// empty one is replaced by randomTicketKey()'s.
ScoreServer::ScoreServer(ServerConfig config, Storage& storage, CheckPool& checks)
    : config_(std::move(config)), storage_(storage), checks_(checks),
      perAddress_(config_.addressRate, config_.addressBurst), perPlayer_(config_.playerRate, config_.playerBurst),
      newAccounts_(config_.accountRate, config_.accountBurst),
      tickets_(config_.ticketKey.empty() ? randomTicketKey() : config_.ticketKey),
      http_(std::make_unique<httplib::Server>()) {
    if (!config_.log) {
        // Static, so that all servers in the process share one lock and their lines do not mix on
        // stderr; the lambda can use it without capturing it.
        static std::mutex stderrMutex;
        config_.log = [](const std::string& line) {
            std::lock_guard lock(stderrMutex);
            std::fprintf(stderr, "%s\n", line.c_str());
        };
    }
    routes();
}

ScoreServer::~ScoreServer() {
    // The listener is stopped before the pool, so that new connections do not bring in checks
    // while the pool winds down.
    stop();
    // The checks being played finish into this server's storage and limits: they end before it does.
    checks_.stop();
    // Each queued check's finish callback holds this object's pointer. The wait is bounded at a
    // day, far beyond what is left to play after the stop.
    checks_.waitIdle(std::chrono::hours(24));
}

// Wall-clock milliseconds since the epoch, for storage, periods and tickets. A clock set in the
// configuration changes these only: the rate limits and the log's timestamps read their own
// clocks.
Millis ScoreServer::now() const {
    if (config_.clock) return config_.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The result is the key of the request, new-account and pool limits as well as the address in the
// log.
std::string ScoreServer::address(const Request& req) const {
    // Only a proxy named in the configuration speaks for its clients; anyone else's header is ignored.
    if (!req.has_header("X-Real-IP") || std::find(config_.trustedProxies.begin(), config_.trustedProxies.end(),
                                                  req.remote_addr) == config_.trustedProxies.end())
        return req.remote_addr;
    const std::string claimed = req.get_header_value("X-Real-IP");
    unsigned char ip[sizeof(in6_addr)];
    // inet_pton() gives 1 only for a complete, well-formed address, and the buffer is large enough
    // for either family. An empty or garbled header falls through to the proxy's own address, so
    // no free text becomes a key of the limits.
    if (inet_pton(AF_INET, claimed.c_str(), ip) == 1 || inet_pton(AF_INET6, claimed.c_str(), ip) == 1) return claimed;
    return req.remote_addr;
}

// The pointer leads into config_.boards and is good only while that vector is unchanged; nullptr
// when no id is equal. Callers that outlive the request copy what they need, as submit() does.
const BoardConfig* ScoreServer::board(const std::string& id) const {
    for (const auto& b : config_.boards)
        if (b.id == id) return &b;
    return nullptr;
}

// When this returns nullopt the 401 is already written and the caller just returns. The one
// exception is a missing header with required false, where nothing is written; boards() therefore
// tests for the header itself. Credentials that are present but wrong are refused even where
// signing in is optional.
std::optional<AccountRecord> ScoreServer::authorised(const Request& req, Response& res, bool required) {
    if (!req.has_header("Authorization")) {
        if (required) fail(res, 401, "sign_in_required", "this request needs the player's id and secret");
        return std::nullopt;
    }
    const auto creds = parseAuthorization(req.get_header_value("Authorization"));
    std::optional<AccountRecord> account;
    if (creds) account = storage_.account(creds->playerId);
    // An unreadable header, an unknown id and a wrong secret share one answer, which does not say
    // which of them it was.
    if (!account || !secretMatches(*account, creds->secret)) {
        fail(res, 401, "invalid_account", "the player id and secret do not match an account");
        return std::nullopt;
    }
    return account;
}

void ScoreServer::routes() {
    httplib::Server& s = *http_;
    // httplib calls this when it begins to listen, and it owns and deletes the pool returned.
    s.new_task_queue = [n = config_.httpThreads] { return new httplib::ThreadPool(static_cast<std::size_t>(n)); };
    s.set_payload_max_length(config_.maxBodyBytes);
    s.set_read_timeout(10, 0);
    s.set_write_timeout(10, 0);
    // Each connection holds a request thread while it lasts, idle or not: a client's few idle
    // connections must not keep every other player waiting for long.
    s.set_keep_alive_timeout(kIdleConnectionSeconds);
    s.set_tcp_nodelay(true);  // small JSON answers: no waiting for a delayed ACK

    // Runs before routing and before the body is read, and Handled ends the request there. Threads
    // are reused, so both thread-locals are reset here; otherwise the log and metrics would carry
    // the last request's time and route.
    s.set_pre_routing_handler([this](const Request& req, Response& res) {
        tRequestStart = std::chrono::steady_clock::now();
        tRoute = "unknown";
        if (!perAddress_.allow(address(req), seconds())) {
            // Refused requests are counted under one name whatever path they asked for.
            tRoute = "limited";
            res.set_header("Retry-After", "1");
            fail(res, 429, "too_many_requests", "too many requests from this address; slow down");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // httplib calls this for error statuses. A body already there came from a handler's own fail()
    // and is kept; only errors raised by httplib itself, which have none, get a JSON text here.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        switch (res.status) {
            case 404: fail(res, 404, "not_found", "no such path; see docs/server.md"); break;
            case 413: fail(res, 413, "too_large", "the request body is too large"); break;
            case 414: fail(res, 414, "too_large", "the request path is too long"); break;
            default: fail(res, res.status, "bad_request", "the request could not be read");
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    // The exception is rethrown to learn its type. StorageError is tried first, so that a storage
    // fault becomes a 503 worth retrying and not a plain 500. The detail goes to the log, and the
    // client sees a fixed text.
    s.set_exception_handler([this](const Request&, Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const StorageError& e) {
            config_.log(isoTime() + " storage fault: " + printable(e.what()));
            fail(res, 503, "storage_unavailable", "scores cannot be read or kept just now; retry later");
            res.set_header("Retry-After", "5");
        } catch (const std::exception& e) {
            config_.log(isoTime() + " internal error: " + printable(e.what()));
            fail(res, 500, "internal_error", "the server failed to answer");
        }
    });
    // Called once the answer is complete, on the request's own thread. 0.01234 seconds is logged
    // as "12.34ms", while the metrics get the seconds unrounded.
    s.set_logger([this](const Request& req, const Response& res) {
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - tRequestStart).count();
        metrics_.request(tRoute, res.status, secs);
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.2fms", secs * 1000);
        config_.log(isoTime() + " " + printable(address(req)) + " " + printable(req.method) + " " +
                    printable(req.path) + " " + std::to_string(res.status) + " " + ms);
    });

    // Each handler names its route for the metrics.
    auto on = [](const char* route, auto fn) {
        return [route, fn](const Request& req, Response& res) {
            tRoute = route;
            fn(req, res);
        };
    };
    // Bodies are read through a bound whatever their framing: httplib holds back an oversized
    // Content-Length itself, but would read a chunked body whole.
    auto bounded = [this](const char* route, auto fn) {
        return [this, route, fn](const Request& req, Response& res, const httplib::ContentReader& read) {
            tRoute = route;
            std::string body;
            bool tooLarge = false;
            const bool whole = read([&](const char* data, std::size_t n) {
                // The assignment sets the flag and its negation returns false, which tells httplib
                // to stop reading. The test comes before the append, so body never exceeds the
                // bound: with 1000 allowed and 900 held, a piece of 200 is refused and 900 remain,
                // while a piece of 100 still fits.
                if (body.size() + n > config_.maxBodyBytes) return !(tooLarge = true);
                body.append(data, n);
                return true;
            });
            // Either the test above stopped the reading, or httplib refused the declared
            // Content-Length and set 413 itself. Both have to be caught before the general failure
            // below, which would answer 400.
            if (tooLarge || res.status == 413) {
                res.set_header("Connection", "close");  // the rest of the body is never read
                return fail(res, 413, "too_large", "the request body is too large");
            }
            if (!whole) return fail(res, 400, "bad_request", "the request body could not be read");
            // The request is const, so handlers get a copy carrying the body. The copied matches
            // still point into the path of req, which is fine only because fn finishes before this
            // call returns.
            Request withBody = req;
            withBody.body = std::move(body);
            fn(withBody, res);
        };
    };
    // Every other request with a body ends here, unread, so no path reads one unbounded.
    auto noSuchPath = [](const Request&, Response& res, const httplib::ContentReader&) {
        tRoute = "unknown";
        res.set_header("Connection", "close");
        fail(res, 404, "not_found", "no such path; see docs/server.md");
    };
    // Group 1 is the board's id in each route built on this, so the player's id in the entry route
    // is group 2. The class holds no slash, and a pattern has to match the whole path, so the bare
    // board route does not swallow "/top" or "/around".
    const std::string board = "/v1/leaderboards/([A-Za-z0-9_.\\-]{1,64})";
    // Passes the address limit like any other path, so a probe that asks more often than the limit
    // allows gets a 429.
    s.Get("/healthz", on("healthz", [this](const Request&, Response& res) {
              if (storage_.healthy())
                  answer(res, 200, {{"status", "ok"}, {"storage", storage_.kind()}});
              else
                  answer(res, 503, {{"status", "storage_unavailable"}, {"storage", storage_.kind()}});
          }));
    // The gauges are read from the pool of this process at the moment of asking. Submissions sent
    // to the Redis queue bypass that pool and do not show in them.
    s.Get("/metrics", on("metrics", [this](const Request&, Response& res) {
              std::string gauges =
                  "# HELP salvo_check_queue_waiting Replays waiting for a worker.\n# TYPE salvo_check_queue_waiting "
                  "gauge\n"
                  "salvo_check_queue_waiting " +
                  std::to_string(checks_.waiting()) +
                  "\n# TYPE salvo_check_queue_running gauge\nsalvo_check_queue_running " +
                  std::to_string(checks_.running()) +
                  "\n# TYPE salvo_check_queue_capacity gauge\nsalvo_check_queue_capacity " +
                  std::to_string(checks_.capacity()) + "\n# TYPE salvo_check_workers gauge\nsalvo_check_workers " +
                  std::to_string(checks_.workers()) + "\n";
              res.set_content(metrics_.text(gauges), "text/plain; version=0.0.4");
          }));
    s.Post("/v1/accounts", bounded("accounts", [this](const Request& q, Response& r) { createAccount(q, r); }));
    s.Get("/v1/me", on("me", [this](const Request& q, Response& r) { me(q, r); }));
    s.Put("/v1/me", bounded("rename", [this](const Request& q, Response& r) { rename(q, r); }));
    s.Post("/v1/me/secret", bounded("secret", [this](const Request& q, Response& r) { renewSecret(q, r, false); }));
    s.Post("/v1/me/sign-out", bounded("sign_out", [this](const Request& q, Response& r) { renewSecret(q, r, true); }));
    s.Get("/v1/leaderboards", on("leaderboards", [this](const Request& q, Response& r) { boards(q, r); }));
    s.Get(board, on("leaderboard", [this](const Request& q, Response& r) { boards(q, r); }));
    s.Get(board + "/top", on("top", [this](const Request& q, Response& r) { top(q, r); }));
    s.Get(board + "/around", on("around", [this](const Request& q, Response& r) { around(q, r); }));
    s.Get(board + "/players/([0-9a-f]{32})", on("entry", [this](const Request& q, Response& r) { entry(q, r); }));
    s.Post(board + "/scores", bounded("submit", [this](const Request& q, Response& r) { submit(q, r); }));
    s.Post("/v1/tickets", bounded("ticket", [this](const Request& q, Response& r) { ticket(q, r); }));
    s.Get("/v1/checks/([0-9a-f]{32})", on("check", [this](const Request& q, Response& r) { checkStatus(q, r); }));
    // Handlers are tried in the order they were added, so these have to stay last, and a new route
    // that takes a body belongs above them, wrapped in bounded. An unknown GET needs no entry: it
    // gets httplib's 404, filled in by the error handler.
    s.Post(".*", noSuchPath);
    s.Put(".*", noSuchPath);
    s.Patch(".*", noSuchPath);
    s.Delete(".*", noSuchPath);
}

// Returns the port in use, or -1 on failure. Port 0 lets the system choose one, so the caller has
// to take the number from here and not from its configuration.
int ScoreServer::bind() {
    if (config_.port == 0) return http_->bind_to_any_port(config_.host);
    return http_->bind_to_port(config_.host, config_.port) ? config_.port : -1;
}

// Blocks until stop() is called from another thread.
void ScoreServer::run() { http_->listen_after_bind(); }

void ScoreServer::stop() {
    if (http_) http_->stop();
}

void ScoreServer::createAccount(const Request& req, Response& res) {
    // Keyed by address, as there is no player yet, and spent even when the name is then refused.
    // settle() charges the same allowance for refused replays, so those leave an address fewer new
    // accounts.
    if (!newAccounts_.allow(address(req), seconds())) {
        res.set_header("Retry-After", "60");
        return fail(res, 429, "too_many_accounts", "too many new accounts from this address; retry later");
    }
    std::string name;
    // A body is optional. Without one, or without display_name in it, the name stays empty and
    // goes to makeAccount() without passing displayNameProblem(), which judges only a name that
    // was sent, after trimming.
    if (!req.body.empty()) {
        const json body = json::parse(req.body, nullptr, false);
        if (!body.is_object()) return fail(res, 400, "bad_json", "the body is not a JSON object");
        if (body.contains("display_name")) {
            if (!body["display_name"].is_string()) return fail(res, 400, "bad_name", "display_name must be text");
            name = trimDisplayName(body["display_name"].get<std::string>());
            if (auto why = displayNameProblem(name); !why.empty()) return fail(res, 400, "bad_name", why);
        }
    }
    NewAccount a = makeAccount(name, now());
    if (!storage_.createAccount(a.record)) return fail(res, 503, "try_again", "the account could not be made");
    // The secret stands in this answer and not in that of me(), so the client has to keep it.
    answer(res, 201, {{"player_id", a.record.id}, {"secret", a.secret}, {"display_name", a.record.displayName}});
}

void ScoreServer::me(const Request& req, Response& res) {
    if (auto a = authorised(req, res, true)) answer(res, 200, {{"player_id", a->id}, {"display_name", a->displayName}});
}

void ScoreServer::rename(const Request& req, Response& res) {
    auto a = authorised(req, res, true);
    if (!a) return;
    // The allowance is spent only after signing in, so nobody can use up another player's by
    // naming the id.
    if (!perPlayer_.allow(a->id, seconds())) return fail(res, 429, "too_many_requests", "too many writes; slow down");
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("display_name") || !body["display_name"].is_string())
        return fail(res, 400, "bad_json", "the body must be {\"display_name\": text}");
    const std::string name = trimDisplayName(body["display_name"].get<std::string>());
    if (auto why = displayNameProblem(name); !why.empty()) return fail(res, 400, "bad_name", why);
    // Storage is told which boards to deal with: the ones configured here, whether or not the
    // player has a score on them.
    std::vector<std::string> ids;
    for (const auto& b : config_.boards) ids.push_back(b.id);
    storage_.setDisplayName(a->id, name, ids);
    answer(res, 200, {{"player_id", a->id}, {"display_name", name}});
}

void ScoreServer::renewSecret(const Request& req, Response& res, bool signOut) {
    auto a = authorised(req, res, true);
    if (!a) return;
    if (!perPlayer_.allow(a->id, seconds())) return fail(res, 429, "too_many_requests", "too many writes; slow down");
    // Signing out keeps the account and its scores, under a secret that nobody is given.
    const std::string secret = server::renewSecret(*a);
    if (!storage_.setSecret(a->id, a->salt, a->hash))
        return fail(res, 401, "invalid_account", "the player id and secret do not match an account");
    if (signOut) return answer(res, 200, {{"player_id", a->id}, {"signed_out", true}});
    answer(res, 200, {{"player_id", a->id}, {"secret", secret}, {"display_name", a->displayName}});
}

void ScoreServer::boards(const Request& req, Response& res) {
    std::optional<AccountRecord> me;
    // Without the header, me stays empty and the boards are described for nobody in particular.
    // With a header that fails, authorised() has already answered.
    if (req.has_header("Authorization") && !(me = authorised(req, res, false))) return;
    // Read once, so that all counts and entries in the answer belong to the same day and week even
    // if a period ends meanwhile.
    const Millis t = now();
    auto describe = [&](const BoardConfig& b) {
        json spans = json::object();
        for (Span span : kSpans) {
            // player stays null for a visitor who is not signed in and for a player without a
            // score in the span. Each span costs one count, and one more read when signed in: 4
            // boards of 3 spans make 24 reads.
            json v = {{"count", storage_.count(b.id, span, t)}, {"player", nullptr}};
            if (me)
                if (auto e = storage_.entryOf(b.id, span, t, me->id)) v["player"] = entryJson(*e);
            spans[spanName(span)] = std::move(v);
        }
        return json{{"id", b.id}, {"name", b.name}, {"spans", std::move(spans)}};
    };
    // Two routes lead here. The list's path has no group, so matches holds only the whole path; a
    // single board's path adds the id and makes it 2.
    if (req.matches.size() > 1) {
        const BoardConfig* b = board(req.matches[1]);
        if (!b) return fail(res, 404, "unknown_leaderboard", "no leaderboard has this id");
        return answer(res, 200, describe(*b));
    }
    json all = json::array();
    for (const auto& b : config_.boards) all.push_back(describe(b));
    answer(res, 200, {{"leaderboards", std::move(all)}});
}

// The board and span of a read, or an answer why not.
#define SALVO_READ_TARGET(target)                                                                            \
    const BoardConfig* target##Board = board(req.matches[1]);                                                \
    if (!target##Board) return fail(res, 404, "unknown_leaderboard", "no leaderboard has this id");          \
    const auto target##Span = spanFromName(req.has_param("span") ? req.get_param_value("span") : "AllTime"); \
    if (!target##Span) return fail(res, 400, "bad_span", "span must be Daily, Weekly or AllTime");

void ScoreServer::top(const Request& req, Response& res) {
    // Declares tBoard and tSpan, or answers 404 or 400 and returns from this very function, which
    // is why it is a macro. Below it tBoard is not null and tSpan holds a value.
    SALVO_READ_TARGET(t)
    const auto offset = intParam(req, "offset", 0, 0, 10'000'000);
    // An absent limit means 20, but an explicit 0 is outside the range and refused.
    const auto limit = intParam(req, "limit", 20, 1, kMaxPage);
    if (!offset || !limit) return fail(res, 400, "bad_page", "offset must be 0 or more, limit 1 to 100");
    const Page p = storage_.top(tBoard->id, *tSpan, now(), *offset, static_cast<int>(*limit));
    answer(res, 200, pageJson(*tBoard, *tSpan, p));
}

void ScoreServer::around(const Request& req, Response& res) {
    SALVO_READ_TARGET(t)
    const auto limit = intParam(req, "limit", 20, 1, kMaxPage);
    if (!limit) return fail(res, 400, "bad_page", "limit must be 1 to 100");
    // Anyone may ask about a named player without signing in. An absent or empty parameter means
    // the caller's own place, and that takes credentials.
    std::string player = req.has_param("player") ? req.get_param_value("player") : "";
    if (player.empty()) {
        auto a = authorised(req, res, true);
        if (!a) return;
        player = a->id;
    } else if (!isPlayerId(player)) {
        return fail(res, 400, "bad_player", "player must be a player id");
    }
    const Page p = storage_.around(tBoard->id, *tSpan, now(), player, static_cast<int>(*limit));
    answer(res, 200, pageJson(*tBoard, *tSpan, p));
}

void ScoreServer::entry(const Request& req, Response& res) {
    SALVO_READ_TARGET(t)
    const Millis at = now();
    // The route's pattern has already held the id to 32 lower-case hex digits, so it is not tested
    // again. The same moment serves the count below, so rank and total speak of one period.
    const auto e = storage_.entryOf(tBoard->id, *tSpan, at, req.matches[2]);
    if (!e) return fail(res, 404, "no_score", "this player has no score in this span");
    json body = entryJson(*e);
    body["total"] = storage_.count(tBoard->id, *tSpan, at);
    answer(res, 200, body);
}

#undef SALVO_READ_TARGET

// Everything the request can get wrong is settled before anything is queued, since a queued replay
// takes a worker's time. The answer is only an admission; the result comes through checkStatus().
void ScoreServer::submit(const Request& req, Response& res) {
    auto player = authorised(req, res, true);
    if (!player) return;
    const BoardConfig* b = board(req.matches[1]);
    if (!b) return fail(res, 404, "unknown_leaderboard", "no leaderboard has this id");
    if (!perPlayer_.allow(player->id, seconds()))
        return fail(res, 429, "too_many_requests", "too many submissions by this player; slow down");
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) return fail(res, 400, "bad_json", "the body is not a JSON object");
    // Without a score, the replay's own best ranks (a kept run of a game, sent whole).
    std::optional<std::int64_t> claimed;
    if (body.contains("score")) {
        // JSON integers above the signed 64-bit range turn negative in the conversion, so the test
        // for negatives catches them too: 9223372036854775808 is refused. 5.0 is refused as well,
        // being a fraction type to the parser.
        if (!body["score"].is_number_integer() || body["score"].get<std::int64_t>() < 0)
            return fail(res, 400, "bad_score", "score must be a whole number, 0 or more");
        claimed = body["score"].get<std::int64_t>();
    }
    std::string tag;
    if (body.contains("tag")) {
        if (!body["tag"].is_string() || body["tag"].get<std::string>().size() > kMaxTag)
            return fail(res, 400, "bad_tag", "tag must be text of at most 64 bytes");
        tag = body["tag"].get<std::string>();
    }
    if (!body.contains("replay") || !body["replay"].is_string())
        return fail(res, 400, "replay_required", "a score needs the replay of the game that made it");
    auto replay = decodeBase64(body["replay"].get<std::string>());
    if (!replay || replay->empty()) return fail(res, 400, "bad_replay", "the replay is not base64");
    // Stays empty when no ticket was sent, which is allowed here; rankRun() gets it either way. A
    // ticket that was sent but cannot be read, or is no text, refuses the whole submission.
    std::optional<TicketSeal> seal;
    if (body.contains("ticket")) {
        const auto t = body["ticket"].is_string() ? tickets_.read(body["ticket"].get<std::string>()) : std::nullopt;
        if (!t) return fail(res, 400, "bad_ticket", "the game ticket is not one this server dealt");
        if (t->playerId != player->id)
            return fail(res, 403, "ticket_of_another_account", "the game ticket was dealt to another account");
        seal = TicketSeal{t->seed, t->issuedMs};
    }

    // A resend is answered from what was kept, without playing it again.
    if (auto before = rankedBefore(storage_, b->id, *player, claimed, tag, *replay, now())) {
        // What was kept can be a refusal as well as ranks, and the resend gets it as a direct
        // answer without a check id.
        if (const auto* r = std::get_if<Refusal>(&*before)) return fail(res, r->status, r->code, r->message);
        return answer(res, 200, rankedJson(player->id, std::get<SpanBests>(*before)));
    }

    CheckRequest check;
    check.account = player->id;
    check.address = address(req);
    check.replay = std::move(*replay);
    // Runs after this request is gone, so everything is captured by value; the pointer to the
    // server stays good because the destructor waits for the pool. The time counted starts at
    // submission and so includes the wait in the queue, unlike the time checkJob() counts.
    check.finish = [this, boardId = b->id, chained = b->chained, who = *player, address = check.address, claimed, tag,
                    seal, started = std::chrono::steady_clock::now()](const CheckVerdict& v, std::string_view replay) {
        metrics_.check(outcomeName(v.outcome),
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        return settle(v, boardId, chained, who, address, claimed, tag, replay, seal);
    };
    using R = CheckPool::Refusal;
    CheckPool::Admission admitted;
    if (remote_) {
        // The payload that checkJob() reads back, so the two have to agree on names and types. The
        // replay travels as the base64 text that came in.
        json job = {{"board", b->id},
                    {"player", player->id},
                    {"address", check.address},
                    {"tag", tag},
                    {"replay", body["replay"]}};
        // Left out when the player claimed none; checkJob() tells a missing claim by the missing
        // key.
        if (claimed) job["score"] = *claimed;
        // The ticket as this front server verified it: a checker may not hold the key that signed it.
        if (seal) job["ticket"] = {{"seed", seal->seed}, {"issued_ms", seal->issuedMs}};
        try {
            const RedisCheckQueue::Admission a = remote_->enqueue(player->id, job.dump());
            admitted.id = a.id;
            // The queue's refusals are turned into the pool's, so that one switch below answers
            // for both.
            if (a.refusal == RedisCheckQueue::Refusal::Full) admitted.refusal = R::Full;
            if (a.refusal == RedisCheckQueue::Refusal::AccountFull) admitted.refusal = R::AccountFull;
        } catch (const StorageError& e) {
            config_.log(isoTime() + " storage fault: " + printable(e.what()));
            return fail(res, 503, "storage_unavailable", "the score cannot be queued just now; send it again later");
        }
    } else {
        admitted = checks_.submit(std::move(check));
    }
    // What the sender can cure by waiting for its own checks is a 429; a full or stopping server
    // is a 503.
    switch (admitted.refusal) {
        case R::None: break;
        case R::AccountFull:
            res.set_header("Retry-After", "5");
            return fail(res, 429, "too_many_checks", "this player's earlier replays are still being checked");
        case R::AddressFull:
            res.set_header("Retry-After", "5");
            return fail(res, 429, "too_many_checks", "too many replays from this address are being checked");
        case R::Full:
        case R::Stopping:
            res.set_header("Retry-After", "5");
            return fail(res, 503, "busy", "too many replays wait to be checked; retry later");
    }
    res.set_header("Location", "/v1/checks/" + admitted.id);
    res.set_header("Retry-After", "1");
    // ahead is sent as 0 here whatever the length of the queue; polling gives the pool's figure.
    answer(res, 202, checkingJson(admitted.id, player->id, 0));
}

void ScoreServer::ticket(const Request& req, Response& res) {
    auto player = authorised(req, res, true);
    if (!player) return;
    if (!perPlayer_.allow(player->id, seconds()))
        return fail(res, 429, "too_many_requests", "too many new games by this player; slow down");
    // No ticket is stored here: the token itself carries the seed, the time and the player, and
    // submit() gets them back with tickets_.read().
    const auto [t, token] = tickets_.issue(player->id, now());
    answer(res, 201, {{"ticket", token}, {"seed", t.seed}, {"issued_ms", t.issuedMs}, {"player_id", t.playerId}});
}

void ScoreServer::checkStatus(const Request& req, Response& res) {
    auto player = authorised(req, res, true);
    if (!player) return;
    CheckPool::Status s;
    try {
        // Both ways take the signed-in player's id along with the check's, so the answer goes to
        // its sender.
        s = remote_ ? pollElsewhere(*remote_, req.matches[1], player->id) : checks_.poll(req.matches[1], player->id);
    } catch (const StorageError& e) {
        config_.log(isoTime() + " storage fault: " + printable(e.what()));
        return fail(res, 503, "storage_unavailable", "checks cannot be read just now; ask again later");
    }
    switch (s.state) {
        case CheckPool::Status::Unknown:
            return fail(res, 404, "unknown_check", "no check of this player has this id (answers are kept 2 minutes)");
        case CheckPool::Status::Waiting:
        case CheckPool::Status::Running:
            res.set_header("Retry-After", "1");
            return answer(res, 202, checkingJson(req.matches[1], player->id, s.ahead));
        case CheckPool::Status::Done:
            // The finished check's status becomes this poll's own: a ranked score gives 200, a
            // replay that diverged gives 422.
            res.status = s.answer.status;
            if (s.answer.status == 503) res.set_header("Retry-After", "5");
            res.set_content(s.answer.body, "application/json");
            return;
    }
}

// Does for a job from the Redis queue what the finish callback in submit() does for the pool, but
// plays the replay itself, on the calling thread. The answer is returned and not sent, and it has
// the form that settle() gives.
CheckAnswer ScoreServer::checkJob(const std::string& payload, const ReplayChecker& checker) {
    auto reply = [](int status, const json& body) { return CheckAnswer{status, body.dump()}; };
    const json job = json::parse(payload, nullptr, false);
    const BoardConfig* b = job.is_object() && job["board"].is_string() ? board(job["board"]) : nullptr;
    if (!b || !job["player"].is_string() || !job["address"].is_string() || !job["tag"].is_string() ||
        !job["replay"].is_string() || (job.contains("score") && !job["score"].is_number_integer())) {
        // Answered as 500, not as a client error, and without a charge to the player's limits: the
        // submission was sound when it was queued.
        config_.log(isoTime() + " a queued check names no board of this checker, or is damaged");
        return reply(500, {{"error", "checker_misconfigured"},
                           {"message", "the checkers do not serve this leaderboard; the score was not kept"}});
    }
    std::optional<std::int64_t> claimed;
    if (job.contains("score")) claimed = job["score"].get<std::int64_t>();
    std::optional<TicketSeal> seal;
    if (job.contains("ticket")) {
        const json& t = job["ticket"];
        // The parser stores whole numbers from 0 up as unsigned, so this refuses a negative or
        // fractional seed.
        if (!t.is_object() || !t["seed"].is_number_unsigned() || !t["issued_ms"].is_number_integer()) {
            config_.log(isoTime() + " a queued check's ticket is damaged");
            return reply(500, {{"error", "checker_misconfigured"},
                               {"message", "the queued check is damaged; the score was not kept"}});
        }
        seal = TicketSeal{t["seed"].get<std::uint32_t>(), t["issued_ms"].get<Millis>()};
    }
    const std::string tag = job["tag"];
    const auto replay = decodeBase64(job["replay"].get<std::string>());
    std::optional<AccountRecord> player;
    try {
        // The job carries only the id, and the record is read afresh, so a player renamed while
        // the job waited is ranked under the record as it stands now.
        player = storage_.account(job["player"]);
        if (!player || !replay)
            return reply(404, {{"error", "unknown_player"}, {"message", "the account that sent the score is gone"}});
        // A job taken again from a checker that died may have been ranked by it: answered from what was kept.
        if (auto before = rankedBefore(storage_, b->id, *player, claimed, tag, *replay, now())) {
            if (const auto* r = std::get_if<Refusal>(&*before))
                return reply(r->status, {{"error", r->code}, {"message", r->message}});
            return reply(200, rankedJson(player->id, std::get<SpanBests>(*before)));
        }
    } catch (const StorageError& e) {
        config_.log(isoTime() + " storage fault: " + printable(e.what()));
        return reply(503, {{"error", "storage_unavailable"},
                           {"message", "scores cannot be read or kept just now; send the score again later"}});
    }
    // Started just before the replay is played, so the time recorded leaves out the wait in the
    // queue.
    const auto started = std::chrono::steady_clock::now();
    const CheckVerdict v = checker(*replay);
    metrics_.check(outcomeName(v.outcome),
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return settle(v, b->id, b->chained, *player, job["address"], claimed, tag, *replay, seal);
}

// The last step of both paths: turns a verdict into the status and body the player will poll.
// Storage faults are caught in here, because no HTTP exception handler stands behind a check.
CheckAnswer ScoreServer::settle(const CheckVerdict& v, const std::string& boardId, bool chained,
                                const AccountRecord& player, const std::string& address,
                                std::optional<std::int64_t> claimed, const std::string& tag, std::string_view replay,
                                std::optional<TicketSeal> ticket) {
    auto reply = [](int status, const json& body) { return CheckAnswer{status, body.dump()}; };
    auto refuse = [&](int status, const std::string& code, const std::string& message) {
        // A refused replay cost a worker its time: the sender pays for it in its limits.
        perPlayer_.charge(player.id, kRefusedCheckCost, seconds());
        // The address pays too, from its allowance for new accounts, so changing accounts does not
        // shed the whole cost. Answers made with reply() directly, such as a cancelled check or a
        // storage fault, charge nothing.
        newAccounts_.charge(address, 1, seconds());
        return reply(status, {{"error", code}, {"message", message}});
    };
    using O = CheckVerdict::Outcome;
    try {
        switch (v.outcome) {
            case O::Cancelled:
                return reply(503, {{"error", "busy"}, {"message", "the check was cancelled; send the score again"}});
            case O::ForeignBuild:
                // Only a build known to have been real is worth the room: any other name costs nothing to make up.
                if (std::find(config_.knownBuilds.begin(), config_.knownBuilds.end(), v.buildId) ==
                    config_.knownBuilds.end())
                    return refuse(422, "unknown_build", "the replay names a build this server does not know: not kept");
                // Without a claimed score 0 is kept beside the replay. A false result means it did
                // not fit, which is answered but not charged.
                if (!storage_.keepAside(boardId, player.id, claimed.value_or(0), v.buildId, replay, now(),
                                        config_.asidePerPlayerBytes, config_.asideTotalBytes))
                    return reply(
                        413, {{"error", "too_large"},
                              {"message", "the replay of another build is larger than the server keeps: not kept"}});
                // checkStatus() answers 202 for a check still waiting as well, so a client has to
                // read the status field: "checking" means poll again, "unchecked" is final.
                return reply(202, {{"status", "unchecked"},
                                   {"player_id", player.id},
                                   {"build", v.buildId},
                                   {"message", "the replay comes from another build: kept, not ranked"}});
            case O::Diverged:
                return refuse(422, "replay_diverged", "the replay does not play as recorded: " + v.detail);
            case O::Damaged: return refuse(422, "replay_damaged", "the replay cannot be read: " + v.detail);
            // The only outcome that leaves the switch and goes on to be ranked; the others have
            // returned.
            case O::Reproduced: break;
        }
        // The higher of the two levels is handed over: a run that ended at 3 after reaching 5 goes
        // in as 5.
        const RankOutcome o = rankRun(storage_, boardId, chained, player, claimed, std::max(v.finalLevel, v.bestLevel),
                                      tag, std::string(replay), v, now(), ticket);
        // A replay that plays as recorded can still be refused by the ranking, and then costs the
        // sender the same as a damaged one.
        if (const auto* r = std::get_if<Refusal>(&o)) return refuse(r->status, r->code, r->message);
        return reply(200, rankedJson(player.id, std::get<SpanBests>(o)));
    } catch (const StorageError& e) {
        config_.log(isoTime() + " storage fault: " + printable(e.what()));
        return reply(503, {{"error", "storage_unavailable"},
                           {"message", "scores cannot be read or kept just now; send the score again later"}});
    }
}

}  // namespace salvo::server
