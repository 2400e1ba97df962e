#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/input_file.h"

namespace salvo {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so the caller's message needs one from here.
            if (n == 0) errno = EIO;
            return false;
        }
        // write() may take only a part: with 10 bytes offered and 4 taken, the last 6 go next
        // round.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string kindAt(const std::string& path) {
    const std::string kind = inTheWay(path);
    return kind.empty() ? kind : "it is " + kind + ", left alone";
}

// The first of base, base.1 ... base.99 that names nothing, or empty.
std::string freeName(const std::string& base) {
    for (int i = 0; i < 100; ++i) {
        std::string name = i == 0 ? base : base + "." + std::to_string(i);
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
    }
    return {};
}

// Links `path` under a free name beside it (a copy where the file system has no hard links).
bool keepAside(const std::string& path, std::string& aside, std::string& error) {
    for (int tries = 0; tries < 3; ++tries) {
        const std::string name = freeName(aside);
        if (name.empty()) {
            error = "no free name to keep it aside as " + aside;
            return false;
        }
        if (::link(path.c_str(), name.c_str()) == 0) {
            aside = name;
            return true;
        }
        if (errno == EEXIST) continue;  // taken meanwhile
        if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EMLINK && errno != ENOSYS) break;
        std::string why;
        const std::optional<std::string> old = readOwnFile(path, why);
        if (old && old->size() <= kMaxOwnFileBytes && writeOwnFile(name, *old, why)) {
            aside = name;
            return true;
        }
        error = "it cannot be kept aside as " + name + ": " + (why.empty() ? "it is too large to copy" : why);
        return false;
    }
    error = "it cannot be kept aside as " + aside + ": " + std::strerror(errno);
    return false;
}

// Makes a rename in `path`'s folder last: without it a power cut may bring back the old name.
bool syncFolder(const std::string& path, std::string& error) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Some file systems cannot sync a folder at all; they have nothing more to write.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    if (!ok) error = std::strerror(errno);
    ::close(fd);
    return ok;
}

}  // namespace

bool writeOwnFile(const std::string& path, std::string_view bytes, std::string& error, std::string* aside) {
    auto fail = [&](const std::string& what) {
        error = "cannot write " + path + ": " + what;
        return false;
    };
    if (const std::string kind = kindAt(path); !kind.empty()) return fail(kind);
    const std::string temporary = path + ".tmp";
    // A leftover of a run that was stopped goes; a link there is removed, never followed.
    if (const std::string kind = inTheWay(temporary); kind.empty() || kind == "a link") {
        if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return fail(temporary + ": " + std::strerror(errno));
    } else {
        return fail(temporary + " is in the way: it is " + kind);
    }
    // Created owner-only before a byte is written: the account's secret is never readable by others.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return fail(temporary + ": " + std::strerror(errno));
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) ok = false, saved = errno;
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(std::strerror(saved));
    }
    std::string why;
    if (aside && ::access(path.c_str(), F_OK) != 0) aside->clear();  // nothing to keep
    if (aside && !aside->empty() && !keepAside(path, *aside, why)) {
        ::unlink(temporary.c_str());
        return fail(why);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        saved = errno;
        ::unlink(temporary.c_str());
        return fail(std::strerror(saved));
    }
    if (!syncFolder(path, why)) return fail("written, but its folder could not be synced: " + why);
    return true;
}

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
    // What stands under the temporary's name goes, unopened: a second name of another file would
    // have that file written into.
    const std::string temporary = target.string() + ".partial";
    if (inTheWay(temporary) != "a folder" && ::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        return fail(temporary + ": " + std::strerror(errno));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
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
