// The machine's load average as the benchmarks print it beside their figures: the line of
// /proc/loadavg (1, 5 and 15 minutes, runnable and all tasks, the last process id), or "?" where
// it cannot be read. Any thread.
#pragma once

#include <fstream>
#include <string>

namespace benchload {

inline std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string line;
    return std::getline(file, line) ? line : std::string("?");
}

}  // namespace benchload
