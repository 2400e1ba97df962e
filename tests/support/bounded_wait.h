#pragma once
// Waiting for a child process with a bound: one that hangs is killed and fails its test then, not
// at ctest's timeout ten minutes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace salvo::test {

/// waitpid's status for `pid`; past `limit` it is killed and the test fails.
inline int waitBounded(pid_t pid, std::chrono::seconds limit = std::chrono::minutes(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the process did not end within " << limit.count() << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

}  // namespace salvo::test
