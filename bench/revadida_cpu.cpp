// CPU use of a process with the joint library and one open adapter of each kind: idle (no traffic,
// on a bus without joints) and during back-to-back SDO reads from one joint on a bus paced at
// 1000 kbit/s. The simulator runs in the same process, so its own share is measured first and
// taken off; the idle figures also give the CPU of the threads the open started (the library's
// receive and timer threads, the adapter's own), which no simulator noise reaches. Figures only;
// nothing here fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "processcpu.h"
#include "revadida.h"
#include "revadidakinds.h"
#include "testbench.h"
#include "threadcpu.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBitrate = 1000000;
constexpr uint8_t kJoint = 1;
constexpr auto kRun = std::chrono::seconds(3);
constexpr double kIdleGoalPercent = 1.0;

using benchkinds::Kind;
using benchkinds::kKinds;

long idle(Clock::time_point end) {
    std::this_thread::sleep_until(end);
    return 0;
}

long transfers(Clock::time_point end) {
    long count = 0;
    uint32_t value = 0;
    while (Clock::now() < end)
        if (revadida_readDirectory(0, kJoint, 0x1000, 0, REVADIDA_UINT32, &value, 100) == 0)
            ++count;
    return count;
}

bool open(const Kind& kind) {
    if (revadida_initDLL(kind.type, 0, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M) == 0)
        return true;
    std::printf("%-16s (no adapter)\n", kind.name);
    return false;
}

// The simulator's own share of the process while it idles, with the given options.
double simulatorAlone(const char* what) {
    long operations = 0;
    const double percent = benchcpu::cpuPercent(kRun, idle, operations);
    std::printf("simulator alone, %s (taken off below): %.2f%%\n", what, percent);
    return percent;
}

// One idle figure: the threads the open started (receive, timer and the adapter's own) and
// the whole process less the simulator's share.
void printIdle(const char* name, const std::set<long>& started, double alone, const char* note) {
    long operations = 0;
    const double threadsStart = simkit::threadsCpuMs(started) / 1000;
    const double process = benchcpu::cpuPercent(kRun, idle, operations) - alone;
    const double threads = 100.0 * (simkit::threadsCpuMs(started) / 1000 - threadsStart) /
                           std::chrono::duration<double>(kRun).count();
    std::printf("%-16s %8.3f%% %10.2f%%   %6.0f%%%s\n", name, threads, process, kIdleGoalPercent,
                note);
}

}  // namespace

int main() {
    const double runSeconds = std::chrono::duration<double>(kRun).count();
    long operations = 0;
    std::printf("CPU of this process in percent of one core (%u cores), %.0f s per figure\n\n",
                std::thread::hardware_concurrency(), runSeconds);
    {
        simkit::TestBench bench({"--rate", std::to_string(kBitrate), "--pacing", "--no-joints"});
        std::printf("idle: one open adapter, no traffic\n");
        const double alone = simulatorAlone("a bus without joints");
        std::printf("%-16s %9s %11s %8s\n", "adapter", "threads", "process", "limit");
        // Threads that were not there before the first open: the open adapter's and the
        // library's (the stack's timer thread comes with the first open and stays).
        const std::set<long> before = simkit::threadIds();
        for (const Kind& kind : kKinds) {
            if (!open(kind)) continue;
            printIdle(kind.name, simkit::threadsStartedSince(before), alone, "");
            revadida_freeDLL(0);
        }
        // An adapter whose every read fails at once must not make the receive thread spin (the
        // simulator unplugs the stand-ins of kinds 4 and 42).
        for (const size_t k : {size_t(0), size_t(2)}) {
            if (!open(kKinds[k])) continue;
            const std::string adapter = std::string("adapter kind=") +
                                        (k == 0 ? "controlcan" : "zlg") + " bus=0 unplugged ";
            bench.control(adapter + "on");
            printIdle(kKinds[k].name, simkit::threadsStartedSince(before), alone,
                      "  unplugged while open");
            bench.control(adapter + "off");
            revadida_freeDLL(0);
        }
    }
    {
        simkit::TestBench bench({"--rate", std::to_string(kBitrate), "--pacing", "--joints",
                                 "0:" + std::to_string(kJoint)});
        std::printf("\nbusy: back-to-back expedited SDO reads, paced %u bit/s\n", kBitrate);
        const double alone = simulatorAlone("one idle joint");
        for (const Kind& kind : kKinds) {
            if (!open(kind)) continue;
            const double percent = benchcpu::cpuPercent(kRun, transfers, operations) - alone;
            std::printf("%-16s %6.2f%% at %5.0f transfers/s (simulator included)\n", kind.name,
                        percent, double(operations) / runSeconds);
            revadida_freeDLL(0);
        }
    }
    return 0;
}
