// SDO transfers of the joint library against a simulated joint that loses frames or sends
// answers nothing asked for, through each adapter kind, on a bus paced at 1000 kbit/s. Figures
// only; nothing here fails.
//
// 1 % loss: the joint loses 1 % of the frames it receives and of those it sends, and the calls
// write a new value to 0x6083 and read it back, again and again, each with a 30 ms time-out. A
// read with status 0 must return a value the joint may hold (one written since the last write
// confirmed with status 0). Printed: the share of calls that failed, the transfers with status
// 0 per second beside the bus's limit, the wrong values, the longest run of failed calls, the
// longest time from the start of a failed call to the end of the next successful one, and the
// requests the library sent per call (its markers among them), beside the goals.
//
// Answers nothing asked for: the joint sends a copy of each answer right behind it, or repeats
// its previous answer before each one, or another master on the bus writes the same object every
// few milliseconds; or the joint's answers come 200 to 250 ms late, far beyond the 30 ms calls,
// among calls of 600 ms. The calls write the mode of operation 0x6060, a mode the joint takes (1)
// and a value it refuses (99) in turn. Printed: how many writes of 99 returned 0, how many of 1
// failed, the requests per call and the joint's aborts of the library's markers a minute. The
// adapter opens before another master starts, so that the library hears every request of it.
//
// Then the rows of a minute per adapter kind: writes amid another master's reads of the marker
// objects with the joint late (revadida_writerows.h), polls of the status word that another
// master reads too or that a peer answers unasked (revadida_pollrows.h), and the probes of writes
// of one object back to back amid another master's reads of the marker objects, the joint
// answering at once (revadida_proberows.h). The load average is printed before each table and at
// the end.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>

#include "loadaverage.h"
#include "revadida.h"
#include "revadida_buspeers.h"
#include "revadida_faultbench.h"
#include "revadida_markeraborts.h"
#include "revadida_pollrows.h"
#include "revadida_proberows.h"
#include "revadida_writerows.h"
#include "revadidakinds.h"
#include "sentrequests.h"

namespace sdofaults {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t kTimeoutMs = 30;
constexpr uint32_t kLongMs = 600;
constexpr int kLossPairs = 2000;
constexpr int kAskedCalls = 100;
constexpr int kLongEvery = 8;  // in the late case, every 8th call (a write of 1) is a long one
// A request and its answer of 8 data bytes each: 222 bits, so a 1000 kbit/s bus carries at most
// this many transfers a second.
constexpr double kBusTransfersPerSecond = 1e6 / 222;
// What the 1 % loss is to stay within.
constexpr double kGoalFailedPercent = 2.2;
constexpr double kGoalPerSecond = 760;

using benchkinds::Kind;
using benchkinds::kKinds;

struct LossFigures {
    int calls = 0;
    long requests = 0;
    int failed = 0;
    int wrongValues = 0;
    int longestFailedRun = 0;
    double longestGapMs = 0;  // from a failed call's start to the next success's end
    double seconds = 0;
};

LossFigures lossSoak(revadida_DeviceType type) {
    LossFigures f;
    JointBench b(kLossJoint);
    if (!b.control("drop 1") || !open(type)) return f;
    std::set<uint32_t> mayHold;  // values the joint may hold
    uint32_t initial = 0;
    constexpr int kTries = 10;  // the read itself may lose a frame
    int tries = 0;
    while (revadida_readDirectory(0, b.joint, 0x6083, 0, REVADIDA_UINT32, &initial, 500) != 0)
        if (++tries == kTries) return f;
    mayHold.insert(initial);
    int failedRun = 0;
    Clock::time_point firstFailure;
    const long requestsBefore = sentrequests::counted;
    const auto start = Clock::now();
    const auto account = [&](int status, Clock::time_point callStart) {
        ++f.calls;
        if (status != 0) {
            ++f.failed;
            if (failedRun++ == 0) firstFailure = callStart;
            f.longestFailedRun = std::max(f.longestFailedRun, failedRun);
            return false;
        }
        if (failedRun > 0) {
            f.longestGapMs = std::max(
                f.longestGapMs,
                std::chrono::duration<double, std::milli>(Clock::now() - firstFailure).count());
        }
        failedRun = 0;
        return true;
    };
    for (int i = 0; i < kLossPairs; ++i) {
        const uint32_t written = 0x10000u + uint32_t(i);
        auto callStart = Clock::now();
        if (account(revadida_writeDirectory(0, b.joint, 0x6083, 0, REVADIDA_UINT32, &written,
                                            kTimeoutMs),
                    callStart))
            mayHold.clear();
        mayHold.insert(written);
        uint32_t read = 0;
        callStart = Clock::now();
        if (!account(
                revadida_readDirectory(0, b.joint, 0x6083, 0, REVADIDA_UINT32, &read, kTimeoutMs),
                callStart))
            continue;
        if (mayHold.count(read) == 0)
            ++f.wrongValues;
        else
            mayHold = {read};
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.requests = sentrequests::counted - requestsBefore;
    revadida_freeDLL(0);
    return f;
}

// calls writes of 1 and 99 in turn to joint through the open adapter; every kLongEvery-th write
// of 1 waits longMs when longMs is not 0.
AskedFigures askedWrites(uint8_t joint, int calls, uint32_t longMs) {
    AskedFigures f;
    const long requestsBefore = sentrequests::counted;
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        const bool longCall = longMs > 0 && i % kLongEvery == kLongEvery - 2;
        f.account(i, writeMode(joint, i, longCall ? longMs : kTimeoutMs));
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.requests = sentrequests::counted - requestsBefore;
    f.abortedMarkers = markeraborts::counts().aborted;
    f.ran = true;
    return f;
}

// Another master writing the object of the calls, 0x6060 = 1, every few milliseconds.
const PeerFrames kModeWrites{kRequestIds, {{0x2F, 0x60, 0x60, 0, 1, 0, 0, 0}}, milliseconds(3)};

struct AskedCase {
    const char* name;
    const char* fault;              // of the joint, or nullptr
    const PeerFrames* otherMaster;  // or nullptr
    uint32_t longMs;
};

const AskedCase kAskedCases[] = {
    {"copy right behind each answer", "duplicate on", nullptr, 0},
    {"previous answer repeated first", "stale on", nullptr, 0},
    {"another master writes 0x6060 = 1", nullptr, &kModeWrites, 0},
    {"answers 200-250 ms late", "sdo-delay 200 250", nullptr, kLongMs},
};

AskedFigures asked(const AskedCase& c, revadida_DeviceType type) {
    JointBench b;
    markeraborts::watch(b.joint, kModeOfOperation, 0);
    if ((c.fault && !b.control(c.fault)) || !open(type)) return {};
    AskedFigures f;
    {
        std::optional<simkit::PeriodicSender> otherMaster;
        if (c.otherMaster) startSending(otherMaster, b, *c.otherMaster);
        f = askedWrites(b.joint, kAskedCalls, c.longMs);
    }
    revadida_freeDLL(0);
    return f;
}

void printLossRows() {
    std::printf(
        "1 %% of the joint's frames lost; %d write-then-read pairs of 0x6083, %u ms time-out; "
        "bus limit %.0f transfers/s; goal at most %.1f %% failed, at least %.0f/s, no wrong "
        "value\n",
        kLossPairs, kTimeoutMs, kBusTransfersPerSecond, kGoalFailedPercent, kGoalPerSecond);
    std::printf("%-16s %7s %8s %6s %13s %6s %12s %4s %19s %18s %13s\n", "adapter", "calls",
                "failed", "goal", "transfers/s", "goal", "wrong values", "goal",
                "longest failed run", "failure to success", "requests/call");
    for (const Kind& kind : kKinds) {
        const LossFigures f = lossSoak(kind.type);
        if (f.calls == 0) {
            std::printf("%-16s (no adapter)\n", kind.name);
            continue;
        }
        const double failedPercent = 100.0 * f.failed / f.calls;
        const double perSecond = (f.calls - f.failed) / f.seconds;
        const bool missed =
            failedPercent > kGoalFailedPercent || perSecond < kGoalPerSecond || f.wrongValues > 0;
        std::printf(
            "%-16s %7d %7.2f%% %5.1f%% %13.0f %6.0f %12d %4d %13d calls %15.1f ms %13.3f%s\n",
            kind.name, f.calls, failedPercent, kGoalFailedPercent, perSecond, kGoalPerSecond,
            f.wrongValues, 0, f.longestFailedRun, f.longestGapMs, double(f.requests) / f.calls,
            missed ? "  (goal missed)" : "");
    }
}

void printAskedRows() {
    std::printf(
        "\nanswers nothing asked for; %d writes of 0x6060, 1 and 99 (refused) in turn, "
        "%u ms time-out (late case: every %dth call %u ms); goal: no write of 99 returning 0; "
        "aborted: the joint's aborts of the library's markers in the run, and a minute (the runs "
        "last seconds)\n",
        kAskedCalls, kTimeoutMs, kLongEvery, kLongMs);
    std::printf("%-34s %-16s %24s %4s %22s %13s %8s %10s\n", "joint", "adapter",
                "writes of 99 returning 0", "goal", "writes of 1 failing", "requests/call",
                "aborted", "a minute");
    for (const AskedCase& c : kAskedCases) {
        for (const Kind& kind : kKinds) {
            const AskedFigures f = asked(c, kind.type);
            if (!f.ran) {
                std::printf("%-34s %-16s (no adapter)\n", c.name, kind.name);
                continue;
            }
            std::printf("%-34s %-16s %18d of %3d %4d %16d of %3d %13.3f %8ld %10.1f%s\n", c.name,
                        kind.name, f.refusedAsSuccess, f.refusedWrites, 0, f.takenFailed,
                        f.takenWrites, double(f.requests) / f.calls(), f.abortedMarkers,
                        f.abortedMarkersPerMinute(),
                        f.refusedAsSuccess > 0 ? "  (goal missed)" : "");
        }
    }
}

// The library's send callback: the requests it hands over, counted, and paired with the joint's
// answers for the aborted markers.
void sentThroughBoth(uint8_t devIndex, const _revadida_CanMsg* frame) {
    sentrequests::count(devIndex, frame);
    markeraborts::sent(devIndex, frame);
}

}  // namespace
}  // namespace sdofaults

int main() {
    std::printf(
        "SDO transfers against a simulated joint that loses frames or answers unasked, "
        "%u bit/s paced\n\n",
        sdofaults::kBitrate);
    revadida_setSendDataCallBack(sdofaults::sentThroughBoth);
    revadida_setReceiveDataCallBack(markeraborts::received);
    const auto printLoad = [] {
        std::printf("load average: %s\n", benchload::loadAverage().c_str());
    };
    for (void (*table)() :
         {sdofaults::printLossRows, sdofaults::printAskedRows, sdofaults::printWriteRows,
          sdofaults::printPollRows, sdofaults::printProbeRows}) {
        printLoad();
        table();
    }
    printLoad();
    revadida_setReceiveDataCallBack(nullptr);
    revadida_setSendDataCallBack(nullptr);
    return 0;
}
