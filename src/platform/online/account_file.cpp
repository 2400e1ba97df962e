/*
 * Holds one account per server in a map keyed by normalised address and mirrors that map in one
 * JSON file. The constructor fills the map from the file; keep and forget change it and go through
 * write, which rewrites the whole file with one account at the top. Two flags steer them: blocked_
 * means the file could not be read and is not touched, damaged_ that part of it was unusable, so
 * the next write asks for the old file to be kept aside. With an empty path everything stays in
 * memory.
 */
#include "platform/online/account_file.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/input_file.h"
#include "platform/log.h"
#include "platform/output_file.h"

namespace salvo {

using nlohmann::json;

namespace {

// The length must match exactly, and only lower case passes: an id with A to F is refused.
bool isHex(const std::string& s, std::size_t digits) {
    return s.size() == digits &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One account of the file, or none when it is not of the form the game writes.
std::optional<std::pair<std::string, OnlineAccount>> entryFrom(const json& j) {
    if (!j.is_object() || !j.contains("server") || !j["server"].is_string()) return std::nullopt;
    for (const char* key : {"player_id", "secret"})
        if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
    // A missing name reads as empty, but one of another type must be refused here, as value()
    // below would throw on it.
    if (j.contains("display_name") && !j["display_name"].is_string()) return std::nullopt;
    OnlineAccount a{j["player_id"].get<std::string>(), j["secret"].get<std::string>(),
                    j.value("display_name", std::string())};
    if (!wellFormed(a)) return std::nullopt;
    return std::pair{j["server"].get<std::string>(), a};
}

json entryJson(const std::string& server, const OnlineAccount& a) {
    return {{"server", server}, {"player_id", a.playerId}, {"secret", a.secret}, {"display_name", a.displayName}};
}

}  // namespace

// The length counts bytes, not characters. The cast keeps UTF-8 bytes from 0x80 up from comparing
// as negative and so passing for control characters.
bool wellFormed(const OnlineAccount& a) {
    return isHex(a.playerId, 32) && isHex(a.secret, 64) && a.displayName.size() <= 96 &&
           std::none_of(a.displayName.begin(), a.displayName.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Splits the address into scheme, path, host and port, cleans each and joins them again. Scheme
// HTTP with port 0080 and path /api/ ends as http, no port and /api, since 0080 shrinks to 80, the
// default of http.
std::string normalizedServer(const std::string& address) {
    std::string rest = address, scheme = "http";
    if (const auto at = rest.find("://"); at != std::string::npos) {
        scheme = lower(rest.substr(0, at));
        rest = rest.substr(at + 3);
    }
    // Where libcurl ends the host: a user name before it, a path, query or fragment after it.
    const auto end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string path = rest.substr(end);
    rest = rest.substr(0, end);
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    while (!path.empty() && path.back() == '/') path.pop_back();
    std::string host = rest, port;
    // A colon inside the brackets belongs to an IPv6 address; only one after the closing bracket
    // starts a port.
    const auto close = rest.rfind(']');
    const auto colon = rest.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    host = lower(host);
    // An IPv6 address has many spellings; its shortest is the one kept.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr ip{};
        std::array<char, INET6_ADDRSTRLEN> text{};
        if (::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &ip) == 1 &&
            ::inet_ntop(AF_INET6, &ip, text.data(), text.size()))
            host = "[" + std::string(text.data()) + "]";
    }
    // The last form is the IPv4 loopback mapped into IPv6, as inet_ntop spells it.
    if (host == "127.0.0.1" || host == "[::1]" || host == "[::ffff:127.0.0.1]") host = "localhost";
    // For a port of zeros alone find_first_not_of gives npos, and the limit of size minus one then
    // leaves one digit: 000 becomes 0.
    if (!port.empty() && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        port.erase(0, std::min(port.find_first_not_of('0'), port.size() - 1));
    if (port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
        return scheme + "://" + host + path;
    return scheme + "://" + host + ":" + port + path;
}

AccountFile::AccountFile(std::string path, Log& log) : path_(std::move(path)), log_(log) {
    if (path_.empty()) return;
    std::string why;
    const std::optional<std::string> text = readOwnFile(path_, why);
    if (!text) {
        if (why.empty()) return;  // none yet
        // From here on write fails and forget does not touch the file.
        blocked_ = true;
        log_.general("online: the account file " + path_ + " cannot be used (" + why +
                     "): it is left alone and the account lasts this run only");
        return;
    }
    // Text over the limit becomes a null value and unparsable text a discarded one; neither is an
    // object, so both count as damaged below.
    const json j = text->size() > kMaxOwnFileBytes ? json() : json::parse(*text, nullptr, false);
    const json others = j.is_object() && j.contains("others") ? j["others"] : json::array();
    damaged_ = !j.is_object() || !others.is_array();
    if (!damaged_) {
        // The server used last first: an account repeated under "others" does not replace it.
        std::vector<json> entries{j};
        entries.insert(entries.end(), others.begin(), others.end());
        for (const json& e : entries) {
            const auto entry = entryFrom(e);
            if (!entry) {
                damaged_ = true;
                continue;
            }
            const std::string key = normalizedServer(entry->first);
            // The first usable entry, which comes from "others" when the top one is unusable.
            if (accounts_.empty()) first_ = key;
            accounts_.emplace(key, Entry{entry->first, entry->second});
        }
    }
    if (damaged_)
        log_.general("online: the account file " + path_ + " is damaged; " +
                     (accounts_.empty() ? "it holds no usable account" : "only its usable accounts are used") +
                     ", and it is kept aside when an account is next written");
}

std::optional<OnlineAccount> AccountFile::find(const std::string& server) const {
    const auto it = accounts_.find(normalizedServer(server));
    return it == accounts_.end() ? std::nullopt : std::optional(it->second.account);
}

bool AccountFile::keep(const std::string& server, const OnlineAccount& account) {
    const std::string key = normalizedServer(server);
    const auto it = accounts_.find(key);
    // Another player id means another account; a new display name alone is written with no copy
    // kept aside.
    const bool replaces = it != accounts_.end() && it->second.account.playerId != account.playerId;
    // Nothing needs writing only if the account, the spelling of its address and its place at the
    // top all match; a damaged file is written anew in any case.
    if (it != accounts_.end() && it->second.account == account && it->second.address == server && first_ == key &&
        !damaged_)
        return true;
    const std::optional<Entry> before = it == accounts_.end() ? std::nullopt : std::optional(it->second);
    // write builds the file from the map, so the change goes in first and is taken back if writing
    // fails.
    accounts_[key] = {server, account};
    if (write(key, damaged_ ? ".damaged" : replaces ? ".replaced" : nullptr)) return true;
    // What is in memory stays what is on disk but for this account, used this run only.
    if (before)
        accounts_[key] = *before;
    else
        accounts_.erase(key);
    return false;
}

void AccountFile::forget(const std::string& server) {
    accounts_.erase(normalizedServer(server));
    if (path_.empty() || blocked_) return;
    if (!accounts_.empty()) {
        // Some account has to stand at the top; the one with the lowest key takes the place.
        write(accounts_.begin()->first, damaged_ ? ".damaged" : nullptr);
    } else if (!damaged_ && inTheWay(path_).empty()) {
        ::unlink(path_.c_str());  // a damaged file stays: what it held may still be wanted
    }
}

// `last` must be a key of accounts_, or at() throws; both callers see to that. An empty path
// counts as success.
bool AccountFile::write(const std::string& last, const char* asideSuffix) {
    if (path_.empty()) return true;
    if (blocked_) return false;  // said once, when the file was read
    const Entry& first = accounts_.at(last);
    json file = entryJson(first.address, first.account);
    file["others"] = json::array();
    for (const auto& [key, e] : accounts_)
        if (key != last) file["others"].push_back(entryJson(e.address, e.account));
    std::string error, aside = asideSuffix ? path_ + asideSuffix : std::string();
    if (!writeOwnFile(path_, file.dump() + "\n", error, asideSuffix ? &aside : nullptr)) {
        log_.general("online: the account cannot be kept: " + error);
        return false;
    }
    if (!aside.empty()) log_.general("online: the account file it replaced is kept as " + aside);
    // Changed only after a successful write, so after a failed one the next try asks for the
    // .damaged copy again.
    damaged_ = false;
    first_ = last;
    return true;
}

}  // namespace salvo
