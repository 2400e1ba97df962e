// The manuals against the game's own --help: the manual page and the README's synopsis name every
// option and exit status the game has, and nothing the game does not have.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/on_path.h"

namespace salvo {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers that need content check for
// emptiness themselves.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the command through the shell and collects its standard output until end of file. The exit
// status is dropped and a failed popen gives an empty string, so callers judge success by the
// text. Standard error is captured only if the command redirects it.
std::string output(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

const std::string& help() {
    // The static local runs the binary once per process, and later calls share the text. The
    // single quotes keep a path with spaces as one shell word.
    static const std::string text = output(std::string("'") + SALVO_BINARY + "' --help");
    return text;
}

fs::path source(const char* path) { return fs::path(SALVO_SOURCE_DIR) / path; }

// Every long option named in `text`; roff writes them with escaped hyphens.
std::set<std::string> optionsIn(std::string text) {
    // Turns roff's "\-\-dump" into "--dump", so that pages and plain help text give the same
    // names.
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    std::set<std::string> out;
    // A name must end in a letter, so punctuation or a hyphen after it is left out: "--frames,"
    // gives "--frames".
    const std::regex option("--[a-z][a-z-]*[a-z]");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

// The statuses of the help's footer: "Exit status: 0 done; 1 ...; 2 ...".
std::set<std::string> helpStatuses() {
    std::smatch footer;
    std::set<std::string> out;
    const std::string& h = help();
    if (!std::regex_search(h, footer, std::regex("Exit status: ([^\n]*)"))) return out;
    // The iterators below point into this string, so it has to be a named copy that outlives the
    // loop.
    const std::string list = footer[1];
    // A number counts only at the start of the list or after "; ", so digits inside an explanation
    // are not taken for a status.
    const std::regex status("(^|; )([0-9]+) ");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), status); it != std::sregex_iterator(); ++it)
        out.insert((*it)[2]);
    return out;
}

// The statuses a page's EXIT STATUS section explains, one ".TP" entry each.
std::set<std::string> pageStatuses(const std::string& page, const std::string& heading) {
    std::set<std::string> out;
    const std::size_t at = page.find(heading);
    if (at == std::string::npos) return out;
    std::string section = page.substr(at + heading.size());
    // The section ends at the next heading, "[" in the help2man include file or ".SH" in roff. A
    // form that is absent gives npos, the largest value, so min picks the other; if both are
    // absent the rest of the page is kept.
    section = section.substr(0, std::min(section.find("\n["), section.find("\n.SH")));
    const std::regex status(R"(\.TP\n\.B ([0-9]+)\n)");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), status); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1]);
    return out;
}

using test::onPath;

TEST(Manual, ExplainsEveryExitStatusTheHelpLists) {
    const std::set<std::string> statuses = helpStatuses();
    // Without this check, two empty sets would compare equal and the test would pass on no
    // statuses at all.
    ASSERT_FALSE(statuses.empty()) << help();
    EXPECT_EQ(pageStatuses(readAll(source("packaging/salvo.h2m")), "[EXIT STATUS]\n"), statuses);
}

TEST(Manual, NamesOnlyOptionsTheGameHas) {
    const std::set<std::string> options = optionsIn(help());
    ASSERT_TRUE(options.count("--headless")) << help();
    for (const char* file : {"packaging/salvo.h2m", "packaging/description.txt"})
        for (const std::string& named : optionsIn(readAll(source(file))))
            EXPECT_TRUE(options.count(named)) << file << " names " << named << ", which the game does not have";
}

// The README's command line lists exactly the game's options.
TEST(Manual, TheReadmesCommandLineIsTheHelps) {
    const std::string readme = readAll(source("README.md"));
    const std::size_t at = readme.find("```\nsalvo [");
    ASSERT_NE(at, std::string::npos) << "the README has no command line block";
    // The search for the closing fence starts three characters on, past the opening backticks;
    // otherwise it would find the opening fence again and the block would be empty.
    const std::string block = readme.substr(at, readme.find("```", at + 3) - at);
    EXPECT_EQ(optionsIn(block), optionsIn(help()));
}

// Made as the package makes it, the page holds every option and explains every exit status.
TEST(Manual, ThePageHoldsEveryOptionAndExitStatus) {
    if (!onPath("help2man") || !onPath("cmake")) GTEST_SKIP() << "help2man or cmake is not installed";
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("salvo-manual-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path page = dir / "salvo.6";
    const std::string made = output("cmake -DHELP2MAN=help2man -DSALVO='" + std::string(SALVO_BINARY) +
                                    "' -DSECTIONS='" + source("packaging/salvo.h2m").string() + "' -DDESCRIPTION='" +
                                    source("packaging/description.txt").string() + "' -DVERSION=0 -DOUTPUT='" +
                                    page.string() + "' -P '" + source("packaging/manpage.cmake").string() + "' 2>&1");
    const std::string text = readAll(page);
    // Removed before the checks, because a failing ASSERT returns from the test at once and would
    // leave the folder behind.
    fs::remove_all(dir);
    ASSERT_FALSE(text.empty()) << made;
    // The page is roff, so each name is escaped before the search: "--dt" is looked up as
    // "\-\-dt".
    for (const std::string& option : optionsIn(help()))
        EXPECT_NE(text.find(std::regex_replace(option, std::regex("-"), "\\-")), std::string::npos) << option;
    EXPECT_EQ(pageStatuses(text, ".SH \"EXIT STATUS\"\n"), helpStatuses());
    EXPECT_NE(text.find("Salvo is a single\\-player"), std::string::npos) << "the page lacks the description";
}

}  // namespace
}  // namespace salvo
