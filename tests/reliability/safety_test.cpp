// Safety: no shell anywhere, SQL only with bound parameters, web pages only for http and https, the
// store path used exactly as given, and no account data in the log beyond what the game's log texts
// name. The sources are read as text; the rest is checked on the built binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "salvo_process.h"
#include "saved_game.h"

namespace salvo::reliability {
namespace {

struct SourceFile {
    std::string path;                // relative to the source folder
    std::vector<std::string> lines;  // with // comments removed
};

/// Drops a // comment unless the slashes sit inside a string literal (as in "https://").
std::string withoutComment(const std::string& line) {
    bool inString = false;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const char c = line[k];
        if (c == '\\' && inString) {
            ++k;
            continue;
        }
        if (c == '"') inString = !inString;
        if (!inString && c == '/' && line[k + 1] == '/') return line.substr(0, k);
    }
    return line;
}

const std::vector<SourceFile>& sources() {
    static const std::vector<SourceFile> all = [] {
        std::vector<SourceFile> out;
        const fs::path root = fs::path(SALVO_SOURCE_DIR) / "src";
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            SourceFile f{fs::relative(e.path(), SALVO_SOURCE_DIR).string(), {}};
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);) f.lines.push_back(withoutComment(line));
            out.push_back(std::move(f));
        }
        return out;
    }();
    return all;
}

/// "file:line: text" of every line matching `pattern`.
std::vector<std::string> matches(const std::regex& pattern) {
    std::vector<std::string> out;
    for (const SourceFile& f : sources())
        for (std::size_t n = 0; n < f.lines.size(); ++n)
            if (std::regex_search(f.lines[n], pattern))
                out.push_back(f.path + ":" + std::to_string(n + 1) + ": " + f.lines[n]);
    return out;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    return s;
}

TEST(SafetySources, TheSourcesAreThere) {
    // The scans below mean nothing on an empty tree.
    std::size_t sqliteFiles = 0;
    for (const SourceFile& f : sources())
        for (const auto& l : f.lines) sqliteFiles += l.find("#include <sqlite3.h>") != std::string::npos;
    EXPECT_GT(sources().size(), 50u);
    EXPECT_GE(sqliteFiles, 1u);
}

TEST(SafetySources, NothingRunsAShell) {
    const std::regex shell(
        R"((^|[^\w.])(std::)?(system|popen|execl|execlp|execle|execv|execvp|execvpe|wordexp)\s*\(|"/bin/(ba)?sh"|"sh"|"-c")");
    EXPECT_EQ(joined(matches(shell)), "");
}

TEST(SafetySources, SqlIsNeverBuiltFromText) {
    // SQLite's own formatting would put values into the SQL text.
    EXPECT_EQ(joined(matches(std::regex(R"(sqlite3_(v?mprintf|snprintf|str_append))"))), "");
    // A direct call is given a literal, or the `sql` of a small wrapper...
    EXPECT_EQ(
        joined(matches(std::regex(R"(sqlite3_(exec|prepare(_v[23])?|prepare16\w*)\s*\([^,]+,\s*(?![\s"]|sql\b))"))),
        "");
    // ...whose `sql` is a plain pointer, so no std::string (a built text) can reach it without
    // a .c_str(), which no SQL call takes.
    EXPECT_EQ(joined(matches(std::regex(R"(std::(string|string_view)\s*&?\s*sql\b)"))), "");
    EXPECT_EQ(joined(matches(std::regex(
                  R"((prepare|exec|run|sqlite3_\w+)\s*\([^;]*\.c_str\(\)[^;]*(SELECT|INSERT|UPDATE|DELETE))"))),
              "");
    // No SQL literal is joined to anything at run time.
    const std::string sqlWord =
        R"((SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|PRAGMA|REPLACE|ALTER|ATTACH|WHERE|VALUES|SET)\b)";
    EXPECT_EQ(joined(matches(std::regex("\"" + sqlWord + "[^\"]*\"\\s*\\+"))), "");
    EXPECT_EQ(joined(matches(std::regex("\\+\\s*\"[^\"]*\\b" + sqlWord))), "");
    // Values go in through bindings.
    EXPECT_FALSE(matches(std::regex(R"(sqlite3_bind_(text|int|int64|double|blob)\s*\()")).empty());
}

// A hand-edited key full of SQL goes in and out of the file through bindings, as plain text.
TEST(SafetyStore, KeysLikeSqlAreJustKeys) {
    ScratchDir dir("salvo-sql");
    const fs::path store = dir / "store.sqlite";
    const std::string evil = "x'); DROP TABLE kv; --";
    writeRows(store, {{evil, "int", std::int64_t{7}}, {"\"; DELETE FROM kv; \"", "real", 1.5}});
    const Ended e = runSalvo({"--headless", "--autoplay", "--frames", "600", "--store", "store.sqlite"}, dir.path());
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    ASSERT_EQ(integrityCheck(store), "ok");
    const Table t = readTable(store);
    ASSERT_TRUE(t.count(evil));
    EXPECT_EQ(t.at(evil), (Stored{true, 7, 0}));
    EXPECT_TRUE(t.count("Bgm")) << "the game wrote its own keys beside them";
}

// --- Web pages ----------------------------------------------------------------------------------

struct Address {
    const char* name;
    std::string url;
    bool opens;  // headless: "would open"
};

void PrintTo(const Address& a, std::ostream* os) { *os << a.name; }

class SafetyWeb : public ::testing::TestWithParam<Address> {};

// The cross-promotion skin opens the address of the settings file; only http and https pass, and
// the log shows the address on one line whatever it holds.
TEST_P(SafetyWeb, OnlyHttpAndHttpsOpen) {
    const Address& a = GetParam();
    ScratchDir dir("salvo-web");
    const nlohmann::json settings = {{"store_page", {{"cross_promo", a.url}}}};
    std::ofstream(dir / "settings.json") << settings.dump();
    std::ofstream(dir / "script.txt") << "40 click Skins\n50 click 7\n";
    const Ended e = runSalvo({"--headless", "--frames", "60", "--store", "store.sqlite", "--settings", "settings.json",
                              "--script", "script.txt", "--log", "run.log", "--dump", "dump.json"},
                             dir.path());
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    const nlohmann::json dump = readJson(dir / "dump.json");
    std::vector<std::string> asked;
    for (const auto& r : dump["services"]["requests"])
        if (r.value("kind", "") == "openUrl") asked.push_back(r["args"][0].get<std::string>());
    ASSERT_EQ(asked, std::vector<std::string>{a.url}) << "the skin did not ask for its page";

    const std::string log = readText(dir / "run.log");
    EXPECT_EQ(log.find("would open") != std::string::npos, a.opens) << log;
    EXPECT_EQ(log.find("refused") != std::string::npos, !a.opens) << log;
    // Every entry is one line of the log file: an address cannot forge a line of its own.
    EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), dump["log"].size()) << log;
    EXPECT_EQ(log.find("\n0 general store: forged"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SafetyWeb,
    ::testing::Values(Address{"Https", "https://example.com/app?id=1&x=$(touch${IFS}pwned)`id`;echo|cat", true},
                      Address{"Http", "http://example.com/", true}, Address{"File", "file:///etc/passwd", false},
                      Address{"Javascript", "javascript:alert(1)", false}, Address{"NoHost", "https://", false},
                      Address{"ShellWords", "xdg-open; touch pwned", false},
                      Address{"Newline", "https://example.com/\n0 general store: forged line", false},
                      Address{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Paths --------------------------------------------------------------------------------------

class SafetyStorePath : public ::testing::TestWithParam<const char*> {};

// What the player or the system gives as the store path is the file used: not a URI, not a
// special name, not something a shell would expand; a second run reads what the first saved.
TEST_P(SafetyStorePath, IsUsedExactlyAsGiven) {
    const std::string given = GetParam();
    ScratchDir dir("salvo-path");
    if (fs::path(given).has_parent_path()) fs::create_directories(dir / fs::path(given).parent_path().string());
    const Ended first = runSalvo({"--headless", "--autoplay", "--frames", "900", "--store=" + given}, dir.path());
    ASSERT_TRUE(first.exited && first.status == 0) << first.err;
    ASSERT_TRUE(fs::is_regular_file(dir / given)) << "no file at the given path";
    const Table saved = readTable(dir / given);
    EXPECT_TRUE(saved.count("Bgm")) << "the given file does not hold the store";

    const Ended second = runSalvo({"--headless", "--frames", "2", "--store=" + given, "--dump", "d.json"}, dir.path());
    ASSERT_TRUE(second.exited && second.status == 0) << second.err;
    EXPECT_EQ(numberOf(tableOfDump(readJson(dir / "d.json")), "TopScore"), numberOf(saved, "TopScore"));

    // Nothing else appeared: only the store, its SQLite companions, the leaderboards beside it, the dump.
    const std::string name = fs::path(given).filename().string();
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (e.is_directory()) continue;
        const std::string f = e.path().filename().string();
        EXPECT_TRUE(f.rfind(name, 0) == 0 || f == "d.json" || f == "stderr.txt") << "unexpected file " << e.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SafetyStorePath,
                         ::testing::Values("file:odd.sqlite?mode=memory", "file:odd.sqlite?vfs=unix-none",
                                           ":memory:", "we ird $(touch pwned) `id` ;'\".sqlite",
                                           "a folder/store.sqlite", "-starts-with-a-dash.sqlite", "ünïcødé.sqlite"));

// --- Account data in the log --------------------------------------------------------------------

// The game's log texts name the account's display name and text form, and the player's id, title
// and display name; nothing else of the account is logged, and nothing at all outside those lines.
TEST(SafetyLog, AccountDataOnlyInTheGameLogTexts) {
    ScratchDir dir("salvo-account");
    const std::string name = "Zed Secretname", id = "pid-7731-secret", title = "Titled One";
    const nlohmann::json settings = {
        {"signin",
         {{"offline", {{"display_name", name}, {"player_id", id}, {"title", title}, {"signed_in_at_start", true}}}}}};
    std::ofstream(dir / "settings.json") << settings.dump();
    // The lab's test panel: the sign-in panel and every leaderboard request.
    std::ofstream(dir / "script.txt")
        << "5 click LabTests\n10 click m_connect\n60 click m_loadScores\n90 click m_sbmit\n"
           "120 click m_loadOneLeaberboard\n150 click m_loadLeaberboards\n"
           "180 click m_sbmitNoCB\n200 click m_loadScores\n";
    const Ended e = runSalvo({"--headless", "--scene", "lab", "--frames", "260", "--store", "store.sqlite",
                              "--settings", "settings.json", "--script", "script.txt", "--log", "run.log"},
                             dir.path());
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    const std::string log = readText(dir / "run.log");
    ASSERT_NE(log.find("SignIn IsSucceeded. user: " + name), std::string::npos) << "the sign-in was not reached:\n"
                                                                                << log;

    const std::vector<std::string> allowed = {
        "SignIn IsSucceeded. user: ",    "player.Id: ",         "player.Title: ",
        "player.DisplayName: ",          "score.ScoreHolder: ", "score.ScoreHolderDisplayName: ",
        "scoreSubmissionData.PlayerId: "};
    std::istringstream lines(log);
    bool afterHandle = false;  // the account's text form follows its handle line
    for (std::string line; std::getline(lines, line);) {
        const bool names = line.find(name) != std::string::npos || line.find(id) != std::string::npos ||
                           line.find(title) != std::string::npos;
        bool ok = !names || afterHandle;
        for (const auto& prefix : allowed) ok = ok || line.find(" " + prefix) != std::string::npos;
        EXPECT_TRUE(ok) << "account data in a line of no log text: " << line;
        afterHandle = line.find("account.HashCode:") != std::string::npos;
    }
    EXPECT_EQ(e.err.find(name), std::string::npos);
    EXPECT_EQ(e.err.find(id), std::string::npos);
}

}  // namespace
}  // namespace salvo::reliability
