#include "platform/online/http_worker.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>

namespace salvo {

namespace {

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

constexpr std::size_t kMaxAnswerBytes = 1u << 20;  // a page of scores is a few kilobytes

struct Sink {
    std::string body;
    bool tooLarge = false;
};

std::size_t collectBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->body.size() + size * n > kMaxAnswerBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->body.append(data, size * n);
    return size * n;
}

int abortWhenStopping(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

}  // namespace

struct HttpWorker::Backend {
    static void run(HttpWorker& w);
};

HttpWorker::HttpWorker(long timeoutMs) : timeoutMs_(timeoutMs) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    thread_ = std::thread([this] { Backend::run(*this); });
}

HttpWorker::~HttpWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void HttpWorker::send(HttpRequest request, Done done) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(request), std::move(done), {}});
    }
    wake_.notify_one();
}

void HttpWorker::Backend::run(HttpWorker& w) {
    std::unique_lock lock(w.mutex_);
    for (;;) {
        w.wake_.wait(lock, [&w] { return w.stopping_ || !w.queue_.empty(); });
        if (w.stopping_) return;
        Job job = std::move(w.queue_.front());
        w.queue_.pop_front();
        ++w.busy_;
        lock.unlock();
        job.answer = w.perform(job.request);
        lock.lock();
        --w.busy_;
        if (!w.stopping_) w.inbox_.push_back(std::move(job));
    }
}

HttpAnswer HttpWorker::perform(const HttpRequest& r) {
    HttpAnswer a;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        a.transport = HttpAnswer::Transport::Unreachable;
        a.error = "libcurl could not start a request";
        return a;
    }
    std::unique_ptr<curl_slist, ListFree> headers;
    for (const std::string& h : r.headers) headers.reset(curl_slist_append(headers.release(), h.c_str()));
    Sink sink;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
    // Only the server's own address: no redirects elsewhere, no other protocols.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs_);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs_, 3000L));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stopping_);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (r.method == "POST" || r.method == "PUT") {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        if (r.method == "PUT") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
        a.body = std::move(sink.body);
        return a;
    }
    a.error = sink.tooLarge ? "the answer is too large" : curl_easy_strerror(rc);
    a.transport = rc == CURLE_OPERATION_TIMEDOUT    ? HttpAnswer::Transport::TimedOut
                  : rc == CURLE_ABORTED_BY_CALLBACK ? HttpAnswer::Transport::Canceled
                                                    : HttpAnswer::Transport::Unreachable;
    return a;
}

}  // namespace salvo
