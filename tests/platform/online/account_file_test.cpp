// Which addresses name one score server, and which accounts have the form the server issues.
#include "platform/online/account_file.h"

#include <gtest/gtest.h>

namespace salvo {
namespace {

TEST(AccountFile, SpellingsOfOneServerAreOneAddress) {
    // Both sides are normalised and compared with each other, so the form of the result stays
    // open. In a URL whatever stands before the @ is user information: in
    // `scores.example:80@localhost` the host is localhost.
    const std::pair<const char*, const char*> kSame[] = {
        {"http://127.0.0.1:8080", "http://localhost:8080"},
        {"http://[::1]:8080", "HTTP://LocalHost:8080/"},
        {"localhost:8080", "http://localhost:8080//"},
        {"http://scores.example:80", "http://Scores.Example"},
        {"https://scores.example:443/salvo/", "HTTPS://scores.example/salvo"},
        {"http://player@localhost:8080", "http://localhost:8080"},
        {"http://scores.example:80@localhost", "http://localhost"},
        {"http://[0:0:0:0:0:0:0:1]:8080", "http://localhost:8080"},
        {"http://[::ffff:127.0.0.1]", "http://localhost"},
        {"http://[2001:DB8:0::1]", "http://[2001:db8::1]"},
        {"http://localhost:08080", "http://localhost:8080"},
    };
    for (const auto& [a, b] : kSame) EXPECT_EQ(normalizedServer(a), normalizedServer(b)) << a << " / " << b;
    // A # or ? ends the host part, so an @ after it separates no user name and the host remains
    // scores.example.
    const std::pair<const char*, const char*> kOther[] = {
        {"http://localhost:8080", "http://localhost:8081"},
        {"http://scores.example", "https://scores.example"},
        {"https://scores.example:8443", "https://scores.example"},
        {"https://scores.example/a", "https://scores.example/b"},
        {"http://[::2]:8080", "http://localhost:8080"},
        {"http://localhost@scores.example", "http://localhost"},
        {"http://scores.example#@localhost", "http://localhost"},
        {"http://scores.example?@localhost", "http://localhost"},
        {"http://127.0.0.2", "http://localhost"},
    };
    for (const auto& [a, b] : kOther) EXPECT_NE(normalizedServer(a), normalizedServer(b)) << a << " / " << b;
}

TEST(AccountFile, OnlyAccountsOfTheServersFormAreUsed) {
    // The form needs an id of 32 and a secret of 64 lower-case hexadecimal digits.
    const std::string id(32, 'a'), secret(64, '0');
    EXPECT_TRUE(wellFormed({id, secret, "Player aaaaaa"}));
    EXPECT_TRUE(wellFormed({id, secret, ""}));
    // Each entry breaks one rule. The third swaps two digits for CR and LF, which keeps the length
    // at 64, so only a check of the characters can refuse it. Line breaks are refused in names
    // too, and a name of 97 characters is too long.
    const OnlineAccount kBad[] = {
        {id.substr(1), secret, ""},         {id, secret + "0", ""},         {id, secret.substr(2) + "\r\n", ""},
        {std::string(32, 'A'), secret, ""}, {id, std::string(64, 'g'), ""}, {id, secret, "a\nX-Injected: 1"},
        {id, secret, std::string(97, 'n')},
    };
    for (const OnlineAccount& a : kBad) EXPECT_FALSE(wellFormed(a)) << a.playerId << " " << a.secret;
}

}  // namespace
}  // namespace salvo
