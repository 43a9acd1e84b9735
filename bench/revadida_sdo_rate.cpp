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
// frames on the bus per call (its requests, any abort of its own and the joint's answers) and the
// calls per second beside the bare client's same calls, for reads of one object back to back, of
// two objects in turn back to back, of one object 10 ms apart (the joint's last answer is still the
// previous read's, so each of these carries a marker too); for calls of different objects in turn
// (three reads and a write); for a write of a new value and a read back of one object in turn (a
// confirmation and an upload answer are not alike: no marker); and for a read, a write the joint
// refuses, a read and a write it takes of one object in turn (the read right after the refusal has
// a marker go first: a copy of the refused write's request would have the joint abort it again,
// and that abort fits the read too; 1.25 requests a call). The load average is printed at the
// start, before the markers' table and at the end.
//
// Warm-up: the joint may owe answers the library never heard asked for from before the adapter
// opened, so the first call after each open sends a probe first (an upload the joint aborts).
// Every figure here is taken after warm-up calls made after the open, so that the probe counts in
// none of them.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "baresdoclient.h"
#include "loadaverage.h"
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
// The markers' cost: calls per pattern, and the gap of the spaced one; the turns the library and
// the bare client take, each a share of the calls.
constexpr int kCostCalls = 2000;
constexpr int kSpacedCalls = 60;
constexpr auto kSpacing = std::chrono::milliseconds(10);
constexpr int kCostRounds = 4;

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

// One call of the cost table: a read of object (type wide, as the library asks for it), or a
// write of value to it, or of a value new at each call (changing); refused: the joint refuses the
// write, and its abort ends the call (the library's status 8).
struct Call {
    bool write;
    Object object;
    revadida_DataType type;
    uint32_t value;
    bool changing;
    bool refused;
};

constexpr Call readOf(const Object& object, revadida_DataType type) {
    return {false, object, type, 0, false, false};
}
constexpr Call writeNewOf(const Object& object, revadida_DataType type) {
    return {true, object, type, 0, true, false};
}
constexpr Call writeOf(const Object& object, revadida_DataType type, uint32_t value, bool refused) {
    return {true, object, type, value, false, refused};
}

constexpr Object kStatusWord{0x6041, 0};
constexpr Object kModeOfOperation{0x6060, 0};  // takes 1, refuses 99
constexpr Object kModeDisplay{0x6061, 0};
constexpr Object kPositionActual{0x6064, 0};
constexpr Object kProfileAcceleration{0x6083, 0};  // takes any value
constexpr int kRefusedStatus = 8;

int bytesOf(revadida_DataType type) {
    switch (type) {
        case REVADIDA_INT8:
        case REVADIDA_UINT8:
            return 1;
        case REVADIDA_INT16:
        case REVADIDA_UINT16:
            return 2;
        default:
            return 4;
    }
}

// The calls of a pattern, in turn, and the requests the rules send for a turn: a request for each
// call, and a marker before each call whose answer an earlier frame could stand in the way of.
struct Pattern {
    const char* name;
    std::array<Call, 4> steps;
    size_t turn;  // calls in a turn
    int requestsATurn;
    int calls;  // in all, over the rounds
    std::chrono::milliseconds gap;
    double goal;  // the library's calls a second over the bare client's

    const Call& nth(int i) const { return steps[size_t(i) % turn]; }
    double requestsByRule() const { return double(requestsATurn) / double(turn); }
};

const Pattern kPatterns[] = {
    {"one object, back to back",
     {readOf(kDeviceType, REVADIDA_UINT32)},
     1,
     2,
     kCostCalls,
     std::chrono::milliseconds(0),
     kMarkerGoal.paced},
    {"two objects in turn",
     {readOf(kDeviceType, REVADIDA_UINT32), readOf(kVendorId, REVADIDA_UINT32)},
     2,
     2,
     kCostCalls,
     std::chrono::milliseconds(0),
     kNoMarkerGoal.paced},
    {"one object, 10 ms apart",
     {readOf(kDeviceType, REVADIDA_UINT32)},
     1,
     2,
     kSpacedCalls,
     kSpacing,
     kMarkerGoal.paced},
    {"different objects in turn",
     {readOf(kStatusWord, REVADIDA_UINT16), readOf(kModeDisplay, REVADIDA_INT8),
      writeNewOf(kProfileAcceleration, REVADIDA_UINT32), readOf(kPositionActual, REVADIDA_INT32)},
     4,
     4,
     kCostCalls,
     std::chrono::milliseconds(0),
     kNoMarkerGoal.paced},
    {"write, read back",
     {writeNewOf(kProfileAcceleration, REVADIDA_UINT32),
      readOf(kProfileAcceleration, REVADIDA_UINT32)},
     2,
     2,
     kCostCalls,
     std::chrono::milliseconds(0),
     kNoMarkerGoal.paced},
    {"read, refused write, read, write",
     {readOf(kModeOfOperation, REVADIDA_INT8), writeOf(kModeOfOperation, REVADIDA_INT8, 99, true),
      readOf(kModeOfOperation, REVADIDA_INT8), writeOf(kModeOfOperation, REVADIDA_INT8, 1, false)},
     4,
     5,
     kCostCalls,
     std::chrono::milliseconds(0),
     kMarkerGoal.paced},
};
static_assert(kWarmUp % 4 == 0, "the warm-up ends with whole turns of every pattern");
static_assert(kCostCalls % (4 * kCostRounds) == 0 && kSpacedCalls % kCostRounds == 0,
              "every round runs whole turns of its pattern");

// Call c through the library, writing value; whether it ended as it should (0, or 8 for a write
// the joint refuses).
bool libraryCall(const Call& c, uint32_t value) {
    int status = 0;
    if (c.write) {
        const auto narrow = uint8_t(value);
        const auto half = uint16_t(value);
        const int bytes = bytesOf(c.type);
        const void* data = bytes == 1   ? static_cast<const void*>(&narrow)
                           : bytes == 2 ? static_cast<const void*>(&half)
                                        : static_cast<const void*>(&value);
        status = revadida_writeDirectory(0, kJoint, c.object.index, c.object.subIndex, c.type, data,
                                         100);
    } else {
        uint32_t read = 0;
        status = revadida_readDirectory(0, kJoint, c.object.index, c.object.subIndex, c.type, &read,
                                        100);
    }
    return status == (c.refused ? kRefusedStatus : 0);
}

// Call c through the bare client; whether the joint answered as it should (its value, or a
// confirmation, or an abort of a write it refuses).
bool bareCall(benchsdo::BareSdoClient& client, const Call& c, uint32_t value) {
    using Download = benchsdo::BareSdoClient::Download;
    if (!c.write) return client.upload(c.object.index, c.object.subIndex) == bytesOf(c.type);
    return client.download(c.object.index, c.object.subIndex, value, bytesOf(c.type)) ==
           (c.refused ? Download::Aborted : Download::Confirmed);
}

// Runs calls from to from + n - 1 of pattern, each after the pattern's gap, through one(call,
// value); counts those that did not end as they should into failed, and adds the time taken.
template <class One>
void runCalls(const Pattern& pattern, int from, int n, One one, int& failed, double& seconds) {
    const auto start = Clock::now();
    for (int i = from; i < from + n; ++i) {
        if (pattern.gap.count() > 0) std::this_thread::sleep_for(pattern.gap);
        const Call& c = pattern.nth(i);
        failed += one(c, c.changing ? 0x10000u + uint32_t(i) : c.value) ? 0 : 1;
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
}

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

// What a pattern cost through one adapter kind, and the bare client's same calls.
struct Cost {
    long requests = 0;
    long frames = 0;
    int failed = 0;
    double seconds = 0;
    int bareFailed = 0;
    double bareSeconds = 0;
};

// Runs pattern through kind and through the bare client in turns, kCostRounds of each, each alone
// on the bus: the bare client's calls while the adapter is closed, then the library's after the
// open and kWarmUp calls of the pattern (the first of them carrying the probe of the open), so
// that every call counted follows one of its own pattern. false: no adapter.
bool markerCost(const std::string& socketPath, revadida_DeviceType kind, const Pattern& pattern,
                Cost& cost) {
    const int perRound = pattern.calls / kCostRounds;
    for (int round = 0; round < kCostRounds; ++round) {
        {
            benchsdo::BareSdoClient client(socketPath, kJoint, kBitrate);
            if (!client.ready()) return false;
            runCalls(
                pattern, 0, perRound,
                [&](const Call& c, uint32_t value) { return bareCall(client, c, value); },
                cost.bareFailed, cost.bareSeconds);
        }
        if (revadida_initDLL(kind, 0, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M) != 0)
            return false;
        int warmUpFailed = 0;
        double warmUpSeconds = 0;
        runCalls(pattern, 0, kWarmUp, libraryCall, warmUpFailed, warmUpSeconds);
        sentrequests::counted = 0;
        sdoFrames = 0;
        revadida_setReceiveDataCallBack(countReceived);
        revadida_setSendDataCallBack(countSent);
        runCalls(pattern, kWarmUp, perRound, libraryCall, cost.failed, cost.seconds);
        revadida_setSendDataCallBack(nullptr);
        revadida_setReceiveDataCallBack(nullptr);
        revadida_freeDLL(0);
        cost.requests += sentrequests::counted;
        cost.frames += sdoFrames;
    }
    return true;
}

void printCostRow(const Pattern& pattern, const char* kindName, const Cost& cost) {
    const double calls = pattern.calls;
    const double perSecond = calls / cost.seconds;
    const double barePerSecond = calls / cost.bareSeconds;
    const double ratio = perSecond / barePerSecond;
    // Each request of an expedited transfer and its answer.
    const double requestsByRule = pattern.requestsByRule();
    const bool asTheRules =
        cost.requests * long(pattern.turn) == long(pattern.requestsATurn) * pattern.calls &&
        cost.frames == 2 * cost.requests;
    std::printf("%-33s %-16s %13.3f %6.3f %11.3f %6.3f %8.0f %8.0f %6.3fx %4.2fx %4d/%d%s%s\n",
                pattern.name, kindName, double(cost.requests) / calls, requestsByRule,
                double(cost.frames) / calls, 2 * requestsByRule, perSecond, barePerSecond, ratio,
                pattern.goal, cost.failed, cost.bareFailed,
                asTheRules ? "" : "  (not as the rules say)",
                ratio < pattern.goal ? "  (below goal)" : "");
}

}  // namespace

int main() {
    std::printf("SDO reads from one simulated joint, %u bit/s, %.1f s per figure and path\n",
                kBitrate, std::chrono::duration<double>(kRun).count());
    std::printf("load average at the start: %s\n", benchload::loadAverage().c_str());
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
        "\nwhat the markers cost, 1000k paced, expedited transfers (load average %s):\n"
        "one object: reads of 0x1000; two in turn: 0x1000, 0x1018:1; different objects: reads "
        "of 0x6041, 0x6061, a write of 0x6083 (a new value each), a read of 0x6064; write, read "
        "back: 0x6083, a new value each; read, refused write, read, write: 0x6060, writes of 99 "
        "(the joint aborts it) and 1\n"
        "requests per call (1.000: no marker; a marker each call: 2.000) and SDO frames on the "
        "bus per call (requests and answers, and any abort of the library's), each beside what "
        "the rules send, after warm-up calls of the pattern (the probe of an open counts in "
        "none); calls per second of the library and of the bare client, %d turns of each, and "
        "their ratio beside the goal; failed: calls not ended as they should (library/bare)\n",
        benchload::loadAverage().c_str(), kCostRounds);
    std::printf("%-33s %-16s %13s %6s %11s %6s %8s %8s %7s %5s %6s\n", "calls", "adapter",
                "requests/call", "rules", "frames/call", "rules", "calls/s", "bare/s", "vs bare",
                "goal", "failed");
    simkit::TestBench bench({"--rate", std::to_string(kBitrate), "--joints",
                             "0:" + std::to_string(kJoint), "--pacing"});
    for (const Pattern& pattern : kPatterns) {
        for (const Kind& kind : kKinds) {
            Cost cost;
            if (markerCost(bench.socketPath(), kind.type, pattern, cost))
                printCostRow(pattern, kind.name, cost);
            else
                std::printf("%-33s %-16s (no adapter)\n", pattern.name, kind.name);
        }
    }
    std::printf("load average at the end: %s\n", benchload::loadAverage().c_str());
    return 0;
}
