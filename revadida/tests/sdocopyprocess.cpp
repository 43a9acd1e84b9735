/*
 * Starts revadida_sdocopy with its standard output on a pipe, and a thread of its own reads that
 * pipe, parsing each line into a CourseEvent kept under mutex_. When the pipe ends, the thread
 * sets outputEnded_ and wakes wait(). wait() then joins the thread and reaps the process for its
 * status, killing it first on a timeout; the destructor kills and reaps likewise.
 */
#include "sdocopyprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace revadidatest {

SdoCopyProcess::SdoCopyProcess(const std::vector<std::string>& args) {
    int out[2];
    // O_CLOEXEC keeps both ends out of the child but for the dup2 onto its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for revadida_sdocopy");
    std::vector<char*> argv;
    std::string program = REVADIDA_SDOCOPY;
    argv.push_back(program.data());
    // argv wants writable char*, so args is copied into strings that outlive the spawn.
    std::vector<std::string> words(args);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int failed =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error("revadida_sdocopy did not start");
    }
    reader_ = std::thread([this, fd = out[0]] { readEvents(fd); });
}

SdoCopyProcess::~SdoCopyProcess() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    reap();
}

void SdoCopyProcess::readEvents(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, size_t(got));
        // A partial line waits in pending for its newline; a line parseEvent refuses is dropped.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::optional<CourseEvent> event = parseEvent(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (!event) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(*event);
        }
    }
    ::close(fd);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outputEnded_ = true;
    }
    ended_.notify_all();
}

void SdoCopyProcess::reap() {
    if (reader_.joinable()) reader_.join();
    if (pid_ <= 0) return;
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_)
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
}

int SdoCopyProcess::wait(std::chrono::milliseconds timeout) {
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ended = ended_.wait_for(lock, timeout, [&] { return outputEnded_; });
    }
    if (!ended && pid_ > 0) ::kill(pid_, SIGKILL);
    reap();
    return ended ? exitStatus_ : -1;
}

std::vector<CourseEvent> SdoCopyProcess::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

}  // namespace revadidatest
