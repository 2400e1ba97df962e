/*
 * Sends requests to the score server and turns the answers into replies the game's services can
 * act on. A call becomes an HTTP request for the worker, and its answer is mapped to a ServerReply
 * once collect() runs; a score still being checked joins a list of polls instead of reaching its
 * handler. The caller has to keep calling collect(), which drives both handlers and polls. Signed
 * requests take their credentials from the account in memory, which the account file stores under
 * the server's address.
 */
#include "platform/online/score_client.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/signin.h"

namespace salvo {

using nlohmann::json;

// The object and key tests come first because operator[] on a const json needs a key that exists.
std::string jsonText(const json& j, const char* key, const std::string& fallback) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : fallback;
}
// A fraction or quoted number is no integer here: 5.0 and "5" both give the fallback.
std::int64_t jsonInt(const json& j, const char* key, std::int64_t fallback) {
    return j.is_object() && j.contains(key) && j[key].is_number_integer() ? j[key].get<std::int64_t>() : fallback;
}
bool jsonBool(const json& j, const char* key, bool fallback) {
    return j.is_object() && j.contains(key) && j[key].is_boolean() ? j[key].get<bool>() : fallback;
}
json jsonObject(const json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_object() ? j[key] : json::object();
}
json jsonArray(const json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_array() ? j[key] : json::array();
}

ServerReply readReply(const HttpAnswer& a) {
    ServerReply r;
    r.httpStatus = a.status;
    auto failed = [&](int code, const std::string& why) {
        r.status = code;
        r.message = std::to_string(code) + ": " + why;
        return r;
    };
    switch (a.transport) {
        case HttpAnswer::Transport::Ok: break;
        case HttpAnswer::Transport::TimedOut:
            r.reachable = false;
            return failed(status::Timeout, "The score server did not answer in time.");
        case HttpAnswer::Transport::Canceled: return failed(status::Canceled, "The request was canceled.");
        case HttpAnswer::Transport::Unreachable:
            r.reachable = false;
            return failed(status::NetworkError, "The score server could not be reached: " + a.error);
    }
    // Parsing with exceptions off turns malformed text into a discarded value, which is no object,
    // so `why` stays empty.
    r.body = json::parse(a.body, nullptr, false);
    const bool isJson = r.body.is_object();
    const std::string why = jsonText(r.body, "message");
    if (a.status >= 200 && a.status < 300) {
        // A 2xx needs a JSON object: an empty 204 or a bare array fails here.
        if (!isJson) return failed(status::InternalError, "The score server sent an answer that is not JSON.");
        r.ok = true;
        return r;
    }
    const std::string text = why.empty() ? "The score server answered " + std::to_string(a.status) + "." : why;
    if (a.status == 401) {
        const bool unknown = jsonText(r.body, "error") == "invalid_account";
        return failed(unknown ? status::InvalidAccount : status::SignInRequired, text);
    }
    // Must precede the 500 test, or a 503 would become InternalError instead of Interrupted.
    if (a.status == 429 || a.status == 503) return failed(status::Interrupted, text + " (retry later)");
    if (a.status >= 500) return failed(status::InternalError, text);
    return failed(status::DeveloperError, text);
}

ScoreClient::ScoreClient(std::string server, std::string accountPath, long timeoutMs, Log& log)
    : server_(std::move(server)), log_(log), file_(std::move(accountPath), log), worker_(timeoutMs) {
    while (!server_.empty() && server_.back() == '/') server_.pop_back();
    account_ = file_.find(server_);
}

void ScoreClient::keep(OnlineAccount account) {
    account_ = std::move(account);
    file_.keep(server_, *account_);
}

void ScoreClient::forget(bool revoke) {
    // Built before the reset below, since request() reads the credentials from account_. No
    // handler is passed: the account goes whatever the server answers.
    if (revoke && account_) worker_.send(request("POST", "/v1/me/sign-out", json::object(), true), nullptr);
    account_.reset();
    file_.forget(server_);
}

HttpRequest ScoreClient::request(const std::string& method, const std::string& path, const json& body,
                                 bool signedIn) const {
    HttpRequest r;
    r.method = method;
    r.url = server_ + path;
    r.headers.push_back("Accept: application/json");
    // A null body sends neither content nor Content-Type, while an empty object is sent as "{}".
    if (!body.is_null()) {
        r.headers.push_back("Content-Type: application/json");
        r.body = body.dump();
    }
    if (signedIn && account_)
        r.headers.push_back("Authorization: Bearer " + account_->playerId + ":" + account_->secret);
    return r;
}

namespace {

// How long a score's check may take before the game stops asking and keeps the score for later.
constexpr auto kCheckPatience = std::chrono::minutes(5);
// Most checks take a fraction of a second: the first poll comes soon, later ones back off to the
// server's pace.
constexpr std::chrono::milliseconds kFirstPoll{25};

// The id comes from the server and ends up in a request path, so only 32 lowercase hex digits
// pass.
bool isCheckId(const std::string& id) {
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

void ScoreClient::call(const std::string& method, const std::string& path, const json& body, bool signedIn,
                       std::function<void(const ServerReply&)> done) {
    worker_.send(request(method, path, body, signedIn), [this, done = std::move(done)](const HttpAnswer& a) mutable {
        // The patience starts when the first answer is handled, not when the request is sent.
        answer(readReply(a), std::move(done), Clock::now() + kCheckPatience, kFirstPoll);
    });
}

void ScoreClient::answer(const ServerReply& reply, Done done, Clock::time_point giveUp,
                         std::chrono::milliseconds interval) {
    if (reply.reachable && reply.status != status::InternalError) noteAnswered();
    const std::string check = jsonText(reply.body, "check");
    // A failed poll also ends here, handing its failure to `done` without another try.
    if (!(reply.ok && reply.httpStatus == 202 && jsonText(reply.body, "status") == "checking" && isCheckId(check))) {
        if (done) done(reply);
        return;
    }
    const auto now = Clock::now();
    // Tested after the outcome, so a result that arrives past the deadline still counts.
    if (now > giveUp) {
        ServerReply late = reply;
        late.ok = false;
        late.status = status::Interrupted;
        late.message = "busy: the score server did not check the score in time (retry later)";
        if (done) done(late);
        return;
    }
    // With no poll_ms the waits run 25, 50, 100, 200, 400, then 500 ms; a poll_ms of 10 is raised
    // to 100.
    const std::chrono::milliseconds pace(std::clamp<std::int64_t>(jsonInt(reply.body, "poll_ms", 500), 100, 5000));
    polls_.push_back({"/v1/checks/" + check, std::move(done), now + interval, giveUp, std::min(pace, interval * 2)});
}

void ScoreClient::collect() {
    // Runs first because its handlers may add to polls_, which is rebuilt below.
    worker_.collect();
    if (polls_.empty()) return;
    const auto now = Clock::now();
    std::vector<Poll> waiting;
    for (Poll& p : polls_) {
        if (p.due > now) {
            waiting.push_back(std::move(p));
            continue;
        }
        // giveUp travels on unchanged, so repeated polls cannot extend the deadline.
        worker_.send(request("GET", p.path, nullptr, true),
                     [this, done = std::move(p.done), giveUp = p.giveUp, next = p.interval](
                         const HttpAnswer& a) mutable { answer(readReply(a), std::move(done), giveUp, next); });
    }
    polls_ = std::move(waiting);
}

void ScoreClient::noteFault(const std::string& what) {
    // A different fault is dropped too until noteAnswered() clears the flag.
    if (faultLogged_) return;
    faultLogged_ = true;
    log_.general("online: " + what);
}

void ScoreClient::noteAnswered() {
    if (faultLogged_) log_.general("online: the score server answers again");
    faultLogged_ = false;
}

}  // namespace salvo
