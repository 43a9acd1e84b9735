// processorwait.h - how long the calling thread has waited for a processor while it was ready to
// run, since it began (the kernel's scheduler statistics of the thread). The joint library's bus
// tests take it before and after a call: a call whose thread waited that long could not notice its
// answer before its deadline, on a loaded machine, whatever the library does.
//
// Threads: any; each reads its own figure. Where the kernel keeps no such statistics it is 0.
#pragma once

#include <chrono>
#include <fstream>

namespace revadidatest {

inline std::chrono::nanoseconds processorWait() {
    // Three figures: time run, time waited ready to run (both ns), and time slices.
    std::ifstream stats("/proc/thread-self/schedstat");
    long long ran = 0;
    long long waited = 0;
    if (!(stats >> ran >> waited)) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(waited);
}

}  // namespace revadidatest
