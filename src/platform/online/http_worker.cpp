#include "platform/online/http_worker.h"

// What both transports share: the inbox the main thread empties.

namespace salvo {

std::size_t HttpWorker::outstanding() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + inbox_.size() + busy_;
}

void HttpWorker::collect() {
    std::deque<Job> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(inbox_);
    }
    for (Job& j : ready)
        if (j.done) j.done(j.answer);
}

}  // namespace salvo
