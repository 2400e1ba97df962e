#pragma once
// Waiting for a child process with a bound: one that hangs is killed and fails its test then, not
// at ctest's timeout ten minutes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace salvo::test {

/// waitpid's status for `pid`; past `limit` it is killed and the test fails. -1 (neither exited nor
/// signalled) when there is no such child.
inline int waitBounded(pid_t pid, std::chrono::seconds limit = std::chrono::minutes(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0) {
            ADD_FAILURE() << "no child process " << pid;
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the run did not end within " << limit.count() << " s";
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace salvo::test
