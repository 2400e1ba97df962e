// tools/ctest.sh on a small project of shell tests: which outcomes fail a run, and what it prints.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace salvo {
namespace {

namespace fs = std::filesystem;

// Each Case describes one throwaway CMake project; the test body writes it to disk, configures it,
// runs the script on it through a pipe and compares exit status and output. The fields are unowned
// pointers, so what they point to must outlive the tests.
struct Case {
    const char* name;
    const char* tests;  // add_test lines of the project
    const char* list;   // the known-flaky list
    int status;         // tools/ctest.sh's exit status
    // Matched as a substring, so it may stop mid-line.
    const char* says;   // a line of its output
};

// "flaky" fails its first run and passes the next (it leaves a mark in its build folder).
constexpr const char* kFlaky = "add_test(NAME flaky COMMAND sh -c \"[ -e ran ] || (touch ran && false)\")\n";
constexpr const char* kPasses = "add_test(NAME passes COMMAND true)\n";

class CtestScript : public testing::TestWithParam<Case> {};

TEST_P(CtestScript, FailsTheRunOnlyWhenItShould) {
    const Case& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("salvo-ctest-" + std::to_string(::getpid()));
    // Cases run in one process share this path. A leftover build/ran mark would let "flaky" pass
    // its first run, so the folder must start empty.
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // cmake reads it. NONE means no compiler is needed.
    std::ofstream(dir / "src/CMakeLists.txt") << "cmake_minimum_required(VERSION 3.20)\nproject(toy NONE)\n"
                                                 "enable_testing()\n"
                                              << c.tests;
    std::ofstream(dir / "known-flaky.txt") << "# NAME  REASON\n" << c.list;
    // The && chain makes a failed cd or configure end the command with its own nonzero status.
    const std::string command = "cd '" + dir.string() + "' && cmake -S src -B build >/dev/null && SALVO_TEST_SEED=77" +
                                " SALVO_KNOWN_FLAKY=known-flaky.txt bash '" SALVO_SOURCE_DIR
                                "/tools/ctest.sh' build 2>&1";
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    const int status = ::pclose(p);
    // Comes before the checks so that a failing one still leaves no folder behind.
    fs::remove_all(dir);
    // WEXITSTATUS means something only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << "no \"" << c.says << "\" in:\n" << out;
    // Expected even from the runs that reject the list with status 2.
    EXPECT_NE(out.find("SALVO_TEST_SEED=77"), std::string::npos) << out;
}

// At namespace scope because two Cases keep its c_str(); a temporary would leave them dangling.
const std::string kFlakyAndPasses = std::string(kFlaky) + kPasses;

// In LeftoverInTemporaryFolder, C++ turns \\$ into \$ and CMake turns that into $, so sh expands
// TMPDIR when the test runs.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CtestScript,
    testing::Values(Case{"AllPass", kPasses, "", 0, "tests: all passed"},
                    Case{"FlakyFails", kFlakyAndPasses.c_str(), "", 1, "FLAKY: flaky (passed only on the second run"},
                    Case{"ListedFlakyIsReported", kFlakyAndPasses.c_str(), "flaky  shares a port with the kill tests\n",
                         0, "KNOWN FLAKY: flaky (passed only on the second run; SALVO_TEST_SEED=77; listed: shares"},
                    Case{"ListedFailingTwiceFails", "add_test(NAME broken COMMAND false)\n", "broken  sometimes slow\n",
                         1, "failed twice"},
                    Case{"ListedWithoutReason", kFlaky, "flaky\n", 2, "lists flaky without a reason"},
                    Case{"ListedNoTest", kPasses, "gone  was removed\n", 2, "lists gone, which is no test"},
                    Case{"LeftoverInTemporaryFolder", "add_test(NAME litter COMMAND sh -c \"touch \\$TMPDIR/x\")\n", "",
                         1, "left these in the temporary folder"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvo
