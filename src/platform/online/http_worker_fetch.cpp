#include <emscripten.h>

#include <map>

#include "platform/online/http_worker.h"

// The browser's transport. A request is the page's fetch(): it runs while frames go on, and its
// answer comes back on the main thread between frames (the page has no other), into the inbox.
// The page refuses redirects, as the desktop's libcurl does, and sends no cookies.

namespace salvo {

constexpr int kMaxAnswerBytes = 1 << 20;  // a page of scores is a few kilobytes

struct HttpWorker::Backend {
    struct Pending {
        HttpWorker* worker;
        Job job;
    };
    // Requests in flight by id; a worker that goes away takes its own out, so a late answer finds no one.
    static std::map<int, Pending>& pending() {
        static std::map<int, Pending> p;
        return p;
    }
    static int nextId() {
        static int id = 0;
        return ++id;
    }
    static void arrived(int id, int transport, int status, const char* text) {
        auto it = pending().find(id);
        if (it == pending().end()) return;
        Pending p = std::move(it->second);
        pending().erase(it);
        HttpAnswer& a = p.job.answer;
        a.transport = static_cast<HttpAnswer::Transport>(transport);
        a.status = status;
        (a.transport == HttpAnswer::Transport::Ok ? a.body : a.error) = text ? text : "";
        --p.worker->busy_;
        p.worker->inbox_.push_back(std::move(p.job));
    }
};

namespace {

std::string headerLines(const std::vector<std::string>& headers) {
    std::string lines;
    for (const std::string& h : headers) lines += h + "\n";
    return lines;
}

// clang-format off
// transport: 0 answered, 1 unreachable, 2 timed out (HttpAnswer::Transport order).
EM_JS(void, salvo_fetch_start, (int id, const char* method, const char* url, const char* headers, const char* body,
                                int timeoutMs, int maxBytes), {
    var done = function(transport, status, text) {
        Module.ccall("salvo_fetch_done", null, ["number", "number", "number", "string"], [id, transport, status, text]);
    };
    var h = {};
    UTF8ToString(headers).split("\n").forEach(function(line) {
        var i = line.indexOf(":");
        if (i > 0) h[line.slice(0, i).trim()] = line.slice(i + 1).trim();
    });
    var m = UTF8ToString(method);
    var abort = new AbortController();
    var timedOut = false;
    var timer = setTimeout(function() { timedOut = true; abort.abort(); }, timeoutMs);
    fetch(UTF8ToString(url), {method: m, headers: h, body: m === "GET" ? undefined : UTF8ToString(body),
                              redirect: "error", credentials: "omit", cache: "no-store", signal: abort.signal})
        .then(function(r) { return r.text().then(function(t) { return [r.status, t]; }); })
        .then(function(a) {
            clearTimeout(timer);
            if (lengthBytesUTF8(a[1]) > maxBytes) done(1, 0, "the answer is too large");
            else done(0, a[0], a[1]);
        })
        .catch(function(e) {
            clearTimeout(timer);
            done(timedOut ? 2 : 1, 0, String(e && e.message || e));
        });
});

// clang-format on

}  // namespace

HttpWorker::HttpWorker(long timeoutMs) : timeoutMs_(timeoutMs) {}

HttpWorker::~HttpWorker() {
    auto& pending = Backend::pending();
    for (auto it = pending.begin(); it != pending.end();)
        it = it->second.worker == this ? pending.erase(it) : std::next(it);
}

void HttpWorker::send(HttpRequest request, Done done) {
    const int id = Backend::nextId();
    const std::string headers = headerLines(request.headers);
    salvo_fetch_start(id, request.method.c_str(), request.url.c_str(), headers.c_str(), request.body.c_str(),
                      static_cast<int>(timeoutMs_), kMaxAnswerBytes);
    ++busy_;
    Backend::pending().emplace(id, Backend::Pending{this, Job{std::move(request), std::move(done), {}}});
}

}  // namespace salvo

extern "C" EMSCRIPTEN_KEEPALIVE void salvo_fetch_done(int id, int transport, int status, const char* text) {
    salvo::HttpWorker::Backend::arrived(id, transport, status, text);
}
