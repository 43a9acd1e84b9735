// CPU of a process with one open adapter of each kind and no traffic, through the adapter facade
// (vk_candrv), with a receive thread waiting in candrv_readMessage: once with reads that wait
// 100 ms (the adapter layers alone: their waits block until a frame or the time out) and once
// with reads of 1 ms (what a caller that polls every millisecond costs on top). The in-process
// simulator's own share is measured first and taken off. Figures only; nothing here fails.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "candrv.h"
#include "processcpu.h"
#include "testbench.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRun = std::chrono::seconds(3);

struct Kind {
    candrv_DevType type;
    const char* name;
};

// Receive calls of waitMs each, one after the other until end; how many were made.
long readUntil(candrv::Director* handle, uint32_t waitMs, Clock::time_point end) {
    std::atomic<bool> stop{false};
    long calls = 0;
    std::thread reader([&] {
        _candrv_CanMsg msg{};
        while (!stop) {
            candrv_readMessage(handle, &msg, waitMs);
            ++calls;
        }
    });
    std::this_thread::sleep_until(end);
    stop = true;
    reader.join();
    return calls;
}

long idle(Clock::time_point end) {
    std::this_thread::sleep_until(end);
    return 0;
}

}  // namespace

int main() {
    simkit::TestBench bench({"--rate", "1000000", "--no-joints"});
    const double runSeconds = std::chrono::duration<double>(kRun).count();
    long calls = 0;
    const double simulatorAlone = benchcpu::cpuPercent(kRun, idle, calls);
    std::printf("CPU in percent of one core, an open adapter and no traffic (goal: under 1%%)\n");
    std::printf("simulator alone (taken off below): %.2f%%\n", simulatorAlone);
    std::printf("%-16s %-31s %s\n", "adapter", "   reads waiting 100 ms", "   reads waiting 1 ms");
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
        std::printf("%-16s", kind.name);
        for (const uint32_t waitMs : {100u, 1u}) {
            const double percent = benchcpu::cpuPercent(
                kRun, [&](Clock::time_point end) { return readUntil(handle, waitMs, end); }, calls);
            std::printf("%s%8.2f%% (%6.0f calls/s)", waitMs == 100 ? " " : "       ",
                        percent - simulatorAlone, double(calls) / runSeconds);
        }
        std::printf("\n");
        candrv_freeDLL(handle);
    }
    return 0;
}
