/*
 * Implements the service interfaces in memory, so code under test can run without any outside
 * call. A test sets the public fields to choose the answers, runs the code, then reads the
 * recorded calls. Apart from the rewarded video's, callbacks are dropped without being called, so
 * code that waits for a sign-in or leaderboard answer stays waiting.
 */
#pragma once
// The tests' stand-ins for the online services and the web opener: each records what it was asked.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/leaderboard.h"
#include "platform/services.h"
#include "platform/signin.h"

namespace salvo::test {

struct FakeVideos : RewardedVideoService {
    bool ready = true;
    std::vector<std::string> shown;           ///< placements, in the order shown
    // Empty until a show with a callback is made, and replaced by the next such show. A show
    // without a callback leaves the earlier one in place.
    std::function<void(ShowResult)> pending;  ///< the last show's answer, for the test to give
    bool isReady(const std::string&) override { return ready; }
    // Recorded whatever the ready flag says, so a test can catch a show made while no video was
    // ready.
    void show(const std::string& placement) override { shown.push_back(placement); }
    void show(const std::string& placement, std::function<void(ShowResult)> done) override {
        shown.push_back(placement);
        pending = std::move(done);
    }
    long count(const std::string& placement) const { return std::count(shown.begin(), shown.end(), placement); }
};

// Signing in or out doesn't change the account; a test sets it directly to have a player signed
// in.
struct FakeSignIn : SignInService {
    std::optional<Account> account;
    int availability() override { return 0; }
    void makeAvailable(std::function<void(bool)>) override {}
    std::optional<Account> lastSignedInAccount() override { return account; }
    void signInSilently(const SignInOptions&, std::function<void(SignInResult)>) override {}
    void signIn(const SignInOptions&, std::function<void(SignInResult)>) override {}
    void signOut(std::function<void()>) override {}
    void currentPlayer(std::function<void(PlayerResult)>) override {}
    void setPopupGravity(int) override {}
};

struct FakeLeaderboards : LeaderboardService {
    struct Submission {
        std::string id;
        std::int64_t score;
        std::string tag;
    };
    std::vector<Submission> submitted;
    void submitScore(const std::string& id, std::int64_t score, const std::string& tag) override {
        submitted.push_back({id, score, tag});
    }
    // Goes into the same list as the form without a callback, so a test needn't know which one the
    // code called.
    void submitScore(const std::string& id, std::int64_t score, const std::string& tag,
                     std::function<void(SubmissionResult)>) override {
        submitted.push_back({id, score, tag});
    }
    void loadTopScores(const std::string&, const std::string&, const std::string&, int, bool,
                       std::function<void(ScorePage)>) override {}
    void loadLeaderboard(const std::string&, bool, std::function<void(LeaderboardsResult)>) override {}
    void loadAllLeaderboards(bool, std::function<void(LeaderboardsResult)>) override {}
    void showAllLeaderboards(std::function<void(ScreenResult)>, std::function<void()>) override {}
};

struct FakeWeb : WebOpener {
    std::vector<std::string> opened;
    bool accept = true;
    bool open(const std::string& url) override {
        // Recorded before the answer, so a refused address is in the list too.
        opened.push_back(url);
        return accept;
    }
};

}  // namespace salvo::test
