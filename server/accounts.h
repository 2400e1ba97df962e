#pragma once
// Anonymous accounts: a random player id and a long random secret. Only a salted hash of the
// secret is kept; proving the secret is signing in.
#include <optional>
#include <string>
#include <string_view>

#include "score_types.h"

namespace salvo::server {

/// `bytes` random bytes from the system's generator, as lower-case hex.
std::string randomHex(std::size_t bytes);

struct NewAccount {
    AccountRecord record;
    std::string secret;  ///< handed to the player once, never kept
};
NewAccount makeAccount(std::string displayName, Millis now);

/// Whether `secret` is the account's: its salted hash compared in constant time.
bool secretMatches(const AccountRecord& account, std::string_view secret);

/// "Bearer <player id>:<secret>" split into its two parts; none for any other form.
struct Credentials {
    std::string playerId, secret;
};
std::optional<Credentials> parseAuthorization(std::string_view header);

/// Why a display name is refused (empty text when it is fine): 1 to 24 characters of valid UTF-8,
/// no control characters, no direction overrides or isolates, no blank at either end.
std::string displayNameProblem(std::string_view name);

/// Player ids as handed out: 32 lower-case hex digits.
bool isPlayerId(std::string_view id);

}  // namespace salvo::server
