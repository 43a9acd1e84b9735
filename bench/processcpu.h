// The CPU figures of the benchmarks: this process's CPU time (every thread, an in-process
// simulator's included) and the share of one core it used while some work ran. Benchmark
// threads only; no state.
#pragma once

#include <chrono>
#include <ctime>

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

}  // namespace benchcpu
