// The CPU figures of the benchmarks: this process's CPU time (every thread, an in-process
// simulator's included) and the share of one core it used while some work ran; and the CPU time
// of a set of this process's threads (those an adapter's open started, say), which leaves the
// in-process simulator out. Benchmark threads only; no state.
#pragma once

#include <dirent.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <set>
#include <string>

namespace benchcpu {

inline double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Percent of one core used by the process while work(end) runs until end, run from now; work
// returns the number of operations it did, passed out in operations.
template <class Work>
double cpuPercent(std::chrono::steady_clock::duration run, Work work, long& operations) {
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    operations = work(start + run);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (processCpuSeconds() - cpuStart) / wall;
}

// The ids of this process's threads now.
inline std::set<long> threadIds() {
    std::set<long> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ids.insert(std::stol(entry->d_name));
        closedir(tasks);
    }
    return ids;
}

// CPU seconds the threads of ids have run so far (the scheduler's nanosecond count; a thread
// that has ended counts nothing).
inline double threadsCpuSeconds(const std::set<long>& ids) {
    double seconds = 0;
    for (const long id : ids) {
        std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/schedstat");
        unsigned long long runNs = 0;
        if (stat >> runNs) seconds += double(runNs) / 1e9;
    }
    return seconds;
}

}  // namespace benchcpu
