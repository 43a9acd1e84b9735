// sdocopyprocess.h - a second process of the joint library in a bus test: revadida_sdocopy
// (sdocopy.cpp) started with the options given, finding the test's simulator through the
// VK_SIMBUS it inherits; the events it writes, one line each, are read on a thread of its own as
// they come.
//
//   SdoCopyProcess copy({"--kind", "4", "--calls", "read:0x6041:0:u16", "--count", "10"});
//   ASSERT_EQ(0, copy.wait(std::chrono::seconds(30)));
//   for (const CourseEvent& e : copy.events()) ...
//
// Threads: construct, wait and destroy on the test's thread; events() from any thread. mutex_
// guards the events and whether the output ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdocourse.h"

namespace revadidatest {

class SdoCopyProcess {
public:
    // Throws std::runtime_error when the program does not start.
    explicit SdoCopyProcess(const std::vector<std::string>& args);
    // Kills the process (by its id) when it still runs, and reaps it.
    ~SdoCopyProcess();
    SdoCopyProcess(const SdoCopyProcess&) = delete;
    SdoCopyProcess& operator=(const SdoCopyProcess&) = delete;

    // Waits until the process ends, at most timeout: its exit status (128 + a signal that ended
    // it), or -1 when it was still running (it is then killed).
    int wait(std::chrono::milliseconds timeout);
    std::vector<CourseEvent> events() const;

private:
    void readEvents(int fd);
    void reap();

    pid_t pid_ = -1;
    int exitStatus_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool outputEnded_ = false;
    std::vector<CourseEvent> events_;
};

}  // namespace revadidatest
