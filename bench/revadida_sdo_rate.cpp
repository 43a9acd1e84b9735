// SDO reads per second from one simulated joint through each adapter kind, with the simulated bus
// paced at 1000 kbit/s and unpaced. Each row reads back to back: expedited reads of 4 bytes of two
// objects in turn (0x1000 and 0x1018:1) and of one object (0x1000), and segmented reads of one
// object, the device name (20 bytes) or the hardware version (64 bytes). Each figure is printed
// beside the bus limit of its transfer (every frame of it at the bus rate) and beside the
// bare-client reference of the same run: the same reads in the same order by a client that speaks
// the simulator's socket directly, and the ratio of the two rates, beside the row's goal. The
// difference of the two median transfer times is what the adapter path and the joint library add
// to a transfer (medians, as a loaded machine's scheduling stretches a few).
//
// Markers (docs/sdo-timeouts.md): an expedited read of the object the joint answered last has a
// marker go before it, as a copy or a repeat of that answer would look just like its own; so has a
// segmented read right after another: the joint's last answer is a segment's, and an abort, which
// the read may get, would look like the answer to a copy of that segment's request. Reads of two
// objects in turn have none. Each row prints the markers the library sent per call.
//
// Then what the markers cost, on the paced bus: the requests the library sends per call, the SDO
// frames on the bus per call (its requests and the joint's answers) and the calls per second, for
// reads of one object back to back, of two objects in turn back to back, and of one object 10 ms
// apart (the joint's last answer is still the previous read's, so each of these carries a marker
// too), after the library has met the joint.
//
// Warm-up: the joint may owe answers the library never heard asked for from before the adapter
// opened, so the first call after each open sends a probe first (an upload the joint aborts).
// Every figure here is taken after warm-up calls made after the open, so that the probe counts in
// none of them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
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
// Goals: the library's transfers per second against the bare client's of the same run. Without
// a marker, paced and unpaced; with a marker and its answer besides each read, at least half the
// bare client's rate.
struct Goal {
    double paced;
    double unpaced;
};
constexpr Goal kNoMarkerGoal{0.98, 0.9};
constexpr Goal kMarkerGoal{0.5, 0.5};
// The markers' cost: calls per pattern, and the gap of the spaced one.
constexpr int kCostCalls = 400;
constexpr int kSpacedCalls = 60;
constexpr auto kSpacing = std::chrono::milliseconds(10);

const std::string kDeviceNameText(20, 'N');
const std::string kHardwareVersionText(64, 'H');

struct Object {
    uint16_t index;
    uint8_t subIndex;
};

constexpr Object kDeviceType{0x1000, 0};
constexpr Object kVendorId{0x1018, 1};
constexpr Object kDeviceName{0x1008, 0};
constexpr Object kHardwareVersion{0x1009, 0};

int readExpedited(const Object& object) {
    uint32_t value = 0;
    return revadida_readDirectory(0, kJoint, object.index, object.subIndex, REVADIDA_UINT32, &value,
                                  100);
}

int readString(const Object& object) {
    char text[64];
    return object.index == kDeviceName.index ? revadida_getDeviceName(0, kJoint, text, 100)
                                             : revadida_getHardwareVersion(0, kJoint, text, 100);
}

// One row of the main table: reads of objects[0] and objects[1] in turn (the same object twice:
// one object back to back), each of bytes, through read (0 on success).
struct Reads {
    const char* transfer;
    const char* objectsRead;
    Object objects[2];
    int bytes;
    int (*read)(const Object& object);
    Goal goal;

    const Object& nth(int i) const { return objects[i % 2]; }
};

const Reads kReads[] = {
    {"expedited 4 B", "two in turn", {kDeviceType, kVendorId}, 4, readExpedited, kNoMarkerGoal},
    {"expedited 4 B", "one", {kDeviceType, kDeviceType}, 4, readExpedited, kMarkerGoal},
    {"segmented 20 B", "one", {kDeviceName, kDeviceName}, 20, readString, kMarkerGoal},
    {"segmented 64 B", "one", {kHardwareVersion, kHardwareVersion}, 64, readString, kMarkerGoal},
};

// Frames of one upload: the initiate pair, then a pair per segment of 7 bytes.
int framesOf(const Reads& reads) { return reads.bytes <= 4 ? 2 : 2 + 2 * ((reads.bytes + 6) / 7); }

double busLimit(const Reads& reads) {
    simbus::Frame sdoFrame;
    sdoFrame.id = 0x601;
    sdoFrame.len = 8;
    return double(kBitrate) / (framesOf(reads) * double(simbus::frameBits(sdoFrame)));
}

using benchkinds::Kind;
using benchkinds::kKinds;

using Clock = std::chrono::steady_clock;

// Transfer times of one path, collected over the chunks of a run.
struct Times {
    std::vector<double> us;
    double seconds = 0;
    int failures = 0;
    long markers = 0;  // the library's, counted by its send callback

    long calls() const { return long(us.size()) + failures; }
    double perSecond() const { return seconds > 0 ? double(us.size()) / seconds : 0; }
    double medianUs() {
        if (us.empty()) return 0;
        const auto middle = us.begin() + std::ptrdiff_t(us.size() / 2);
        std::nth_element(us.begin(), middle, us.end());
        return *middle;
    }
};

// Runs one(i) for i = 0, 1, ... back to back for a chunk; one returns true on success.
template <class One>
void measureChunk(Times& times, One one) {
    const auto start = Clock::now();
    auto now = start;
    for (int i = 0; now - start < kChunk; ++i) {
        const bool ok = one(i);
        const auto end = Clock::now();
        if (ok)
            times.us.push_back(std::chrono::duration<double, std::micro>(end - now).count());
        else
            ++times.failures;
        now = end;
    }
    times.seconds += std::chrono::duration<double>(now - start).count();
}

// The library's reads and the bare client's of one row, taken in turns (a chunk each, kRun in
// all for each) so that both see the same load of the machine. Each is alone on the bus during
// its chunk: the master would take the other client's answers for another client's and drop them.
// The library's reads start after kWarmUp reads of the row after each open (the first of them
// carries the probe of an open); its markers are counted from there.
// false when the adapter did not open.
bool interleaved(const std::string& socketPath, revadida_DeviceType kind, const Reads& reads,
                 Times& library, Times& bare) {
    for (auto done = Clock::duration::zero(); done < kRun; done += kChunk) {
        {
            benchsdo::BareSdoClient client(socketPath, kJoint, kBitrate);
            if (!client.ready()) return false;
            measureChunk(bare, [&](int i) {
                const Object& object = reads.nth(i);
                return client.upload(object.index, object.subIndex) == reads.bytes;
            });
        }
        if (revadida_initDLL(kind, 0, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M) != 0)
            return false;
        for (int i = 0; i < kWarmUp; ++i) reads.read(reads.nth(i));
        const long callsBefore = library.calls();
        sentrequests::initiates = 0;
        revadida_setSendDataCallBack(sentrequests::count);
        measureChunk(library, [&](int i) { return reads.read(reads.nth(kWarmUp + i)) == 0; });
        revadida_setSendDataCallBack(nullptr);
        library.markers += sentrequests::initiates - (library.calls() - callsBefore);
        revadida_freeDLL(0);
    }
    return true;
}

void printHeader() {
    std::printf("%-6s %-14s %-12s %-15s %11s %8s %9s %9s %10s %8s %7s %5s %8s %8s %7s\n", "pacing",
                "transfer", "objects", "adapter", "transfers/s", "of limit", "bus limit",
                "median us", "bare per s", "bare us", "vs bare", "goal", "added us", "markers",
                "failed");
}

void printRow(const char* pacing, const Reads& reads, const char* adapter, Times& library,
              Times& bare, double goal) {
    const double limit = busLimit(reads);
    const double medianUs = library.medianUs();
    const double bareUs = bare.medianUs();
    const double ratio = bare.perSecond() > 0 ? library.perSecond() / bare.perSecond() : 0;
    const double markers =
        library.calls() > 0 ? double(library.markers) / double(library.calls()) : 0;
    std::printf(
        "%-6s %-14s %-12s %-15s %11.0f %7.1f%% %9.0f %9.1f %10.0f %8.1f %6.3fx %4.2fx %8.1f %8.3f "
        "%3d/%d%s\n",
        pacing, reads.transfer, reads.objectsRead, adapter, library.perSecond(),
        100.0 * library.perSecond() / limit, limit, medianUs, bare.perSecond(), bareUs, ratio, goal,
        medianUs - bareUs, markers, library.failures, bare.failures,
        ratio < goal ? "  (below goal)" : "");
}

struct Pattern {
    const char* name;
    Object second;  // the object of every other call
    int calls;
    std::chrono::milliseconds gap;
    int requestsByRule;  // per call: the read, and a marker where the rules send one

    const Object& nth(int i) const { return i % 2 == 0 ? kDeviceType : second; }
};

const Pattern kPatterns[] = {
    {"one object, back to back", kDeviceType, kCostCalls, std::chrono::milliseconds(0), 2},
    {"two objects in turn", kVendorId, kCostCalls, std::chrono::milliseconds(0), 1},
    {"one object, 10 ms apart", kDeviceType, kSpacedCalls, kSpacing, 2},
};

// The SDO frames on the bus while the library's calls run: those it sent to the joint (its
// requests, and any abort of its own) and those the joint sent back.
std::atomic<long> sdoFrames{0};

void countSent(uint8_t devIndex, const _revadida_CanMsg* frame) {
    sentrequests::count(devIndex, frame);
    if (frame->id == 0x600u + kJoint) ++sdoFrames;
}

void countReceived(uint8_t, const _revadida_CanMsg* frame) {
    if (frame->id == 0x580u + kJoint) ++sdoFrames;
}

// Runs pattern through kind after meeting the joint (warm-up reads of two objects in turn, as a
// connect's reads, the first of them carrying the probe of the open) and two calls of the
// pattern, so that every call counted follows one of its own; prints requests and frames per call
// and calls per second. false: no adapter.
bool markerCost(revadida_DeviceType kind, const char* kindName, const Pattern& pattern) {
    if (revadida_initDLL(kind, 0, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M) != 0) return false;
    for (int i = 0; i < kWarmUp; ++i) readExpedited(i % 2 == 0 ? kDeviceType : kVendorId);
    for (int i = 0; i < 2; ++i) readExpedited(pattern.nth(i));
    sentrequests::counted = 0;
    sdoFrames = 0;
    revadida_setReceiveDataCallBack(countReceived);
    revadida_setSendDataCallBack(countSent);
    int failed = 0;
    const auto start = Clock::now();
    for (int i = 0; i < pattern.calls; ++i) {
        if (pattern.gap.count() > 0) std::this_thread::sleep_for(pattern.gap);
        failed += readExpedited(pattern.nth(i)) != 0 ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    revadida_setSendDataCallBack(nullptr);
    revadida_setReceiveDataCallBack(nullptr);
    revadida_freeDLL(0);
    const long requests = sentrequests::counted;
    // Each request of an expedited read and its answer.
    const int framesByRule = 2 * pattern.requestsByRule;
    std::printf("%-26s %-16s %14.3f %8d %13.3f %8d %11.0f %8d%s\n", pattern.name, kindName,
                double(requests) / pattern.calls, pattern.requestsByRule,
                double(sdoFrames) / pattern.calls, framesByRule, pattern.calls / seconds, failed,
                requests != long(pattern.requestsByRule) * pattern.calls ||
                        sdoFrames != long(framesByRule) * pattern.calls
                    ? "  (not as the rules say)"
                    : "");
    return true;
}

}  // namespace

int main() {
    std::printf("SDO reads from one simulated joint, %u bit/s, %.1f s per figure and path\n",
                kBitrate, std::chrono::duration<double>(kRun).count());
    std::printf(
        "objects: reads back to back of two objects in turn (0x1000, 0x1018:1) or of one "
        "(0x1000, 0x1008, 0x1009)\n"
        "bus limit: every frame of the transfer (8 data bytes, no stuff bits) at the bus rate\n"
        "bare: the bare socket client's same reads in the same order, in turns with the "
        "library's (%.0f ms each)\n"
        "added us: the library's median transfer time less the bare client's; markers: the "
        "library's per call; failed: library/bare\n",
        std::chrono::duration<double, std::milli>(kChunk).count());
    std::printf(
        "vs bare: the library's transfers/s over the bare client's; goal: without a marker "
        "paced >= %.2fx, unpaced >= %.2fx; with a marker each call >= %.2fx\n\n",
        kNoMarkerGoal.paced, kNoMarkerGoal.unpaced, kMarkerGoal.paced);
    printHeader();
    for (const bool pacing : {true, false}) {
        std::vector<std::string> args{"--rate",
                                      std::to_string(kBitrate),
                                      "--joints",
                                      "0:" + std::to_string(kJoint),
                                      "--device-name",
                                      kDeviceNameText,
                                      "--hardware-version",
                                      kHardwareVersionText};
        if (pacing) args.emplace_back("--pacing");
        simkit::TestBench bench(args);
        const char* paced = pacing ? "1000k" : "off";
        for (const Kind& kind : kKinds) {
            for (const Reads& reads : kReads) {
                Times library;
                Times bare;
                if (interleaved(bench.socketPath(), kind.type, reads, library, bare))
                    printRow(paced, reads, kind.name, library, bare,
                             pacing ? reads.goal.paced : reads.goal.unpaced);
                else
                    std::printf("%-6s %-14s %-12s %-15s (no adapter)\n", paced, reads.transfer,
                                reads.objectsRead, kind.name);
            }
        }
    }
    std::printf(
        "\nwhat the markers cost, 1000k paced, expedited reads of 4 B (0x1000; 0x1018:1 in "
        "turn):\n"
        "requests per call (1.000: no marker; a marker each call: 2.000) and SDO frames on the "
        "bus per call (requests and answers), each beside what the rules send, and calls per "
        "second; after warm-up calls (the probe of an open counts in none)\n");
    std::printf("%-26s %-16s %14s %8s %13s %8s %11s %8s\n", "calls", "adapter", "requests/call",
                "rules", "frames/call", "rules", "calls/s", "failed");
    simkit::TestBench bench({"--rate", std::to_string(kBitrate), "--joints",
                             "0:" + std::to_string(kJoint), "--pacing"});
    for (const Pattern& pattern : kPatterns)
        for (const Kind& kind : kKinds)
            if (!markerCost(kind.type, kind.name, pattern))
                std::printf("%-26s %-16s (no adapter)\n", pattern.name, kind.name);
    return 0;
}
