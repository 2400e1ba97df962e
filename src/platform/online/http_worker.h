#pragma once
// HTTP requests off the main thread: on one worker thread with libcurl (http_worker_curl.cpp), or in
// the browser through the page's own fetch (http_worker_fetch.cpp). Requests are queued from the main
// thread; their answers wait in an inbox until the main thread collects them between frames, so no
// frame ever waits for the network.
#ifndef SALVO_BACKEND_ONLINE
#error "platform/online/ is a backend: only what links salvo_online (hosts, tests) includes it"
#endif
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace salvo {

struct HttpRequest {
    std::string method = "GET";  ///< GET, POST or PUT
    std::string url;
    std::vector<std::string> headers;  ///< "Name: value"
    std::string body;
};

struct HttpAnswer {
    enum class Transport { Ok, Unreachable, TimedOut, Canceled };
    Transport transport = Transport::Ok;
    long status = 0;  ///< the HTTP status when transport is Ok
    std::string body;
    std::string error;  ///< why the transport failed
};

class HttpWorker {
public:
    using Done = std::function<void(const HttpAnswer&)>;

    explicit HttpWorker(long timeoutMs);
    /// Cancels what is in flight (its answer is dropped) and stops the thread.
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    void send(HttpRequest request, Done done);
    /// Runs on the calling (main) thread the handlers of every answer that has arrived.
    void collect();
    /// Requests sent whose handler has not run yet.
    std::size_t outstanding() const;

    /// The transport's own helpers, defined beside it.
    struct Backend;

private:
    struct Job {
        HttpRequest request;
        Done done;
        HttpAnswer answer;
    };
    HttpAnswer perform(const HttpRequest& r);  // one request on the worker thread (libcurl's)

    long timeoutMs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_, inbox_;
    std::size_t busy_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;  ///< libcurl's; the browser's fetch needs none
};

}  // namespace salvo
