// Secrets, the authorisation header, display names and the base64 the replays travel in.
#include <gtest/gtest.h>

#include "accounts.h"
#include "base64.h"
#include "score_types.h"

namespace salvo::server {
namespace {

// Both accounts are made from the same arguments, so an id, secret or salt worked out from those
// alone would be equal and fail here.
TEST(Accounts, OnlyTheSaltedHashIsKeptAndOnlyTheSecretMatchesIt) {
    const NewAccount a = makeAccount("", 5);
    const NewAccount b = makeAccount("", 5);
    EXPECT_TRUE(isPlayerId(a.record.id));
    EXPECT_NE(a.record.id, b.record.id);
    EXPECT_NE(a.secret, b.secret);
    EXPECT_EQ(a.record.hash.size(), 32u);
    EXPECT_EQ(a.record.hash.find(a.secret), std::string::npos);
    EXPECT_NE(a.record.salt, b.record.salt);
    EXPECT_TRUE(secretMatches(a.record, a.secret));
    EXPECT_FALSE(secretMatches(a.record, b.secret));
    // A secret short of its first character and an empty one are both refused: the whole secret
    // has to match.
    EXPECT_FALSE(secretMatches(a.record, a.secret.substr(1)));
    EXPECT_FALSE(secretMatches(a.record, ""));
}

TEST(Accounts, AuthorizationHeaderForms) {
    const std::string id(32, 'a');
    EXPECT_TRUE(parseAuthorization("Bearer " + id + ":s3cret"));
    EXPECT_EQ(parseAuthorization("Bearer " + id + ":s3cret")->secret, "s3cret");
    // In order: another scheme, no colon, nothing after the colon, a malformed id, an id in
    // capitals and a secret of 300 characters.
    for (const std::string& bad : std::vector<std::string>{
             "Basic " + id + ":s", "Bearer " + id, "Bearer " + id + ":", std::string("Bearer xyz:s"),
             "Bearer " + std::string(32, 'A') + ":s", "Bearer " + id + ":" + std::string(300, 's')})
        EXPECT_FALSE(parseAuthorization(bad)) << bad;
}

TEST(Accounts, DisplayNames) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"Ada", true},
        {std::string(24, 'x'), true},
        {std::string(25, 'x'), false},
        {"\xe5\x90\x8d\xe5\x89\x8d", true},  // two CJK characters
        {std::string(24 * 3 / 3, 'y'), true},
        {"", false},
        {" Ada", false},
        {"a\tb", false},
        {"a\x7f", false},
        {"a\xc2\x85", false},  // NEL, a C1 control
        {"x\xe2\x80\xae"
         "cba",
         false},                    // right-to-left override
        {"x\xe2\x81\xa6y", false},  // left-to-right isolate
        {"x\xe2\x80\x8fy", false},  // right-to-left mark
        {"\xc3", false},            // cut short
        {"\xc0\xaf", false},        // overlong '/'
        {"\xed\xa0\x80", false},    // a surrogate
        {"A\xe2\x80\x8b"
         "da",
         false},  // zero-width space
        {"Ad\xe2\x80\x8d"
         "a",
         false},                         // zero-width joiner
        {"Ada\xc2\xa0", false},          // a trailing no-break space (trimmed before this check)
        {"\xe3\x85\xa4", false},         // Hangul filler: shows nothing
        {"\xe2\xa0\x80", false},         // braille blank
        {"Ada\xf3\xa0\x80\x81", false},  // a tag character
        {"\xee\x80\x80", false},         // private use
        {"Ada\xcd\x8f", false},          // combining grapheme joiner
        {"A\xef\xb8\x8f", false},        // variation selector
        {"\xcc\x81"
         "Ada",
         false},                                  // a mark before any letter
        {"Vi\xe1\xbb\x87t", true},                // ệ precomposed
        {"Vie\xcc\xa3\xcc\x82t", true},           // ệ as e and two marks
        {"Ze\xcc\x81\xcc\x81\xcc\x81ro", false},  // three stacked on one letter (and 23 are worse)
        {"Ada Lovelace", true},
        {"Ada\xe3\x80\x80Lovelace", true},  // an ideographic space inside
    };
    for (const Case& c : cases) EXPECT_EQ(displayNameProblem(c.name).empty(), c.ok) << c.name;
}

TEST(Accounts, DisplayNamesLoseTheUnicodeSpacesAtTheirEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"Ada", "Ada"},
        {"  Ada ", "Ada"},
        {"\xc2\xa0"
         "Ada\xc2\xa0",
         "Ada"},  // no-break spaces
        {"\xe3\x80\x80"
         "A d a\xe2\x80\x83",
         "A d a"},  // ideographic and em spaces; inner ones stay
        {"\xe2\x80\xaf\t ", ""},
        {"", ""},
    };
    for (const auto& [raw, trimmed] : cases) EXPECT_EQ(trimDisplayName(raw), trimmed) << raw;
}

TEST(Accounts, Base64IsStrict) {
    EXPECT_EQ(decodeBase64("aGVsbG8="), "hello");
    EXPECT_EQ(decodeBase64("aGk="), "hi");
    EXPECT_EQ(decodeBase64("aGV5"), "hey");
    // Empty input is a valid encoding of nothing, so the result holds an empty string and is not a
    // failure.
    EXPECT_EQ(decodeBase64(""), "");
    // Missing padding, padding inside a group, a character outside the alphabet, padding alone,
    // and more data after the padding.
    for (const char* bad : {"aGk", "a=Gk", "aG!k", "====", "aGk=aGk="}) EXPECT_FALSE(decodeBase64(bad)) << bad;
}

TEST(Spans, DaysAndWeeksFromSundayInUtc) {
    constexpr Millis kDay = 86400000, kThu = 1767225600000;  // 2026-01-01, a Thursday
    // The last millisecond of Thursday still belongs to Thursday; the next one opens a new day.
    EXPECT_EQ(periodStart(Span::Daily, kThu + kDay - 1), kThu);
    EXPECT_EQ(periodStart(Span::Daily, kThu + kDay), kThu + kDay);
    // Thursday is four days after Sunday, hence the 4 * kDay.
    EXPECT_EQ(periodStart(Span::Weekly, kThu), kThu - 4 * kDay);             // Sunday 2025-12-28
    EXPECT_EQ(periodStart(Span::Weekly, kThu + 3 * kDay), kThu + 3 * kDay);  // Sunday 2026-01-04
    EXPECT_EQ(periodStart(Span::Weekly, kThu + 3 * kDay - 1), kThu - 4 * kDay);
    // Times before the epoch round down. Plain integer division would give 0 here instead of
    // -kDay.
    EXPECT_EQ(periodStart(Span::Daily, -1), -kDay);
    // The week's end is its start plus seven days: -4 + 7 = 3 days after Thursday.
    EXPECT_EQ(*periodEnd(Span::Weekly, kThu), kThu + 3 * kDay);
    EXPECT_FALSE(periodEnd(Span::AllTime, kThu));
    EXPECT_EQ(spanFromName("Weekly"), Span::Weekly);
    EXPECT_FALSE(spanFromName("weekly"));
}

}  // namespace
}  // namespace salvo::server
