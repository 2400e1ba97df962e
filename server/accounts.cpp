/*
 * Makes anonymous accounts, checks the secret a player offers, and judges display names.
 * renewSecret puts a new salt and hash into the record and returns the plain secret;
 * parseAuthorization later splits a request's header, and secretMatches hashes the offered secret
 * with the stored salt to compare. Names are walked code point by code point: trimDisplayName cuts
 * the blanks at the ends and displayNameProblem judges the rest. Neither calls the other, and
 * makeAccount calls neither, so a caller must trim first: a blank at either end is refused.
 */
#include "accounts.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <unicode/uchar.h>

#include <stdexcept>

namespace salvo::server {

namespace {

constexpr std::size_t kIdBytes = 16, kSecretBytes = 32, kSaltBytes = 16;
constexpr std::size_t kMaxNameChars = 24;
constexpr int kMaxMarksOnAChar = 2;  // enough for every script's letters (Vietnamese stacks two)

std::string randomBytes(std::size_t n) {
    std::string out(n, '\0');
    // Anything but 1 is a failure. Throwing keeps callers from using the zero-filled string as an
    // id, salt or secret.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("the system's random generator failed");
    return out;
}

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Salt first, then secret, giving 32 raw bytes rather than hex. A change to the order or the form
// would stop every stored hash from matching.
std::string saltedHash(std::string_view salt, std::string_view secret) {
    std::string joined(salt);
    joined += secret;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    // The joined copy holds the secret in clear; OPENSSL_cleanse is used because an ordinary
    // clearing just before destruction may be optimized away.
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
    // i + extra is the sequence's last byte, so a name cut off inside a character is refused
    // before the loop reads past the end. The caller must ensure i < s.size().
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xc0) != 0x80) return false;
        // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (c & 0x3f);
    }
    // The smallest value that needs each length, indexed by the extra bytes. C0 80 decodes to 0
    // with one extra byte, below 0x80, so it is refused as overlong.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += static_cast<std::size_t>(extra) + 1;
    return true;
}

bool isSpace(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c)) || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isMark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

// What shows nothing, or moves or hides its neighbours: never in a name.
bool invisible(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    // Asked before the category, since some of these count as letters or marks there: the Hangul
    // filler U+3164 is a letter by category.
    if (u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;  // zero-width, fillers, tags
    switch (u_charType(u)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:  // direction marks and overrides, isolates, the BOM
        case U_UNASSIGNED:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR: return true;
        default: break;
    }
    return c == 0x2800;  // the braille blank draws nothing
}

}  // namespace

std::string randomHex(std::size_t bytes) { return hex(randomBytes(bytes)); }

std::string renewSecret(AccountRecord& account) {
    std::string secret = randomHex(kSecretBytes);
    // Salt and hash change together, so the old secret stops matching this record. The hash covers
    // the 64-digit hex text, the same form the player sends back.
    account.salt = randomBytes(kSaltBytes);
    account.hash = saltedHash(account.salt, secret);
    return secret;
}

NewAccount makeAccount(std::string displayName, Millis now) {
    NewAccount out;
    out.record.id = randomHex(kIdBytes);
    out.secret = renewSecret(out.record);
    // The fallback name uses the id's first six digits, so the id must be set before this line.
    out.record.displayName = displayName.empty() ? "Player " + out.record.id.substr(0, 6) : std::move(displayName);
    out.record.createdMs = now;
    return out;
}

bool secretMatches(const AccountRecord& account, std::string_view secret) {
    const std::string h = saltedHash(account.salt, secret);
    // CRYPTO_memcmp reads the same length from both sides, so the sizes are compared first; a
    // record with an empty hash matches no secret.
    return h.size() == account.hash.size() && CRYPTO_memcmp(h.data(), account.hash.data(), h.size()) == 0;
}

std::optional<Credentials> parseAuthorization(std::string_view header) {
    constexpr std::string_view kScheme = "Bearer ";
    if (header.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    header.remove_prefix(kScheme.size());
    const auto colon = header.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    Credentials c{std::string(header.substr(0, colon)), std::string(header.substr(colon + 1))};
    // The split was at the first colon, which no valid id can contain; later colons stay in the
    // secret. Secrets made here have 64 characters, and the cap of 256 bounds what is hashed.
    if (!isPlayerId(c.playerId) || c.secret.empty() || c.secret.size() > 256) return std::nullopt;
    return c;
}

bool isPlayerId(std::string_view id) { return isHex(id, kIdBytes * 2); }

std::string trimDisplayName(std::string_view name) {
    std::size_t begin = std::string_view::npos, end = 0;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        char32_t cp = 0;
        if (!nextCodePoint(name, i, cp)) return std::string(name);  // displayNameProblem names the fault
        if (isSpace(cp)) continue;
        if (begin == std::string_view::npos) begin = at;
        // end follows the last character that is not a space, so inner blanks stay: "  Al B "
        // gives begin 2 and end 6, hence "Al B".
        end = i;
    }
    return begin == std::string_view::npos ? std::string() : std::string(name.substr(begin, end - begin));
}

std::string displayNameProblem(std::string_view name) {
    if (name.empty()) return "the display name is empty";
    std::size_t chars = 0;
    char32_t first = 0, last = 0;
    int marks = 0;
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        if (!nextCodePoint(name, i, cp)) return "the display name is not valid UTF-8";
        if (invisible(cp)) return "the display name holds an invisible, control or direction character";
        if (isMark(cp)) {
            if (chars == 0) return "the display name begins with a combining mark";
            if (++marks > kMaxMarksOnAChar) return "the display name stacks more than two marks on one character";
        } else {
            marks = 0;
        }
        if (chars == 0) first = cp;
        last = cp;
        // Counts code points, not bytes, and marks count too: an e followed by a combining accent
        // uses two of the 24.
        if (++chars > kMaxNameChars) return "the display name is longer than 24 characters";
    }
    if (isSpace(first) || isSpace(last)) return "the display name begins or ends with a blank";
    return {};
}

}  // namespace salvo::server
