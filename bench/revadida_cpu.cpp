// CPU use of a process with one open adapter: idle, and during back-to-back SDO transfers.
// The simulator runs in the same process, so its own share is measured first and shown apart.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "processcpu.h"
#include "revadida.h"
#include "testbench.h"

namespace {

constexpr uint32_t kBitrate = 1000000;
constexpr uint8_t kJoint = 1;
constexpr auto kRun = std::chrono::seconds(3);

long idle(std::chrono::steady_clock::time_point end) {
    std::this_thread::sleep_until(end);
    return 0;
}

long transfers(std::chrono::steady_clock::time_point end) {
    long count = 0;
    uint32_t value = 0;
    while (std::chrono::steady_clock::now() < end)
        if (revadida_readDirectory(0, kJoint, 0x1000, 0, REVADIDA_UINT32, &value, 100) == 0)
            ++count;
    return count;
}

}  // namespace

int main() {
    simkit::TestBench bench({"--rate", std::to_string(kBitrate), "--pacing", "--joints",
                             "0:" + std::to_string(kJoint)});
    long operations = 0;
    {
        std::printf(
            "CPU of this process in percent of one core (limit: 100%% per core, %u "
            "cores)\n",
            std::thread::hardware_concurrency());
        const double simulatorAlone = benchcpu::cpuPercent(kRun, idle, operations);
        std::printf("simulator and joint alone:                 %6.2f%%\n", simulatorAlone);
        if (revadida_initDLL(REVADIDA_DEV_CONTROLCAN, 0, REVADIDA_BAUD_1000K, false,
                             REVADIDA_DBAUD_1M) != 0) {
            std::fprintf(stderr, "adapter did not open\n");
            return 1;
        }
        const double openIdle = benchcpu::cpuPercent(kRun, idle, operations);
        std::printf("one open adapter, no traffic:              %6.2f%% (library: %+.2f%%)\n",
                    openIdle, openIdle - simulatorAlone);
        const double busy = benchcpu::cpuPercent(kRun, transfers, operations);
        std::printf("back-to-back SDO reads (paced 1000 kbit/s): %6.2f%% at %.0f transfers/s\n",
                    busy, double(operations) / std::chrono::duration<double>(kRun).count());
        revadida_freeDLL(0);
    }
    return 0;
}
