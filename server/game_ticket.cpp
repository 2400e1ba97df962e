/*
 * Issues and verifies the signed tokens that tie a player to a seed and a start time, loads or
 * creates the signing key, and judges a game against its ticket's time. issue() and read() share
 * one text layout and one mac(), so a change to the layout must be made in both. read() checks the
 * signature before it parses a field. The key passes from loadOrMakeTicketKey() or
 * randomTicketKey() to the TicketSigner constructor, which refuses a short one. clockRefusal() and
 * spansPlayedIn() are pure functions of the times passed in.
 */
#include "game_ticket.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "accounts.h"

namespace salvo::server {

namespace {

constexpr std::size_t kKeyBytes = 32;

// Throws when the generator fails, so a zero-filled buffer never goes out as a key or a seed.
std::string randomBytes(std::size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("no random bytes for a game ticket");
    return out;
}

// Accepts one spelling per number: "0" and "17" pass, while "", "017", "+17" and " 17" give none,
// as does a value above `max`.
std::optional<std::int64_t> wholeNumber(std::string_view s, std::int64_t max) {
    if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > max) return std::nullopt;
    return n;
}

std::string lowerHex(const unsigned char* d, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[d[i] >> 4];
        out += kDigits[d[i] & 15];
    }
    return out;
}

// Whole seconds, the fraction dropped: 95500 ms gives "1 min 35 s".
std::string minutes(Millis ms) {
    const long long s = ms / 1000;
    return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
}

}  // namespace

TicketSigner::TicketSigner(std::string key) : key_(std::move(key)) {
    if (key_.size() < kKeyBytes) throw std::runtime_error("a ticket key needs at least 32 bytes");
}

// HMAC-SHA256 yields 32 bytes, so the result is 64 hex digits.
std::string TicketSigner::mac(std::string_view text) const {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), d, &n);
    return lowerHex(d, n);
}

// A token is "player.seed.issued_ms.mac", the mac over all before it.
std::pair<GameTicket, std::string> TicketSigner::issue(const std::string& playerId, Millis now) const {
    GameTicket t{playerId, 0, now};
    // The temporary string lives until the end of this statement, so its bytes are still there to
    // copy.
    std::memcpy(&t.seed, randomBytes(sizeof t.seed).data(), sizeof t.seed);
    const std::string text = playerId + "." + std::to_string(t.seed) + "." + std::to_string(now);
    return {t, text + "." + mac(text)};
}

std::optional<GameTicket> TicketSigner::read(std::string_view token) const {
    const auto last = token.rfind('.');
    // The length cap comes before the mac, so an oversized token costs no hashing.
    if (last == std::string_view::npos || token.size() > 200) return std::nullopt;
    const std::string_view text = token.substr(0, last), sent = token.substr(last + 1);
    const std::string want = mac(text);
    // CRYPTO_memcmp takes one length for both sides, hence the size test first; its time does not
    // depend on where the bytes differ.
    if (sent.size() != want.size() || CRYPTO_memcmp(sent.data(), want.data(), want.size()) != 0) return std::nullopt;
    const auto a = text.find('.'), b = text.find('.', a == std::string_view::npos ? a : a + 1);
    if (a == std::string_view::npos || b == std::string_view::npos) return std::nullopt;
    GameTicket t;
    t.playerId = std::string(text.substr(0, a));
    // The bound is the largest 32-bit value, so the cast to uint32_t below loses nothing.
    const auto seed = wholeNumber(text.substr(a + 1, b - a - 1), 0xffffffffLL);
    const auto issued = wholeNumber(text.substr(b + 1), INT64_MAX);
    if (!isPlayerId(t.playerId) || !seed || !issued) return std::nullopt;
    t.seed = static_cast<std::uint32_t>(*seed);
    t.issuedMs = *issued;
    return t;
}

std::string randomTicketKey() { return randomBytes(kKeyBytes); }

std::string loadOrMakeTicketKey(const std::string& path) {
    auto failed = [&](const std::string& why) { return std::runtime_error("ticket key " + path + ": " + why); };
    // Written whole under a name of its own, then linked in: a server starting beside this one reads
    // the whole key or makes none.
    const std::string fresh = path + ".new-" + std::to_string(::getpid());
    ::unlink(fresh.c_str());  // left by an earlier process of this id that stopped halfway
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) throw failed(std::strerror(errno));
    if (fd >= 0) {
        const std::string key = randomTicketKey();
        const bool whole = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
        ::close(fd);
        // link() fails with EEXIST when `path` is already there, where rename() would replace a
        // key in use; the loser of a race falls through and reads the winner's key.
        const bool linked = whole && ::link(fresh.c_str(), path.c_str()) == 0;
        // Saved before unlink() can overwrite errno.
        const int why = errno;
        ::unlink(fresh.c_str());
        if (linked) return key;
        if (!whole || why != EEXIST) throw failed("cannot be made");
    }
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw failed(std::strerror(errno));
    struct stat st {};
    std::string key(256, '\0');
    // fstat() looks at the open descriptor, so the checks below concern the very file that was
    // read. At most 256 bytes are taken as the key.
    const ssize_t n = ::fstat(fd, &st) == 0 ? ::read(fd, key.data(), key.size()) : -1;
    ::close(fd);
    if (n < 0) throw failed("cannot be read");
    if (!S_ISREG(st.st_mode) || (st.st_mode & 077) != 0 || st.st_uid != ::geteuid())
        throw failed("must be a file only its owner (this user) can read: chmod 600");
    if (static_cast<std::size_t>(n) < kKeyBytes) throw failed("holds fewer than 32 bytes");
    key.resize(static_cast<std::size_t>(n));
    return key;
}

std::optional<Refusal> clockRefusal(long steps, Millis ticketMs, Millis now) {
    // At 60 steps a second 36000 steps are 600000 ms; with the 5000 ms slack they fit once 595000
    // ms have passed.
    const Millis played = static_cast<Millis>(steps) * 1000 / 60, passed = now - ticketMs;
    if (played <= passed + kClockSlackMs) return std::nullopt;
    return Refusal{422, "faster_than_clock",
                   "this game holds " + minutes(played) + " of play, but only " + minutes(std::max<Millis>(0, passed)) +
                       " have passed since it started: a ranked game is played at the game's own speed"};
}

// A ticket from yesterday, read today in the same week, counts for the week and all time but not
// for the day. A ticket time later than `now` leaves AllTime only.
SpanMask spansPlayedIn(std::optional<Millis> ticketMs, Millis now) {
    SpanMask m{};
    for (Span span : kSpans)
        m[static_cast<std::size_t>(span)] = span == Span::AllTime ||
                                            (ticketMs && *ticketMs <= now &&
                                             periodStart(span, *ticketMs) == periodStart(span, now));
    return m;
}

}  // namespace salvo::server
