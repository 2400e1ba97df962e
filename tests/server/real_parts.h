/*
 * Starts child processes for tests and makes sure they end, with scratch folders, port picking and
 * polling to support that. Process does the spawning and reaping; RedisServer owns one Process,
 * and RedisCluster owns several RedisServers and joins them through redis-cli. Output travels
 * through files: a child writes its log and readFile() or runCommand() reads it back. Readiness is
 * found by asking repeatedly with waitUntil(), not by a fixed sleep. Cleanup rests on destructors,
 * so a TempDir must be declared before the processes that use it, to outlive them.
 */
#pragma once
// Real processes for the server tests: redis-server alone or as a three-node cluster on free
// loopback ports, and any binary started with a fixed argument list. Each stops what it started.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp so that children inherit the test's environment.
extern char** environ;

namespace salvo::testing {

namespace fs = std::filesystem;

class TempDir {
public:
    explicit TempDir(const std::string& label = "salvo-server") {
        // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string
        // of its own and the X's must come last.
        std::string tmpl = (fs::temp_directory_path() / (label + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code does not throw for file errors, which a destructor must
        // not let out.
        fs::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, so callers can poll for content without
// checking for the file first.
inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A loopback port nobody listens on just now.
inline int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to pick a free port at bind; getsockname then tells which one it was.
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Looks in three fixed folders and does not read the PATH variable.
inline bool onPath(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/usr/sbin/"})
        if (fs::exists(std::string(dir) + name)) return true;
    return false;
}

/// A child process; stderr (and stdout) go to `log`.
class Process {
public:
    Process() = default;
    Process(const std::string& binary, const std::vector<std::string>& args, const fs::path& log,
            const fs::path& dir = fs::current_path()) {
        // argv needs writable char pointers, so the strings are copied; the pointers lead into
        // these copies, which must stay unchanged until the spawn call returns.
        std::vector<std::string> copy = args;
        std::string bin = binary;
        std::vector<char*> argv{bin.data()};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        // The actions run in the child in the order they are added. Descriptor 2 becomes a copy of
        // 1 only after 1 is the log, so both streams share one file. The folder changes last, so a
        // relative log path is still taken from the parent's folder.
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        // The error comes back as the result and not through errno, hence strerror(rc) below.
        const int rc = posix_spawnp(&pid_, bin.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + binary + ": " + std::strerror(rc));
        }
    }
    ~Process() { kill(SIGKILL); }
    // The source gives up its pid, so only one object ever signals and reaps the child.
    Process(Process&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
    Process& operator=(Process&& o) noexcept {
        if (this != &o) {
            kill(SIGKILL);
            pid_ = o.pid_;
            o.pid_ = -1;
        }
        return *this;
    }

    // Says whether a child is still held, not whether it is alive: one that ended by itself counts
    // as running until exited() or kill() reaps it.
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    /// Sends `sig` and waits for the end; the exit status, or 128 + the signal.
    int kill(int sig, std::chrono::seconds limit = std::chrono::seconds(20)) {
        // This guard matters: the system's kill() takes pid 0 as the caller's process group and -1
        // as every process it may signal.
        if (pid_ <= 0) return -1;
        ::kill(pid_, sig);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int ws = 0;
        // With WNOHANG the result is 0 while the child still runs. Signal 0 delivers nothing, so
        // kill(0, limit) simply waits for a normal end.
        while (waitpid(pid_, &ws, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                // Blocks until the killed child is reaped, so no zombie remains and ws holds a
                // real status.
                waitpid(pid_, &ws, 0);
                ADD_FAILURE() << "process " << pid_ << " did not end after signal " << sig;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Once reaped, the number may be given to another process, so it must not be signalled
        // again.
        pid_ = -1;
        // An exit code of 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
        return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    /// Whether it has ended by itself.
    bool exited() {
        int ws = 0;
        // Reaps the child and drops its status, so a kill() after this returns -1 and not the exit
        // code.
        if (pid_ > 0 && waitpid(pid_, &ws, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return pid_ <= 0;
    }

private:
    pid_t pid_ = -1;
};

/// Runs a command to its end; its output, or throws when it fails.
inline std::string runCommand(const std::string& binary, const std::vector<std::string>& args, const fs::path& log) {
    Process p(binary, args, log);
    const int rc = p.kill(0, std::chrono::seconds(60));  // signal 0: only wait
    if (rc != 0) throw std::runtime_error(binary + " failed (" + std::to_string(rc) + "): " + readFile(log));
    return readFile(log);
}

inline bool waitUntil(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline, so a condition met during the final sleep still counts,
    // and a limit of zero asks once.
    return ok();
}

/// Whether redis-server answers PING on the port.
inline bool redisAnswers(int port, const fs::path& log) {
    try {
        Process p("redis-cli", {"-h", "127.0.0.1", "-p", std::to_string(port), "ping"}, log);
        // The log is emptied at each start, so a PONG found in it belongs to this call.
        return p.kill(0, std::chrono::seconds(5)) == 0 && readFile(log).find("PONG") != std::string::npos;
    } catch (...) {
        return false;
    }
}

/// One redis-server on a free loopback port, appending every write (fsync every second).
class RedisServer {
public:
    explicit RedisServer(const fs::path& dir, bool clusterNode = false) : dir_(dir) {
        fs::create_directories(dir_);
        start(clusterNode);
    }
    /// Loopback only, an append-only file synced every second, no snapshots.
    std::vector<std::string> arguments() const {
        return {"--port",
                std::to_string(port_),
                "--bind",
                "127.0.0.1",
                "--dir",
                dir_.string(),
                "--save",
                "",
                "--appendonly",
                "yes",
                "--appendfsync",
                "everysec",
                "--daemonize",
                "no",
                "--protected-mode",
                "no"};
    }
    void start(bool clusterNode = false) {
        // Another process can take the port between freePort() and the server's own bind, so each
        // attempt picks a new one.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = freePort();
            // A cluster node also listens 10,000 above its port: redis-server refuses ports above 55535.
            for (int tries = 0; clusterNode && port_ > 55535 && tries < 1000; ++tries) port_ = freePort();
            std::vector<std::string> args = arguments();
            // An empty log file name makes redis-server log to standard output, which Process
            // sends to redis.log.
            args.insert(args.end(), {"--logfile", ""});
            if (clusterNode) {
                args.insert(args.end(), {"--cluster-enabled", "yes", "--cluster-config-file",
                                         (dir_ / "nodes.conf").string(), "--cluster-node-timeout", "3000"});
            }
            process_ = Process("redis-server", args, dir_ / "redis.log");
            if (waitUntil([&] { return redisAnswers(port_, dir_ / "ping.log"); }, std::chrono::seconds(5))) return;
            // Ended here because the next assignment would start the new server before it stopped
            // this one.
            process_.kill(SIGKILL);
        }
        throw std::runtime_error("redis-server did not start: " + readFile(dir_ / "redis.log"));
    }
    /// Starts again on the same port and files, as after a crash.
    void restart() {
        // Call kill() first: the new process is spawned before the assignment ends the old one,
        // which would still hold the port. arguments() has no cluster options, so this suits a
        // standalone server.
        process_ = Process("redis-server", arguments(), dir_ / "redis.log");
        if (!waitUntil([&] { return redisAnswers(port_, dir_ / "ping.log"); }, std::chrono::seconds(10)))
            throw std::runtime_error("redis-server did not start again");
    }
    void kill(int sig) { process_.kill(sig); }
    /// Signals without waiting for the end (SIGSTOP, SIGCONT).
    void signal(int sig) { ::kill(process_.pid(), sig); }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    fs::path dir_;
    int port_ = 0;
    Process process_;
};

/// Three masters on loopback, each with `replicas` replicas, slots spread by redis-cli --cluster create.
class RedisCluster {
public:
    explicit RedisCluster(const fs::path& dir, int replicas = 0) {
        // With one replica each this makes 3 * (1 + 1) = 6 nodes. All must answer before the
        // create command is given their addresses.
        for (int i = 0; i < 3 * (1 + replicas); ++i)
            nodes_.emplace_back(std::make_unique<RedisServer>(dir / ("node" + std::to_string(i)), true));
        std::vector<std::string> args{"--cluster", "create"};
        for (auto& n : nodes_) args.push_back(n->address());
        args.insert(args.end(), {"--cluster-replicas", std::to_string(replicas), "--cluster-yes"});
        runCommand("redis-cli", args, dir / "create.log");
        // Nodes learn the cluster's state at different times, so each is asked for itself; a
        // failed call only means not yet.
        for (auto& n : nodes_) {
            const int port = n->port();
            const bool ok = waitUntil(
                [&] {
                    try {
                        return runCommand("redis-cli", {"-p", std::to_string(port), "cluster", "info"},
                                          dir / ("info" + std::to_string(port) + ".log"))
                                   .find("cluster_state:ok") != std::string::npos;
                    } catch (...) {
                        return false;
                    }
                },
                std::chrono::seconds(20));
            if (!ok) throw std::runtime_error("the cluster did not come up");
        }
    }
    RedisServer& node(int i) { return *nodes_[static_cast<std::size_t>(i)]; }
    int size() const { return static_cast<int>(nodes_.size()); }

private:
    // Held by pointer, so a reference from node() stays good even if the vector moves its
    // elements.
    std::vector<std::unique_ptr<RedisServer>> nodes_;
};

}  // namespace salvo::testing
