#pragma once
// The player's accounts on the score servers, kept in one file beside the store that only its owner
// may read: {"server", "player_id", "secret", "display_name"} for the server used last, and the same
// for every other server under "others". A server is known by its normalised address, so one server
// under two spellings is one account, and a move to another server leaves the first one's account.
#ifndef SALVO_BACKEND_ONLINE
#error "platform/online/ is a backend: only what links salvo_online (hosts, tests) includes it"
#endif
#include <map>
#include <optional>
#include <string>

namespace salvo {

class Log;

struct OnlineAccount {
    std::string playerId, secret, displayName;
    bool operator==(const OnlineAccount&) const = default;
};

/// True when `a` has the form the server issues: a 32-digit hex id, a 64-digit hex secret (nothing
/// that could break out of a header) and a display name of at most 96 bytes without control
/// characters.
bool wellFormed(const OnlineAccount& a);

/// The address of a server as its account is kept: scheme and host in lower case, no user name, an
/// IPv6 address in its shortest form, the loopback names as one, no default port or leading zeros
/// in it, no trailing slash. "http://" when there is no scheme.
std::string normalizedServer(const std::string& address);

class AccountFile {
public:
    /// Reads `path` (empty: accounts in memory only). A damaged file (not JSON, not an account file,
    /// an account not of the server's form, too large) is logged and kept aside as
    /// PATH.damaged when an account is next written; its well-formed accounts are used. A link,
    /// folder, pipe or device in its place is logged and left alone: accounts then last one run.
    AccountFile(std::string path, Log& log);

    std::optional<OnlineAccount> find(const std::string& server) const;
    /// Keeps `account` for `server`. When it replaces another account for that server, or the
    /// file was damaged, the old file is kept aside first (PATH.replaced, PATH.damaged): a secret
    /// is never lost before a new one is safely written. A failure is logged.
    bool keep(const std::string& server, const OnlineAccount& account);
    /// Forgets `server`'s account; the file goes when it holds no other.
    void forget(const std::string& server);

private:
    bool write(const std::string& last, const char* aside);

    std::string path_;
    Log& log_;
    struct Entry {
        std::string address;  // as the settings spell it: what an older game compares
        OnlineAccount account;
    };
    std::map<std::string, Entry> accounts_;  // by normalised address
    std::string first_;                      // whose account the file holds first
    bool damaged_ = false, blocked_ = false;
};

}  // namespace salvo
