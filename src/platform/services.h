#pragma once
// Online services as the game sees them. Answers never arrive inside a call: they are queued
// and delivered between frames, in order. Offline implementations live in offline/.
#include <functional>
#include <string>
#include <vector>

#include "platform/math.h"

namespace salvo {

class SignInService;         // signin.h
class LeaderboardService;    // leaderboard.h
class BannerAdService;       // ads.h
class RewardedVideoService;  // ads.h

/// Handlers waiting to run between frames, on the main thread.
class AnswerQueue {
public:
    void post(std::function<void()> answer) { pending_.push_back(std::move(answer)); }
    /// Runs the answers queued so far; answers they post wait for the next delivery.
    void deliver();
    bool empty() const { return pending_.empty(); }

private:
    std::vector<std::function<void()>> pending_;
};

/// Every request made to a service, in order, for dumps and tests.
struct ServiceRequest {
    std::string kind;  ///< "submitScore", "showVideo", "openUrl", ...
    std::vector<std::string> args;
    long frame = 0;
};

class RequestLog {
public:
    void add(std::string kind, std::vector<std::string> args);
    const std::vector<ServiceRequest>& all() const { return requests_; }
    void setFrame(long f) { frame_ = f; }

private:
    std::vector<ServiceRequest> requests_;
    long frame_ = 0;
};

/// Opens a web page outside the game: only http and https addresses, never through a shell.
class WebOpener {
public:
    virtual ~WebOpener() = default;
    /// False when the address is refused or the opener could not be started.
    virtual bool open(const std::string& url) = 0;
};

/// The host's viewer of kept games. A game asks it; what it shows plays on a store of its own, and
/// the game that asked waits, untouched, until the viewer closes.
class ReplayViewer {
public:
    virtual ~ReplayViewer() = default;
    /// True while the host keeps a best game that this build plays.
    virtual bool bestGameAvailable() = 0;
    /// Shows the best game once the current step is over.
    virtual void watchBestGame() = 0;
};

/// True for an http:// or https:// address with a host and no control characters.
bool isWebAddress(const std::string& url);

/// The services of a run; any may be null in a test that needs none.
struct Services {
    SignInService* signIn = nullptr;
    LeaderboardService* leaderboards = nullptr;
    BannerAdService* banners = nullptr;
    RewardedVideoService* videos = nullptr;
    WebOpener* web = nullptr;
    ReplayViewer* replays = nullptr;  ///< a window host's; headless hosts have none
};

}  // namespace salvo
