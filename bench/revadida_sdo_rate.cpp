// SDO reads per second from one simulated joint through each adapter kind, with the simulated bus
// paced at 1000 kbit/s and unpaced: expedited reads of 0x1000 (4 bytes) and segmented reads of the
// device name (20 bytes) and the hardware version (64 bytes). Each figure is printed beside the
// bus limit of its transfer (every frame of it at the bus rate) and beside the bare-client
// reference of the same run: the same reads by a client that speaks the simulator's socket
// directly, and the ratio of the two rates, beside its goal. The difference of the two median
// transfer times is what the adapter path and the joint library add to a transfer (medians, as a
// loaded machine's scheduling stretches a few). The reads of one object back to back carry a
// marker each (docs/sdo-timeouts.md): a copy of the previous answer may still come.
//
// Then what the markers cost, on the paced bus: the requests the library sends per call and the
// calls per second, for reads of one object back to back, of two objects in turn back to back,
// and of one object 10 ms apart (beyond a copy's reach), after the library has met the joint.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "baresdoclient.h"
#include "revadida.h"
#include "revadida_accessors.h"
#include "revadidakinds.h"
#include "sentrequests.h"
#include "simbusprotocol.h"
#include "testbench.h"

namespace {

constexpr uint32_t kBitrate = 1000000;
constexpr uint8_t kJoint = 1;
constexpr auto kRun = std::chrono::milliseconds(1500);
constexpr auto kChunk = std::chrono::milliseconds(150);
constexpr int kWarmUp = 20;
// Goals: the library's transfers per second against the bare client's of the same run, paced and
// unpaced, for every adapter kind and transfer size: with a marker and its answer besides each
// read of the same object back to back, at least half of what the library reaches without them
// (0.98x and 0.9x of the bare client).
constexpr double kPacedRatioGoal = 0.49;
constexpr double kUnpacedRatioGoal = 0.45;
// The markers' cost: calls per pattern, and the gap of the spaced one.
constexpr int kCostCalls = 400;
constexpr int kSpacedCalls = 60;
constexpr auto kSpacing = std::chrono::milliseconds(10);

const std::string kDeviceName(20, 'N');
const std::string kHardwareVersion(64, 'H');

struct Transfer {
    const char* name;
    uint16_t index;
    int bytes;
    // One read through the joint library; 0 on success.
    int (*read)(uint16_t index);
};

int readExpedited(uint16_t index) {
    uint32_t value = 0;
    return revadida_readDirectory(0, kJoint, index, 0, REVADIDA_UINT32, &value, 100);
}

int readString(uint16_t index) {
    char text[64];
    return index == 0x1008 ? revadida_getDeviceName(0, kJoint, text, 100)
                           : revadida_getHardwareVersion(0, kJoint, text, 100);
}

const Transfer kTransfers[] = {
    {"expedited 4 B", 0x1000, 4, readExpedited},
    {"segmented 20 B", 0x1008, 20, readString},
    {"segmented 64 B", 0x1009, 64, readString},
};

// Frames of one upload: the initiate pair, then a pair per segment of 7 bytes.
int framesOf(const Transfer& transfer) {
    return transfer.bytes <= 4 ? 2 : 2 + 2 * ((transfer.bytes + 6) / 7);
}

double busLimit(const Transfer& transfer) {
    simbus::Frame sdoFrame;
    sdoFrame.id = 0x601;
    sdoFrame.len = 8;
    return double(kBitrate) / (framesOf(transfer) * double(simbus::frameBits(sdoFrame)));
}

using benchkinds::Kind;
using benchkinds::kKinds;

using Clock = std::chrono::steady_clock;

// Transfer times of one path, collected over the chunks of a run.
struct Times {
    std::vector<double> us;
    double seconds = 0;
    int failures = 0;

    double perSecond() const { return seconds > 0 ? double(us.size()) / seconds : 0; }
    double medianUs() {
        if (us.empty()) return 0;
        const auto middle = us.begin() + std::ptrdiff_t(us.size() / 2);
        std::nth_element(us.begin(), middle, us.end());
        return *middle;
    }
};

// Runs one() back to back for a chunk; one returns true on success.
template <class One>
void measureChunk(Times& times, One one) {
    const auto start = Clock::now();
    auto now = start;
    while (now - start < kChunk) {
        const bool ok = one();
        const auto end = Clock::now();
        if (ok)
            times.us.push_back(std::chrono::duration<double, std::micro>(end - now).count());
        else
            ++times.failures;
        now = end;
    }
    times.seconds += std::chrono::duration<double>(now - start).count();
}

// The library's reads and the bare client's of one transfer, taken in turns (a chunk each,
// kRun in all for each) so that both see the same load of the machine. Each is alone on the bus
// during its chunk: the master would take the other client's answers for strays and abort them.
// false when the adapter did not open.
bool interleaved(const std::string& socketPath, revadida_DeviceType kind, const Transfer& transfer,
                 Times& library, Times& bare) {
    for (auto done = Clock::duration::zero(); done < kRun; done += kChunk) {
        {
            benchsdo::BareSdoClient client(socketPath, kJoint, kBitrate);
            if (!client.ready()) return false;
            measureChunk(bare, [&] { return client.upload(transfer.index, 0) == transfer.bytes; });
        }
        if (revadida_initDLL(kind, 0, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M) != 0)
            return false;
        for (int i = 0; i < kWarmUp; ++i) transfer.read(transfer.index);
        measureChunk(library, [&] { return transfer.read(transfer.index) == 0; });
        revadida_freeDLL(0);
    }
    return true;
}

void printHeader() {
    std::printf("%-7s %-15s %-16s %11s %9s %10s %9s %11s %9s %8s %9s %10s\n", "pacing", "transfer",
                "adapter", "transfers/s", "of limit", "bus limit", "median us", "bare per s",
                "bare us", "vs bare", "added us", "failed");
}

void printRow(const char* pacing, const Transfer& transfer, const char* adapter, Times& library,
              Times& bare, double ratioGoal) {
    const double limit = busLimit(transfer);
    const double medianUs = library.medianUs();
    const double bareUs = bare.medianUs();
    const double ratio = bare.perSecond() > 0 ? library.perSecond() / bare.perSecond() : 0;
    std::printf("%-7s %-15s %-16s %11.0f %8.1f%% %10.0f %9.1f %11.0f %9.1f %7.3fx %9.1f %8d/%d%s\n",
                pacing, transfer.name, adapter, library.perSecond(),
                100.0 * library.perSecond() / limit, limit, medianUs, bare.perSecond(), bareUs,
                ratio, medianUs - bareUs, library.failures, bare.failures,
                ratio < ratioGoal ? "  (below goal)" : "");
}

struct Pattern {
    const char* name;
    uint16_t second;  // the object of every other call
    int calls;
    std::chrono::milliseconds gap;
};

const Pattern kPatterns[] = {
    {"one object, back to back", 0x1000, kCostCalls, std::chrono::milliseconds(0)},
    {"two objects in turn", 0x1001, kCostCalls, std::chrono::milliseconds(0)},
    {"one object, 10 ms apart", 0x1000, kSpacedCalls, kSpacing},
};

// Runs pattern through kind after meeting the joint (reads of two objects in turn, as a
// connect's reads); prints requests per call and calls per second. false: no adapter.
bool markerCost(revadida_DeviceType kind, const char* kindName, const Pattern& pattern) {
    if (revadida_initDLL(kind, 0, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M) != 0) return false;
    for (int i = 0; i < kWarmUp; ++i) readExpedited(i % 2 == 0 ? 0x1000 : 0x1001);
    revadida_setSendDataCallBack(sentrequests::count<kJoint>);
    sentrequests::counted = 0;
    int failed = 0;
    const auto start = Clock::now();
    for (int i = 0; i < pattern.calls; ++i) {
        if (pattern.gap.count() > 0) std::this_thread::sleep_for(pattern.gap);
        failed += readExpedited(i % 2 == 0 ? 0x1000 : pattern.second) != 0 ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    revadida_setSendDataCallBack(nullptr);
    revadida_freeDLL(0);
    std::printf("%-26s %-16s %14.3f %11.0f %8d\n", pattern.name, kindName,
                double(sentrequests::counted) / pattern.calls, pattern.calls / seconds, failed);
    return true;
}

}  // namespace

int main() {
    std::printf("SDO reads from one simulated joint, %u bit/s, %.1f s per figure and path\n",
                kBitrate, std::chrono::duration<double>(kRun).count());
    std::printf(
        "bus limit: every frame of the transfer (8 data bytes, no stuff bits) at the bus rate\n"
        "bare: the bare socket client's same reads, in turns with the library's (%.0f ms each)\n"
        "added us: the library's median transfer time less the bare client's; failed: "
        "library/bare\n",
        std::chrono::duration<double, std::milli>(kChunk).count());
    std::printf(
        "vs bare: the library's transfers/s over the bare client's; goals: paced >= %.2fx, "
        "unpaced >= %.2fx, every kind and size\n\n",
        kPacedRatioGoal, kUnpacedRatioGoal);
    printHeader();
    for (const bool pacing : {true, false}) {
        std::vector<std::string> args{"--rate",
                                      std::to_string(kBitrate),
                                      "--joints",
                                      "0:" + std::to_string(kJoint),
                                      "--device-name",
                                      kDeviceName,
                                      "--hardware-version",
                                      kHardwareVersion};
        if (pacing) args.emplace_back("--pacing");
        simkit::TestBench bench(args);
        const char* paced = pacing ? "1000k" : "off";
        for (const Kind& kind : kKinds) {
            for (const Transfer& transfer : kTransfers) {
                Times library;
                Times bare;
                if (interleaved(bench.socketPath(), kind.type, transfer, library, bare))
                    printRow(paced, transfer, kind.name, library, bare,
                             pacing ? kPacedRatioGoal : kUnpacedRatioGoal);
                else
                    std::printf("%-7s %-15s %-16s (no adapter)\n", paced, transfer.name, kind.name);
            }
        }
    }
    std::printf(
        "\nwhat the markers cost, 1000k paced, expedited reads of 4 B (0x1000; 0x1001 in turn):\n"
        "requests per call (1.000: no marker) and calls per second\n");
    std::printf("%-26s %-16s %14s %11s %8s\n", "calls", "adapter", "requests/call", "calls/s",
                "failed");
    simkit::TestBench bench({"--rate", std::to_string(kBitrate), "--joints",
                             "0:" + std::to_string(kJoint), "--pacing"});
    for (const Pattern& pattern : kPatterns)
        for (const Kind& kind : kKinds)
            if (!markerCost(kind.type, kind.name, pattern))
                std::printf("%-26s %-16s (no adapter)\n", pattern.name, kind.name);
    return 0;
}
