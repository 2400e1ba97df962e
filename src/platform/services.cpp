/*
 * Runs queued answers in batches, keeps a bounded record of requests, and vets web addresses by
 * their text alone.
 */
#include "platform/services.h"

#include <cctype>
#include <utility>

namespace salvo {

void AnswerQueue::deliver() {
    // Detached first, so an answer may call post() without disturbing this loop; what it posts
    // waits for the next deliver().
    auto now = std::exchange(pending_, {});
    for (auto& answer : now) answer();
}

namespace {
// Hours of play must not grow the record without bound; the dump shows the latest requests.
constexpr std::size_t kMaxKeptRequests = 4096;
}  // namespace

void RequestLog::add(std::string kind, std::vector<std::string> args) {
    // At 4096 entries the oldest 2048 go together, so the shift is paid once per 2048 adds.
    if (requests_.size() >= kMaxKeptRequests)
        requests_.erase(requests_.begin(), requests_.begin() + kMaxKeptRequests / 2);
    requests_.push_back({std::move(kind), std::move(args), frame_});
}

bool isWebAddress(const std::string& url) {
    std::string_view rest;
    if (url.rfind("https://", 0) == 0)
        rest = std::string_view(url).substr(8);
    else if (url.rfind("http://", 0) == 0)
        rest = std::string_view(url).substr(7);
    else
        return false;
    if (rest.empty() || rest.front() == '/' || rest.front() == '-') return false;
    for (unsigned char c : url)
        if (std::iscntrl(c) || c == ' ') return false;
    return true;
}

}  // namespace salvo
