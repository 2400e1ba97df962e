#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace salvo {

namespace {

std::string kindOf(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISLNK(mode)) return "a link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::optional<std::string> readOpened(int fd, std::size_t maxBytes, bool regularOnly, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = why;
        ::close(fd);
        return std::nullopt;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail("it is a folder");
    if (regularOnly && !S_ISREG(st.st_mode)) return fail("it is " + kindOf(st.st_mode));
    // Reads wait again, as a pipe's should; one whose writer has not come reads as its end.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(std::strerror(errno));
    std::string text;
    std::array<char, 1 << 16> chunk{};
    while (text.size() <= maxBytes) {
        const std::size_t want = std::min(chunk.size(), maxBytes + 1 - text.size());
        const ssize_t n = ::read(fd, chunk.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<std::string> readInputFile(const std::string& path, std::size_t maxBytes, std::string& error) {
    // Opened without waiting: a FIFO with no writer would hold open(2) forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return readOpened(fd, maxBytes, false, error);
}

std::string inTheWay(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? kindOf(st.st_mode) : std::string();
}

std::optional<std::string> readOwnFile(const std::string& path, std::string& error, std::size_t maxBytes) {
    error.clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) error = std::strerror(errno);
        return std::nullopt;
    }
    // Nothing that is not a regular file is even opened: opening a device can act on it.
    if (!S_ISREG(st.st_mode)) {
        error = "it is " + kindOf(st.st_mode);
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        error = errno == ELOOP ? "it is a link" : std::strerror(errno);
        return std::nullopt;
    }
    return readOpened(fd, maxBytes, true, error);  // fstat again: it may have been swapped since
}

}  // namespace salvo
