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

/// A fresh secret for an existing account: the record's salt and hash are replaced, the secret
/// returned to be handed over once.
std::string renewSecret(AccountRecord& account);

/// Whether `secret` is the account's: its salted hash compared in constant time.
bool secretMatches(const AccountRecord& account, std::string_view secret);

/// "Bearer <player id>:<secret>" split into its two parts; none for any other form.
struct Credentials {
    std::string playerId, secret;
};
std::optional<Credentials> parseAuthorization(std::string_view header);

/// The name without the Unicode spaces at either end (as it is kept and shown).
std::string trimDisplayName(std::string_view name);
/// Why a display name is refused (empty text when it is fine): 1 to 24 characters of valid UTF-8,
/// nothing invisible (controls, format and default-ignorable characters such as zero-width ones,
/// direction marks, unassigned or private-use code points), no blank at either end, at most two
/// combining marks on one character and none before the first.
std::string displayNameProblem(std::string_view name);

/// Player ids as handed out: 32 lower-case hex digits.
bool isPlayerId(std::string_view id);

}  // namespace salvo::server
