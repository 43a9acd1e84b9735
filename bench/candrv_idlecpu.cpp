// CPU of a process with one open adapter of each kind and no traffic, through the adapter facade
// (vk_candrv), with a receive thread waiting in candrv_readMessage: once with reads that wait
// 100 ms (the adapter layers alone: their waits block until a frame or the time out) and once
// with reads of 1 ms (what a caller that polls every millisecond costs on top). The in-process
// simulator's own share is measured first and taken off. Figures only; nothing here fails.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "candrv.h"
#include "testbench.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRun = std::chrono::seconds(3);

struct Kind {
    candrv_DevType type;
    const char* name;
};

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Percent of one core the process uses during kRun while reader() runs beside it; reads counts
// the receive calls made.
template <class Reader>
double cpuPercent(Reader reader, long& reads) {
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    const double cpuStart = processCpuSeconds();
    const auto start = Clock::now();
    std::thread thread([&] { reader(stop, calls); });
    std::this_thread::sleep_until(start + kRun);
    stop = true;
    thread.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    reads = calls;
    return 100.0 * (processCpuSeconds() - cpuStart) / wall;
}

}  // namespace

int main() {
    simkit::TestBench bench({"--rate", "1000000", "--no-joints"});
    long reads = 0;
    const double simulatorAlone = cpuPercent(
        [](std::atomic<bool>& stop, std::atomic<long>&) {
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        reads);
    std::printf("CPU in percent of one core, an open adapter and no traffic (goal: under 1%%)\n");
    std::printf("simulator alone (taken off below): %.2f%%\n", simulatorAlone);
    std::printf("%-16s %26s %34s\n", "adapter", "reads waiting 100 ms", "reads waiting 1 ms");
    const Kind kinds[] = {{CANDRV_DEV_CONTROLCAN, "ControlCAN (4)"},
                          {CANDRV_DEV_ZLG, "ZLG CAN-FD (42)"},
                          {CANDRV_DEV_CANABLE, "CANable (11)"}};
    for (const Kind& kind : kinds) {
        candrv::Director* handle = nullptr;
        if (candrv_initDLL(&handle, kind.type, 0, CANDRV_BAUD_1000K, false, CANDRV_DBAUD_5000K) !=
            0) {
            std::printf("%-16s (no adapter)\n", kind.name);
            continue;
        }
        double percent[2] = {};
        long calls[2] = {};
        const uint32_t waits[2] = {100, 1};
        for (int i = 0; i < 2; ++i) {
            percent[i] = cpuPercent(
                [&](std::atomic<bool>& stop, std::atomic<long>& count) {
                    _candrv_CanMsg msg{};
                    while (!stop) {
                        candrv_readMessage(handle, &msg, waits[i]);
                        ++count;
                    }
                },
                calls[i]);
        }
        std::printf(
            "%-16s %8.2f%% (%6.0f calls/s) %16.2f%% (%6.0f calls/s)\n", kind.name,
            percent[0] - simulatorAlone, calls[0] / std::chrono::duration<double>(kRun).count(),
            percent[1] - simulatorAlone, calls[1] / std::chrono::duration<double>(kRun).count());
        candrv_freeDLL(handle);
    }
    return 0;
}
