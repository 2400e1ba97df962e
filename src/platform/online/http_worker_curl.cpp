/*
 * Carries out HTTP requests one after another on a single worker thread. The main thread queues a
 * job and wakes the worker, which performs it without holding the lock and puts it, with its
 * answer, into the inbox for the main thread to collect. The mutex guards the queue, the inbox and
 * the busy count, while the atomic stop flag is also read in the middle of a transfer. When
 * libcurl cannot be used, requests are still answered, as Unreachable with the reason.
 */
#include "platform/online/http_worker.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <string>
#include <type_traits>

namespace salvo {

namespace {

// libcurl is loaded by the first worker, not linked: most runs never go online, and loading it
// with its TLS and other libraries took half of every run's start.
struct Curl {
    // The pointer types are taken from curl's own declarations; decltype does not evaluate its
    // operand, so naming the functions here creates no link dependency.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    std::string error;  ///< why libcurl is not usable; empty when it is

    // Loaded and initialised once, by the first worker's constructor before its thread starts
    // (curl_global_init is not thread-safe); kept for the life of the process.
    static const Curl& get() {
        static const Curl curl = load();
        return curl;
    }

private:
    static Curl load() {
        Curl c;
        // RTLD_NOW resolves the library's symbols at once, so an unresolved one shows up here and
        // not during a request.
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            c.error = std::string("cannot load libcurl: ") + (why ? why : "unknown error");
            return c;
        }
        bool missing = false;
        auto bind = [&](auto& fn, const char* name) {
            // decltype(fn) is a reference, which is no valid target for this cast, so the
            // reference is stripped first.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            missing = missing || !fn;
        };
        bind(c.global_init, "curl_global_init");
        bind(c.easy_init, "curl_easy_init");
        bind(c.easy_setopt, "curl_easy_setopt");
        bind(c.easy_perform, "curl_easy_perform");
        bind(c.easy_getinfo, "curl_easy_getinfo");
        bind(c.easy_strerror, "curl_easy_strerror");
        bind(c.easy_cleanup, "curl_easy_cleanup");
        bind(c.slist_append, "curl_slist_append");
        bind(c.slist_free_all, "curl_slist_free_all");
        // Initialisation is tried only when every pointer was found, as otherwise it could call
        // through null.
        if (missing)
            c.error = "libcurl.so.4 lacks functions the game calls";
        else if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            c.error = "libcurl could not initialise";
        return c;
    }
};

struct CurlFree {
    void operator()(CURL* c) const { Curl::get().easy_cleanup(c); }
};
struct ListFree {
    void operator()(curl_slist* l) const { Curl::get().slist_free_all(l); }
};

constexpr std::size_t kMaxAnswerBytes = 1u << 20;  // a page of scores is a few kilobytes

struct Sink {
    std::string body;
    bool tooLarge = false;
};

std::size_t collectBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    // The limit is tested before appending, so a body of exactly 1048576 bytes still passes.
    // Returning less than was offered makes libcurl end the transfer with a write error; the flag
    // lets perform() give the real reason.
    if (sink->body.size() + size * n > kMaxAnswerBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->body.append(data, size * n);
    return size * n;
}

// A nonzero result makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
int abortWhenStopping(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

}  // namespace

struct HttpWorker::Backend {
    static void run(HttpWorker& w);
};

HttpWorker::HttpWorker(long timeoutMs) : timeoutMs_(timeoutMs) {
    Curl::get();
    thread_ = std::thread([this] { Backend::run(*this); });
}

HttpWorker::~HttpWorker() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that the worker cannot test its wait condition, miss the change
        // and then sleep through the notification. The handlers of jobs cleared here never run.
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    // Waits for a transfer in progress, which the progress callback cuts short once it sees the
    // flag.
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
        // The condition also covers spurious wake-ups and jobs queued before the thread got here.
        w.wake_.wait(lock, [&w] { return w.stopping_ || !w.queue_.empty(); });
        if (w.stopping_) return;
        Job job = std::move(w.queue_.front());
        w.queue_.pop_front();
        // While it is performed, the job is in neither queue, so this count keeps it visible to
        // outstanding().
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
    const Curl& lib = Curl::get();
    if (!lib.error.empty()) {
        a.transport = HttpAnswer::Transport::Unreachable;
        a.error = lib.error;
        return a;
    }
    std::unique_ptr<CURL, CurlFree> curl(lib.easy_init());
    if (!curl) {
        a.transport = HttpAnswer::Transport::Unreachable;
        a.error = "libcurl could not start a request";
        return a;
    }
    std::unique_ptr<curl_slist, ListFree> headers;
    // Appending returns the head of the list, so ownership is released for the call and taken back
    // with the result.
    for (const std::string& h : r.headers) headers.reset(lib.slist_append(headers.release(), h.c_str()));
    Sink sink;
    CURL* c = curl.get();
    lib.easy_setopt(c, CURLOPT_URL, r.url.c_str());
    // Only the server's own address: no redirects elsewhere, no other protocols.
    lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would not suit a process with
    // several threads.
    lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs_);
    // Connecting gets at most three seconds of the total: 10000 gives 3000, and 2000 stays 2000.
    lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs_, 3000L));
    lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, collectBody);
    lib.easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Progress callbacks are off by default; without this line the destructor would have to wait
    // until the transfer finished or timed out.
    lib.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    lib.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    lib.easy_setopt(c, CURLOPT_XFERINFODATA, &stopping_);
    if (headers) lib.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (r.method == "POST" || r.method == "PUT") {
        // libcurl does not copy this data, so the request must outlive easy_perform. The size is
        // given separately, which lets a body contain zero bytes.
        lib.easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data());
        lib.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        if (r.method == "PUT") lib.easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    }
    const CURLcode rc = lib.easy_perform(c);
    if (rc == CURLE_OK) {
        // Any HTTP status counts as Ok transport, including 404 or 500; judging it is left to the
        // handler.
        lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
        a.body = std::move(sink.body);
        return a;
    }
    a.error = sink.tooLarge ? "the answer is too large" : lib.easy_strerror(rc);
    a.transport = rc == CURLE_OPERATION_TIMEDOUT    ? HttpAnswer::Transport::TimedOut
                  : rc == CURLE_ABORTED_BY_CALLBACK ? HttpAnswer::Transport::Canceled
                                                    : HttpAnswer::Transport::Unreachable;
    return a;
}

}  // namespace salvo
