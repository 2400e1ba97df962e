/*
 * Creates player accounts and checks what a client later sends: its credentials and its display
 * name. makeAccount draws the id, secret and salt at random and puts only the hash in the record,
 * while the secret goes back beside it. Signing in runs the other way: parseAuthorization splits
 * the header and checks its form, then secretMatches hashes the secret again with the stored salt.
 * No state is kept between calls, so finding the record for a player id is left to the caller.
 */
#include "accounts.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace salvo::server {

namespace {

constexpr std::size_t kIdBytes = 16, kSecretBytes = 32, kSaltBytes = 16;
constexpr std::size_t kMaxNameChars = 24;

std::string randomBytes(std::size_t n) {
    std::string out(n, '\0');
    // RAND_bytes returns 1 only on success. Throwing on anything else keeps the zero-filled buffer
    // from being used as an id, secret or salt.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("the system's random generator failed");
    return out;
}

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type matters: plain char may be signed, and a byte such as 0xaf would then give
    // a negative index. Here it gives "af".
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string saltedHash(std::string_view salt, std::string_view secret) {
    std::string joined(salt);
    joined += secret;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    // The joined buffer holds the secret in clear, so it is wiped before its memory is freed. A
    // plain memset could be dropped by the compiler, as nothing reads the buffer again.
    OPENSSL_cleanse(joined.data(), joined.size());
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

bool isHex(std::string_view s, std::size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Decodes one UTF-8 sequence at s[i]; false on a malformed, overlong or surrogate sequence.
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    if (b < 0x80) {
        cp = b;
        extra = 0;
    } else if ((b & 0xe0) == 0xc0) {
        cp = b & 0x1f;
        extra = 1;
    } else if ((b & 0xf0) == 0xe0) {
        cp = b & 0x0f;
        extra = 2;
    } else if ((b & 0xf8) == 0xf0) {
        cp = b & 0x07;
        extra = 3;
    } else
        return false;
    // Refuses a sequence cut off by the end of the text before its bytes are read. For C3 A9,
    // extra is 1 and cp goes from 3 to 3 * 64 + 0x29 = 0xe9.
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xc0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3f);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin holds the smallest code point that needs each number of extra bytes. C0 80 decodes to
    // 0, below 0x80, and is refused as overlong. i moves on only after this test passes.
    if (cp < kMin[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += static_cast<std::size_t>(extra) + 1;
    return true;
}

bool refusedCodePoint(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return true;        // C0, DEL, C1 controls
    if (c == 0x061c || c == 0x200e || c == 0x200f) return true;  // direction marks
    if (c >= 0x202a && c <= 0x202e) return true;                 // embeddings and overrides
    if (c >= 0x2066 && c <= 0x2069) return true;                 // isolates
    if (c == 0x2028 || c == 0x2029 || c == 0xfeff) return true;  // line breaks, BOM
    return false;
}

}  // namespace

std::string randomHex(std::size_t bytes) { return hex(randomBytes(bytes)); }

NewAccount makeAccount(std::string displayName, Millis now) {
    NewAccount out;
    out.record.id = randomHex(kIdBytes);
    out.secret = randomHex(kSecretBytes);
    out.record.salt = randomBytes(kSaltBytes);
    // The hash covers the secret's 64 hex digits as text, not the 32 bytes behind them, so
    // secretMatches needs the secret exactly as it was handed out.
    out.record.hash = saltedHash(out.record.salt, out.secret);
    // The fallback name has 13 characters, within the limit of 24. A given name is stored
    // unchecked, so displayNameProblem has to be asked beforehand.
    out.record.displayName = displayName.empty() ? "Player " + out.record.id.substr(0, 6) : std::move(displayName);
    out.record.createdMs = now;
    return out;
}

bool secretMatches(const AccountRecord& account, std::string_view secret) {
    const std::string h = saltedHash(account.salt, secret);
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides.
    return h.size() == account.hash.size() && CRYPTO_memcmp(h.data(), account.hash.data(), h.size()) == 0;
}

std::optional<Credentials> parseAuthorization(std::string_view header) {
    constexpr std::string_view kScheme = "Bearer ";
    if (header.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    header.remove_prefix(kScheme.size());
    // The first colon ends the id. An id is hex digits only, so any later colon belongs to the
    // secret.
    const auto colon = header.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    Credentials c{std::string(header.substr(0, colon)), std::string(header.substr(colon + 1))};
    if (!isPlayerId(c.playerId) || c.secret.empty() || c.secret.size() > 256) return std::nullopt;
    return c;
}

bool isPlayerId(std::string_view id) { return isHex(id, kIdBytes * 2); }

std::string displayNameProblem(std::string_view name) {
    if (name.empty()) return "the display name is empty";
    std::size_t chars = 0;
    char32_t first = 0, last = 0;
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        if (!nextCodePoint(name, i, cp)) return "the display name is not valid UTF-8";
        if (refusedCodePoint(cp)) return "the display name holds a control or direction character";
        if (chars == 0) first = cp;
        last = cp;
        // Counts code points, not bytes: 24 of them can take up to 96 bytes. Returning at the 25th
        // also ends the decoding of a long name early.
        if (++chars > kMaxNameChars) return "the display name is longer than 24 characters";
    }
    if (first == ' ' || last == ' ') return "the display name begins or ends with a blank";
    return {};
}

}  // namespace salvo::server
