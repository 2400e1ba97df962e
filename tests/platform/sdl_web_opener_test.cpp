// The desktop's web opener: refused addresses start nothing; an accepted one reaches xdg-open as one
// argument, untouched by any shell. A stand-in xdg-open on PATH records what it was given.
#include "platform/sdl/web_opener.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace salvo {
namespace {

namespace fs = std::filesystem;

class DesktopWebOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "salvo-web-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::path script = dir / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (dir / "arg.part").string() << "'\nmv '"
                              << (dir / "arg.part").string() << "' '" << (dir / "arg").string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* old = getenv("PATH");
        oldPath = old ? old : "";
        setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    /// What the stand-in received, once it has run (it finishes in well under a second).
    std::string received() {
        for (int i = 0; i < 500 && !fs::exists(dir / "arg"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(dir / "arg");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    std::string oldPath;
    Log log;
};

class RefusedAddress : public DesktopWebOpenerTest, public ::testing::WithParamInterface<const char*> {};

/// True when this process has no child process, running or finished, after reaping the finished ones.
bool noChildren() {
    int status = 0;
    pid_t pid = 0;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {}
    return pid == -1 && errno == ECHILD;
}

TEST_P(RefusedAddress, StartsNothing) {
    ASSERT_TRUE(noChildren()) << "a child of an earlier test is still running: it would hide one started here";
    DesktopWebOpener opener(log);
    EXPECT_FALSE(opener.open(GetParam()));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_NE(log.entries()[0].text.find("refused"), std::string::npos);
    EXPECT_EQ(log.entries()[0].text.find('\n'), std::string::npos) << "control characters are not logged";
    // A started xdg-open would be this process's child until the opener reaps it.
    EXPECT_TRUE(noChildren());
}

INSTANTIATE_TEST_SUITE_P(Addresses, RefusedAddress,
                         ::testing::Values("file:///etc/passwd", "javascript:alert(1)", "http://", "https://", "",
                                           "ftp://example.com/", "//example.com", "-https://example.com",
                                           "https://example.com/a b", "https://example.com/\n--new-window",
                                           "data:text/html,<script>x</script>", "xdg-open"));

TEST_F(DesktopWebOpenerTest, PassesTheAddressAsOneArgumentWithoutAShell) {
    const std::string url = "https://example.com/app?id=1&x=$(touch${IFS}pwned)`id`;echo|cat";
    {
        DesktopWebOpener opener(log);
        EXPECT_TRUE(opener.open(url));
        EXPECT_EQ(received(), url);
    }
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_TRUE(log.contains("web: opening https://example.com/app"));
}

TEST_F(DesktopWebOpenerTest, AMissingOpenerIsAnErrorNotACrash) {
    setenv("PATH", dir.string().c_str(), 1);
    fs::remove(dir / "xdg-open");
    DesktopWebOpener opener(log);
    EXPECT_FALSE(opener.open("https://example.com/"));
    EXPECT_TRUE(log.contains("could not start xdg-open"));
}

}  // namespace
}  // namespace salvo
