/*
 * Plays the part of a sign-in service on the device itself, with a local profile and outcomes read
 * from the settings. A request is first recorded in the scene's request log; its outcome is worked
 * out at once, but the handler runs later from the scene's answer queue. The signed-in account and
 * the memory of an earlier sign-in change only when such an answer runs, so the state stays as it
 * was between request and answer. The availability code decides first: while it is not 0, both
 * kinds of sign-in fail.
 */
#include "platform/offline/offline_sign_in.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/scene.h"

namespace salvo {

namespace {

bool succeeded(int status) { return status == status::Success || status == status::SuccessCache; }

// A status setting may name the status or give its number; anything else keeps the fallback.
int statusSetting(const Settings& settings, const std::string& path, int fallback) {
    if (!settings.has(path)) return fallback;
    const std::string text = settings.getString(path);
    if (!text.empty()) {
        // Names are tried before digits, and the digits must fill the whole text: "16" gives 16,
        // while "16x" stops early and gives the fallback.
        if (auto named = statusFromName(text)) return *named;
        int value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return ec == std::errc() && end == text.data() + text.size() ? value : fallback;
    }
    const double n = settings.getNumber(path, fallback);
    // The range test comes before the cast because converting a double that does not fit an int is
    // undefined. NaN fails both comparisons and gives the fallback; 16.9 is cut to 16.
    return n >= -1e9 && n <= 1e9 ? static_cast<int>(n) : fallback;
}

// Only a code of 0 is a usable service; a setting that is no whole number is no such code.
int availabilitySetting(const Settings& settings) {
    constexpr const char* kPath = "signin.offline.availability";
    constexpr int kServiceMissing = 1;
    if (!settings.has(kPath)) return 0;
    const double code = settings.getNumber(kPath, kServiceMissing);
    if (code == 0) return 0;
    // A code of 3 stays 3, while 2.5, NaN and 1e10 all become 1, so a malformed setting still
    // reads as unavailable.
    return code == std::trunc(code) && std::abs(code) <= 1e9 ? static_cast<int>(code) : kServiceMissing;
}

// Messages read like the platform's: the code, then what went wrong.
std::string defaultMessage(int status) {
    std::string why;
    switch (status) {
        case status::SignInRequired: why = "The player is not signed in on this device."; break;
        case status::Canceled: why = "The player closed the account chooser."; break;
        case status::NetworkError: why = "The network could not be reached."; break;
        case status::Timeout: why = "The sign-in timed out."; break;
        case status::ApiNotConnected: why = "Google Play services are not available on this device."; break;
        default: {
            const std::string name = statusName(status);
            // When the name is nothing but the code's own digits, a general phrase replaces it, so
            // the message does not just say the number twice.
            why = name == std::to_string(status) ? "The request failed." : name;
        }
    }
    return std::to_string(status) + ": " + why;
}

// A stable handle per profile, different for every account object the service hands out.
int firstHandle(const std::string& playerId) {
    std::uint32_t h = 2166136261u;
    // This is the 32-bit FNV-1a hash, whose unsigned multiplication wraps by design.
    for (unsigned char c : playerId) h = (h ^ c) * 16777619u;
    // The mask keeps the handle between 0 and 2^30 - 1, which leaves about a billion increments of
    // nextHandle_ before an int would overflow.
    return static_cast<int>(h & 0x3fffffffu);
}

}  // namespace

OfflineSignIn::OfflineSignIn(Scene& scene) : scene_(scene) {
    const Settings& s = scene_.settings();
    availability_ = availabilitySetting(s);
    nextHandle_ = firstHandle(profile().id);
    if (s.getBool("signin.offline.signed_in_at_start")) {
        const Player p = profile();
        // Takes the first handle, so nextHandle_ has to be set before this point; later sign-ins
        // get the numbers after it.
        account_ = Account{p.id, p.displayName, nextHandle_++, "OfflineAccount"};
        remembered_ = true;
    }
}

Player OfflineSignIn::profile() const {
    const Settings& s = scene_.settings();
    Player p;
    p.id = s.getString("signin.offline.player_id", "offline-player");
    p.displayName = s.getString("signin.offline.display_name", "Player");
    p.title = s.getString("signin.offline.title");
    return p;
}

int OfflineSignIn::availability() {
    scene_.requests().add("availability", {});
    return availability_;
}

void OfflineSignIn::makeAvailable(std::function<void(bool succeeded)> done) {
    scene_.requests().add("makeAvailable", {});
    const bool works = scene_.settings().getBool("signin.offline.resolution_succeeds", true);
    scene_.answers().post([this, works, done = std::move(done)] {
        // The code is cleared only when the answer runs. A sign-in requested before that still
        // fails with ApiNotConnected, because answerSignIn() looks at the code at request time.
        if (works) availability_ = 0;
        if (done) done(works);
    });
}

std::optional<Account> OfflineSignIn::lastSignedInAccount() {
    scene_.requests().add("lastSignedInAccount", {});
    return account_;
}

std::optional<Player> OfflineSignIn::signedInPlayer() const {
    if (!account_) return std::nullopt;
    Player p = profile();
    // The id and name are those fixed at sign-in; only the title is read afresh from the settings.
    p.id = account_->id;
    p.displayName = account_->displayName;
    return p;
}

void OfflineSignIn::signInSilently(const SignInOptions& options, std::function<void(SignInResult)> done) {
    scene_.requests().add("signInSilently", {describe(options)});
    answerSignIn("silent", remembered_ ? status::Success : status::SignInRequired, std::move(done));
}

void OfflineSignIn::signIn(const SignInOptions& options, std::function<void(SignInResult)> done) {
    scene_.requests().add("signIn", {describe(options)});
    answerSignIn("standard", status::Success, std::move(done));
}

void OfflineSignIn::answerSignIn(const char* step, int fallbackStatus, std::function<void(SignInResult)> done) {
    const std::string base = std::string("signin.offline.") + step;
    // An unusable service answers every sign-in as the real one does, until it is made available.
    const int code = availability_ != 0 ? status::ApiNotConnected
                                        : statusSetting(scene_.settings(), base + ".status", fallbackStatus);
    SignInResult r;
    r.status = code;
    if (succeeded(code)) {
        const Player p = profile();
        r.succeeded = true;
        // The handle is drawn at request time, so two sign-ins waiting together already have
        // different ones. The answer that runs last decides which account stays.
        r.account = Account{p.id, p.displayName, nextHandle_++, "OfflineAccount"};
    } else if (availability_ != 0) {
        r.error = {code, defaultMessage(code)};
    } else {
        r.error = {code, scene_.settings().getString(base + ".message", defaultMessage(code))};
    }
    // The player counts as signed in from the moment the answer arrives, not the request.
    scene_.answers().post([this, r = std::move(r), done = std::move(done)] {
        // A failed sign-in leaves an earlier account in place. The state changes before the
        // handler is called, so the handler already sees the player as signed in.
        if (r.succeeded) {
            account_ = r.account;
            remembered_ = true;
        }
        if (done) done(r);
    });
}

void OfflineSignIn::signOut(std::function<void()> done) {
    scene_.requests().add("signOut", {});
    scene_.answers().post([this, done = std::move(done)] {
        account_.reset();
        // Forgetting the account makes the next silent sign-in end in SignInRequired, unless a
        // setting names another status.
        remembered_ = false;
        if (done) done();
    });
}

void OfflineSignIn::currentPlayer(std::function<void(PlayerResult)> done) {
    scene_.requests().add("currentPlayer", {});
    const int code = statusSetting(scene_.settings(), "signin.offline.player.status", status::Success);
    const std::string message = scene_.settings().getString("signin.offline.player.message", defaultMessage(code));
    // The status and message are fixed at request time, but who is signed in is looked up when
    // this runs, so a sign-in answered in between counts.
    scene_.answers().post([this, code, message, done = std::move(done)] {
        PlayerResult r;
        if (!succeeded(code)) {
            r.error = {code, message};
        } else if (auto p = signedInPlayer()) {
            r.succeeded = true;
            r.player = *p;
        } else {
            r.error = {status::SignInRequired, defaultMessage(status::SignInRequired)};
        }
        if (done) done(r);
    });
}

void OfflineSignIn::setPopupGravity(int gravity) {
    scene_.requests().add("setPopupGravity", {std::to_string(gravity)});
    gravity_ = gravity;
}

}  // namespace salvo
