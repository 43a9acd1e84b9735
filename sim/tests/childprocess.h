// A forked child process of a test: reaped by exitCode(), or killed and reaped when the test
// leaves early. Only ever signals the one child it holds.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace simtest {

class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the child to end; its exit code, 128 + the signal that ended it, or -1.
    int exitCode() {
        if (pid_ <= 0) return -1;
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (done <= 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_;
};

}  // namespace simtest
