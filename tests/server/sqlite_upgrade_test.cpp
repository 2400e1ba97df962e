// A database file written before the server kept its counts opens with them, counted once from
// the bests it holds, and loses nothing; writes by other hands keep them right.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "real_parts.h"
#include "sqlite_storage.h"

namespace salvo::testing {
namespace {

using server::Span;

constexpr server::Millis kNow = 1767225600000 + 10 * 3600 * 1000;  // a Thursday, 10:00 UTC

// SQL run on the file by another hand than the server's.
void run(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

TEST(SqliteUpgrade, AFileWithoutCountsGetsThemFromItsBests) {
    TempDir dir("salvo-upgrade");
    const fs::path file = dir / "scores.sqlite";
    server::Page before;
    {
        auto s = server::openSqliteStorage(file.string());
        for (int i = 0; i < 5; ++i) {
            const std::string id = "p" + std::to_string(i);
            ASSERT_TRUE(s->createAccount({id, "N" + id, "salt", "hash", 0}));
            s->submit("board", {id, "N" + id, "", "", 0}, 10 * (i % 3), "t", kNow - i);
        }
        s->submit("other", {"p0", "Np0", "", "", 0}, 1, "t", kNow);
        before = s->top("board", Span::AllTime, kNow, 0, 10);
    }
    run(file, "DROP TRIGGER bests_counted_in; DROP TRIGGER bests_counted_out; DROP TABLE counts");
    {
        auto s = server::openSqliteStorage(file.string());
        for (Span span : server::kSpans) {
            EXPECT_EQ(s->count("board", span, kNow), 5);
            EXPECT_EQ(s->count("other", span, kNow), 1);
        }
        const server::Page after = s->top("board", Span::AllTime, kNow, 0, 10);
        EXPECT_EQ(after.total, 5);
        ASSERT_EQ(after.entries.size(), before.entries.size());
        for (std::size_t k = 0; k < after.entries.size(); ++k) {
            EXPECT_EQ(after.entries[k].playerId, before.entries[k].playerId);
            EXPECT_EQ(after.entries[k].score, before.entries[k].score);
            EXPECT_EQ(after.entries[k].atMs, before.entries[k].atMs);
        }
        ASSERT_TRUE(s->createAccount({"p9", "Np9", "salt", "hash", 0}));
        s->submit("board", {"p9", "Np9", "", "", 0}, 50, "t", kNow);
    }
    // Opened again, the kept counts stand as they are, and follow an operator's removal of a score.
    auto s = server::openSqliteStorage(file.string());
    EXPECT_EQ(s->count("board", Span::Daily, kNow), 6);
    EXPECT_EQ(s->top("board", Span::Daily, kNow, 0, 1).entries.at(0).playerId, "p9");
    run(file, "DELETE FROM bests WHERE player = 'p9' AND span = 0");
    EXPECT_EQ(s->count("board", Span::Daily, kNow), 5);
    EXPECT_EQ(s->count("board", Span::AllTime, kNow), 6);
}

}  // namespace
}  // namespace salvo::testing
