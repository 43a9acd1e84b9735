// Frames per second through each adapter kind of vk_candrv, facade to facade through an
// in-process simulator: one-way and round trip, with the bus unpaced and paced at 1000 kbit/s,
// and the process's CPU time per frame (the in-process simulator's share included), printed
// beside the bus's theoretical frame rate. Figures only; nothing here fails on time.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "candrv.h"
#include "processcpu.h"
#include "simbusprotocol.h"
#include "testbench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBusBps = 1000000;
constexpr int kReadWaitMs = 1;  // as the joint library polls

struct KindPair {
    const char* name;
    candrv_DevType sender;
    candrv_DevType echoer;
};

// Two adapters of different kinds share bus 0 (one process holds each kind's device 0 once).
const KindPair kPairs[] = {
    {"ControlCAN (4) -> ZLG (42)", CANDRV_DEV_CONTROLCAN, CANDRV_DEV_ZLG},
    {"ZLG (42) -> ControlCAN (4)", CANDRV_DEV_ZLG, CANDRV_DEV_CONTROLCAN},
    {"CANable (11) -> ControlCAN (4)", CANDRV_DEV_CANABLE, CANDRV_DEV_CONTROLCAN},
};

// Identifiers cycle through 0x100..0x1FF with the low byte of n, and bytes 0 to 3 hold n
// little-endian, with bytes 4 to 7 repeating them; for n = 0x1234 that is id 0x134 and data 34 12
// 00 00 34 12 00 00.
_candrv_CanMsg frame(uint32_t n) {
    _candrv_CanMsg msg{};
    msg.id = 0x100 + (n & 0xFF);
    msg.len = 8;
    for (int i = 0; i < 8; ++i) msg.data[i] = static_cast<uint8_t>(n >> (i % 4 * 8));
    return msg;
}

// Reads of kReadWaitMs are repeated until one returns 0 (a frame is in msg) or the deadline
// passes, so a quiet bus costs one call per millisecond rather than a single long wait.
bool readOne(candrv::Director* handle, _candrv_CanMsg* msg, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        if (candrv_readMessage(handle, msg, kReadWaitMs) == 0) return true;
    }
    return false;
}

// frames counts what actually arrived or completed, which can be fewer than asked for when the 20
// s deadline cut the run short.
struct Figures {
    double framesPerSecond = 0;
    double cpuUsPerFrame = 0;
    int frames = 0;
};

// A reader thread counts frames on receiver while this thread writes; the rate is frames received
// over the time to the reader's join, and the CPU per frame is the whole process's CPU over the
// same frames, or 0 when none arrived.
Figures oneWay(candrv::Director* sender, candrv::Director* receiver, int count) {
    std::atomic<int> received{0};
    const double cpuStart = benchcpu::processCpuSeconds();
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(20);
    std::thread reader([&] {
        _candrv_CanMsg msg{};
        while (received < count && readOne(receiver, &msg, deadline)) ++received;
    });
    for (int n = 0; n < count && Clock::now() < deadline; ++n) {
        const _candrv_CanMsg out = frame(static_cast<uint32_t>(n));
        // A refused write is retried at once until it is taken or the deadline passes, so no
        // numbered frame is skipped.
        while (candrv_writeMessage(sender, &out) != 0 && Clock::now() < deadline) {
        }
    }
    reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Figures figures;
    figures.frames = received;
    figures.framesPerSecond = received / seconds;
    figures.cpuUsPerFrame =
        received ? (benchcpu::processCpuSeconds() - cpuStart) * 1e6 / received : 0;
    return figures;
}

// The echo thread writes back every frame the echoer reads, while this thread waits for each
// frame's return before sending the next; the first failed write or missing answer ends the run,
// and the CPU is divided by twice the round trips because each one carries two frames.
Figures roundTrip(candrv::Director* sender, candrv::Director* echoer, int count) {
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        _candrv_CanMsg msg{};
        while (!stop) {
            if (candrv_readMessage(echoer, &msg, kReadWaitMs) == 0)
                candrv_writeMessage(echoer, &msg);
        }
    });
    const double cpuStart = benchcpu::processCpuSeconds();
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(20);
    int done = 0;
    for (; done < count; ++done) {
        const _candrv_CanMsg out = frame(static_cast<uint32_t>(done));
        _candrv_CanMsg back{};
        if (candrv_writeMessage(sender, &out) != 0 || !readOne(sender, &back, deadline)) break;
    }
    // The echo thread notices stop only after its current read of up to 1 ms returns, so the join
    // waits at most that long.
    stop = true;
    echo.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Figures figures;
    figures.frames = done;
    figures.framesPerSecond = done / seconds;
    figures.cpuUsPerFrame =
        done ? (benchcpu::processCpuSeconds() - cpuStart) * 1e6 / (2.0 * done) : 0;
    return figures;
}

// A failed open yields nullptr rather than a half-set handle, which runPair tests for each side.
candrv::Director* open(candrv_DevType kind) {
    candrv::Director* handle = nullptr;
    return candrv_initDLL(&handle, kind, 0, CANDRV_BAUD_1000K, false, CANDRV_DBAUD_5000K) == 0
               ? handle
               : nullptr;
}

void runPair(const KindPair& pair, bool paced, double theoreticalFps) {
    candrv::Director* sender = open(pair.sender);
    candrv::Director* echoer = open(pair.echoer);
    // Whichever side did open is freed, so a missing adapter kind leaves nothing held for the next
    // pair.
    if (!sender || !echoer) {
        std::printf("  %-32s not available here\n", pair.name);
        if (sender) candrv_freeDLL(sender);
        if (echoer) candrv_freeDLL(echoer);
        return;
    }
    // The paced bus limits frames to its bit rate, so the paced runs use fewer frames to stay well
    // within the 20 s deadlines.
    const int oneWayCount = paced ? 5000 : 20000;
    const int roundTrips = paced ? 1000 : 5000;
    const Figures a = oneWay(sender, echoer, oneWayCount);
    const Figures b = roundTrip(sender, echoer, roundTrips);
    std::printf("  %-32s one-way %8.0f frames/s (%5.1f%% of bus, %5.1f us CPU/frame, %d frames)\n",
                pair.name, a.framesPerSecond, 100.0 * a.framesPerSecond / theoreticalFps,
                a.cpuUsPerFrame, a.frames);
    std::printf("  %-32s round trip %6.0f /s (%5.1f us CPU/frame, %d round trips)\n", "",
                b.framesPerSecond, b.cpuUsPerFrame, b.frames);
    candrv_freeDLL(sender);
    candrv_freeDLL(echoer);
}

}  // namespace

int main() {
    simbus::Frame sample;
    sample.id = 0x100;
    sample.len = 8;
    // The limit is the bit rate over the bits of one 8-byte base frame without stuffing; the same
    // figure serves both passes.
    const double theoreticalFps = double(kBusBps) / simbus::frameBits(sample);

    for (bool paced : {false, true}) {
        std::vector<std::string> args{"--rate", std::to_string(kBusBps), "--no-joints"};
        if (paced) args.emplace_back("--pacing");
        // Each pass builds its own simulator, with pacing only in the second, and it ends with the
        // pass, after every pair's adapters were freed.
        simkit::TestBench bench(args);
        std::printf(
            "Bus at 1000 kbit/s, %s; theoretical limit %.0f frames/s (8-byte base frames, "
            "%u bits each without stuffing)\n",
            paced ? "paced" : "unpaced", theoreticalFps, simbus::frameBits(sample));
        std::printf("  (CPU time is the whole process's, the in-process simulator's included)\n");
        for (const KindPair& pair : kPairs) runPair(pair, paced, theoreticalFps);
    }
    return 0;
}
