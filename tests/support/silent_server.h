#pragma once
// A score server that takes every connection and never answers: a socket on a free loopback port
// that listens and never accepts, so the kernel completes each handshake and nobody reads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace salvo::test {

class SilentServer {
public:
    SilentServer() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            throw std::runtime_error(std::string("a silent server: ") + std::strerror(errno));
        port_ = ntohs(at.sin_port);
    }
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; }
    /// True once a client has connected (its connection waits, never accepted).
    bool contacted() const {
        pollfd waiting{fd_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    }
    /// Settings that send the game's requests here, each allowed a minute.
    void writeSettings(const std::filesystem::path& path) const {
        std::ofstream(path) << R"({"online": {"server": "http://127.0.0.1:)" << port_ << R"(", "timeout_ms": 60000}})";
    }

private:
    int fd_;
    int port_ = 0;
};

}  // namespace salvo::test
