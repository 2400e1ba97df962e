// Game tickets: only this server's key makes one, its key file is kept owner-only, and a game's
// head keeps its ticket across runs.
#include "game_ticket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "real_parts.h"

namespace salvo::testing {
namespace {

// Thirty-two characters long, because a token opens with the player id and the forged list below
// cuts exactly 32 characters off to put another id there.
const std::string kAda(32, 'a');

TEST(GameTicket, OnlyATokenThisKeySignedReadsBack) {
    const server::TicketSigner signer(std::string(32, 'k')), other(std::string(32, 'o'));
    // The issue time is passed in, not read from a clock, so the value that comes back can be
    // compared exactly.
    const auto [t, token] = signer.issue(kAda, 1767225600000);
    const auto back = signer.read(token);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->playerId, kAda);
    EXPECT_EQ(back->seed, t.seed);
    EXPECT_EQ(back->issuedMs, 1767225600000);
    EXPECT_NE(signer.issue(kAda, 1767225600000).first.seed, t.seed) << "each new game its own seed (1 in 2^32)";

    // Everything before the last dot is the text, and the mac follows it. Adding "0" to that text
    // turns a time of 1767225600000 into 17672256000000 while the mac stays as it was, so the mac
    // no longer fits.
    const std::string text = token.substr(0, token.rfind('.'));
    const std::string forged[] = {
        std::string(32, 'b') + token.substr(32),           // another player
        text + "0." + token.substr(token.rfind('.') + 1),  // an edited time
        token.substr(0, token.size() - 1),                 // a cut mac
        text,                                              // no mac
        "",
        "...",
        std::string(300, '.'),                    // garbage
        other.issue(kAda, 1767225600000).second,  // another server's key
    };
    for (const std::string& f : forged) EXPECT_FALSE(signer.read(f)) << f;
    // One byte short of the 32 used above, so this pins the lower limit on the key's length.
    EXPECT_THROW(server::TicketSigner(std::string(31, 'k')), std::runtime_error);
}

TEST(GameTicket, TheKeyFileIsMadeOwnerOnlyAndReadBackAsItIs) {
    TempDir dir("salvo-ticket-key");
    const std::string path = (dir / "key").string();
    const std::string made = server::loadOrMakeTicketKey(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(made.size(), 32u);
    EXPECT_EQ(server::loadOrMakeTicketKey(path), made);

    ::chmod(path.c_str(), 0644);
    // The key in the file is still the good one; only its mode has changed, so the throw can come
    // from nothing else.
    EXPECT_THROW(server::loadOrMakeTicketKey(path), std::runtime_error) << "readable by others";
    std::ofstream((dir / "short").string()) << "tiny";
    ::chmod((dir / "short").c_str(), 0600);
    // The mode is set to 0600 first so that the four-byte content is the one thing left to object
    // to.
    EXPECT_THROW(server::loadOrMakeTicketKey((dir / "short").string()), std::runtime_error);
    EXPECT_THROW(server::loadOrMakeTicketKey((dir / "no-such-dir" / "key").string()), std::runtime_error);
    try {
        // The file still has mode 0644 from above, so this call throws again and its message can
        // be searched for the key.
        server::loadOrMakeTicketKey(path);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find(made), std::string::npos) << "the key is never told";
    }
}

TEST(GameTicket, AGamesHeadKeepsItsTicketAndItsEarlierPlay) {
    // The optional fields vary: no start and no ticket, then both, then a start without a ticket.
    const server::ChainHead heads[] = {
        {std::nullopt, 0xa1, 100, 0, std::nullopt},
        {0xa1, 0xa2, 200, 100, 1767225600000},
        {0xa1, 0xa2, 200, 100, std::nullopt},
    };
    for (const auto& h : heads) {
        const auto back = server::headFromText(server::headText(h));
        ASSERT_TRUE(back) << server::headText(h);
        EXPECT_EQ(back->start, h.start);
        EXPECT_EQ(back->end, h.end);
        EXPECT_EQ(back->steps, h.steps);
        EXPECT_EQ(back->before, h.before);
        EXPECT_EQ(back->ticketMs, h.ticketMs);
    }
    // The missing start is written as "new", 0xa1 is padded to sixteen hex digits, and with
    // nothing earlier and no ticket the text ends after the steps.
    EXPECT_EQ(server::headText(heads[0]), "new:00000000000000a1:100") << "as heads were kept before tickets";
    // In turn: a fourth field without a fifth, a ticket time that is no number, a negative earlier
    // count, and one field too many.
    for (const char* bad : {"new:00000000000000a1:100:5", "new:00000000000000a1:100:5:x",
                            "new:00000000000000a1:100:-5:-", "new:00000000000000a1:100:5:-:9"})
        EXPECT_FALSE(server::headFromText(bad)) << bad;
}

}  // namespace
}  // namespace salvo::testing
