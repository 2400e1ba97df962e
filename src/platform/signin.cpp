/*
 * Translates sign-in status codes to names and back through one shared table, and writes sign-in
 * options as one line of text.
 */
#include "platform/signin.h"

#include <array>
#include <utility>

namespace salvo {

namespace {

// The count must match the rows: a spare one would hold a null name, which statusFromName() must
// not compare.
constexpr std::array<std::pair<int, const char*>, 13> kStatusNames{{
    {status::SuccessCache, "SUCCESS_CACHE"},
    {status::Success, "SUCCESS"},
    {status::SignInRequired, "SIGN_IN_REQUIRED"},
    {status::InvalidAccount, "INVALID_ACCOUNT"},
    {status::ResolutionRequired, "RESOLUTION_REQUIRED"},
    {status::NetworkError, "NETWORK_ERROR"},
    {status::InternalError, "INTERNAL_ERROR"},
    {status::DeveloperError, "DEVELOPER_ERROR"},
    {status::Error, "ERROR"},
    {status::Interrupted, "INTERRUPTED"},
    {status::Timeout, "TIMEOUT"},
    {status::Canceled, "CANCELED"},
    {status::ApiNotConnected, "API_NOT_CONNECTED"},
}};

}  // namespace

std::string statusName(int code) {
    for (const auto& [value, name] : kStatusNames)
        if (value == code) return name;
    // Code 9 has no row and gives "9", which statusFromName() does not turn back into a code.
    return std::to_string(code);
}

std::optional<int> statusFromName(std::string_view name) {
    for (const auto& [value, known] : kStatusNames)
        if (name == known) return value;
    return std::nullopt;
}

std::string describe(const SignInOptions& options) {
    // Parts are added in a fixed order, so equal options give equal text: id and profile give
    // "games+id+profile".
    std::string out = "games";
    if (options.requestId) out += "+id";
    if (options.requestEmail) out += "+email";
    if (options.requestProfile) out += "+profile";
    if (!options.extraScope.empty()) out += "+scope=" + options.extraScope;
    return out;
}

}  // namespace salvo
