// The game's own files beside its store: replaced whole and owner-only, never through what stands
// in their place, and whole after a kill at any moment of a write.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "platform/input_file.h"
#include "platform/output_file.h"
#include "server/real_parts.h"
#include "support/test_seed.h"

namespace salvo {
namespace {

using testing::readFile;
using testing::TempDir;
namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct Planted {
    const char* name;
    const char* at;  // "file" or "temporary": where it is planted
    std::function<bool(const fs::path& at, const fs::path& victim)> plant;  // false: cannot here
    const char* says;                                                       // empty: the write goes through
};

// The hard link is a regular file, so its write is expected to succeed; the victim keeps its text
// only if the name gets a new file instead of new bytes in the shared one. The device row needs
// privileges, so it is skipped for an ordinary user. At the temporary's name a plain file or a
// link does not stop the write, while a folder does.
const Planted kPlanted[] = {
    {"LinkToAnotherFile", "file", [](auto& at, auto& v) { return symlink(v.c_str(), at.c_str()) == 0; },
     "it is a link"},
    {"LinkToNothing", "file",
     [](auto& at, auto& v) { return symlink((v.string() + "-none").c_str(), at.c_str()) == 0; }, "it is a link"},
    {"Folder", "file", [](auto& at, auto&) { return fs::create_directory(at); }, "it is a folder"},
    {"Pipe", "file", [](auto& at, auto&) { return mkfifo(at.c_str(), 0600) == 0; }, "it is a pipe"},
    {"Device", "file", [](auto& at, auto&) { return mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
     "it is a device"},
    {"HardLinkToAnotherFile", "file", [](auto& at, auto& v) { return link(v.c_str(), at.c_str()) == 0; }, ""},
    {"LeftoverTemporary", "temporary", [](auto& at, auto&) { return put(at, "half a write"), true; }, ""},
    {"TemporaryLinkToAnotherFile", "temporary", [](auto& at, auto& v) { return symlink(v.c_str(), at.c_str()) == 0; },
     ""},
    {"TemporaryFolder", "temporary", [](auto& at, auto&) { return fs::create_directory(at); }, "is in the way"},
};

class PlantedOwnFile : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedOwnFile, IsNeverWrittenThrough) {
    const Planted& p = GetParam();
    TempDir dir("salvo-own");
    const fs::path file = dir / "s.sqlite.account.json", victim = dir / "victim";
    put(victim, "someone else's");
    // For the "temporary" rows the planted name is s.sqlite.account.json.tmp, the name
    // writeOwnFile works under, so those rows test nothing if that suffix changes.
    const fs::path at = std::string(p.at) == "file" ? file : fs::path(file.string() + ".tmp");
    if (!p.plant(at, victim)) GTEST_SKIP() << "cannot plant " << p.name << " here: " << std::strerror(errno);
    // symlink_status looks at the link itself and not at its target, so a link replaced by a
    // regular file would show as a change of type.
    const auto before = fs::symlink_status(at).type();

    std::string error;
    const bool written = writeOwnFile(file.string(), "new", error);
    EXPECT_EQ(readFile(victim), "someone else's") << "written through " << p.name;
    if (*p.says) {
        EXPECT_FALSE(written);
        EXPECT_NE(error.find(p.says), std::string::npos) << error;
        EXPECT_EQ(fs::symlink_status(at).type(), before) << "what stood there is left alone";
        if (std::string(p.at) == "file") {
            std::string why;
            EXPECT_FALSE(readOwnFile(file.string(), why));
            EXPECT_NE(why.find(p.says), std::string::npos) << "nothing is read through it either: " << why;
        }
    } else {
        ASSERT_TRUE(written) << error;
        EXPECT_EQ(readFile(file), "new");
        EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
        EXPECT_FALSE(fs::exists(fs::symlink_status(file.string() + ".tmp")));
    }
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedOwnFile, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OwnFiles, AreOwnerOnlyAndKeepWhatTheyReplaceAsideUnderAFreeName) {
    TempDir dir("salvo-own");
    const std::string file = (dir / "f").string();
    // With a umask of 0 no bits are masked, so 0600 can only come from the mode the writer asks
    // for. The umask belongs to the whole process and is put back after the write.
    const mode_t mask = umask(0);  // the mode is the file's own, whatever the umask
    std::string error, aside;
    ASSERT_TRUE(writeOwnFile(file, "one", error)) << error;
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // aside carries the wanted name in and the name used out, so it is set again in each round.
    // Writing "two" moves "one" to f.old; writing "three" finds f.old taken and moves "two" to
    // f.old.1.
    for (const char* next : {"two", "three"}) {
        aside = file + ".old";
        ASSERT_TRUE(writeOwnFile(file, next, error, &aside)) << error;
    }
    EXPECT_EQ(readFile(file), "three");
    EXPECT_EQ(readFile(file + ".old"), "one");
    EXPECT_EQ(readFile(file + ".old.1"), "two");
    EXPECT_EQ(aside, file + ".old.1");

    aside = (dir / "absent").string();
    ASSERT_TRUE(writeOwnFile((dir / "new").string(), "x", error, &aside)) << error;
    EXPECT_EQ(aside, "") << "nothing was there to keep";

    // With no free name left nothing is replaced.
    for (int i = 0; i < 100; ++i) put(file + ".full" + (i ? "." + std::to_string(i) : ""), "");
    // f.full and f.full.1 to f.full.99 are taken, 100 names in total. The refusal has to come
    // before the replacement, so the file still holds "three".
    aside = file + ".full";
    EXPECT_FALSE(writeOwnFile(file, "four", error, &aside));
    EXPECT_NE(error.find("no free name"), std::string::npos) << error;
    EXPECT_EQ(readFile(file), "three");
}

TEST(OwnFiles, ReadOnlyUpToTheirBound) {
    TempDir dir("salvo-own");
    const std::string file = (dir / "f").string();
    std::string why;
    // A missing file and a refused one both give no text; only the empty reason tells them apart.
    EXPECT_FALSE(readOwnFile(file, why));
    EXPECT_EQ(why, "") << "no file is no fault";
    put(file, std::string(3 * kMaxOwnFileBytes, 'x'));
    const auto text = readOwnFile(file, why);
    ASSERT_TRUE(text) << why;
    EXPECT_EQ(text->size(), kMaxOwnFileBytes + 1) << "one byte over says it is too large";
}

// A writer killed at random moments, each write keeping the last file aside: the file and every
// file kept aside is always one whole write, never a mix or a part.
TEST(OwnFiles, AKillAtAnyMomentOfAWriteLeavesAWholeFile) {
    TempDir dir("salvo-own");
    const std::string file = (dir / "f").string();
    // The lengths differ as well as the letters: writing b over a in place would leave 200000 b's
    // followed by 100000 a's, which equals neither.
    const std::string a(300000, 'a'), b(200000, 'b');
    std::string error;
    ASSERT_TRUE(writeOwnFile(file, a, error)) << error;
    std::mt19937 random(test::testSeed());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int kills = 0;
    for (; kills < 30 && std::chrono::steady_clock::now() < end; ++kills) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run on into the rest of the test;
            // only the kill ends it.
            for (int i = 0;; ++i) {
                std::string e, aside = file + ".aside";
                // Even i writes b and odd i writes a, so neighbouring writes differ. Every fourth
                // write, from i = 0, also keeps the replaced file aside, so kills can land in both
                // kinds of write.
                writeOwnFile(file, i % 2 ? a : b, e, i % 4 == 0 ? &aside : nullptr);
            }
        }
        // The delay runs from 0 to 19999 microseconds, so kills land at different points of a
        // write or before the first.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        // The child may still be running when kill returns. Waiting makes sure it is gone before
        // the file is read, and leaves no zombie.
        waitpid(child, nullptr, 0);
        const std::string now = readFile(file);
        ASSERT_TRUE(now == a || now == b) << "a kill left " << now.size() << " bytes";
    }
    EXPECT_EQ(kills, 30) << "the writes were too slow to be killed often";
    for (const auto& e : fs::directory_iterator(dir.path())) {
        // The folder may also hold a half-written temporary, which is allowed to be partial and is
        // not checked.
        if (e.path().string().find(".aside") == std::string::npos) continue;
        const std::string kept = readFile(e.path());
        EXPECT_TRUE(kept == a || kept == b) << e.path() << " holds " << kept.size() << " bytes";
    }
    ASSERT_TRUE(writeOwnFile(file, "after", error)) << "a leftover temporary stops no write: " << error;
}

}  // namespace
}  // namespace salvo
