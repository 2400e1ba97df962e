#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace salvo {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int openForWriting(const std::string& path, int flags, unsigned mode) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0) return -1;
    const int now = ::fcntl(fd, F_GETFL);
    if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

std::string writeFailure(int err) { return err == ENXIO ? "it is a pipe that no program reads" : std::strerror(err); }

bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& error) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& what) {
        error = "cannot write " + path + ": " + what;
        return false;
    };
    // What the path names through any links: a device or a pipe (/dev/stdout too, whose link names
    // no file when it is a pipe) is written into, never replaced.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return fail("it is a folder");
        const int fd = openForWriting(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return fail(writeFailure(errno));
        const bool ok = writeAll(fd, bytes);
        const int saved = errno;
        ::close(fd);
        return ok ? true : fail(writeFailure(saved));
    }
    // A link to a file is followed: replacing the link would leave the file it names as it was.
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        target = fs::weakly_canonical(path, ec);
        if (ec) return fail(ec.message());
    }
    const std::string temporary = target.string() + ".partial";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fail(std::strerror(errno));
    bool ok = writeAll(fd, bytes);
    int saved = errno;
    if (ok && ::fsync(fd) != 0) ok = false, saved = errno;
    if (::close(fd) != 0 && ok) ok = false, saved = errno;
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) ok = false, saved = errno;
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(std::strerror(saved));
    }
    return true;
}

}  // namespace salvo
