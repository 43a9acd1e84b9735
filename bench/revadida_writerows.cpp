// Each case: the joint answers lateMs late from call lateFrom on (counted from 1; 1: from before
// the adapter opens). The other master reads from the open on; or, with lateFrom 0, the joint is
// late and the other master reads since before the open, so that the library hears answers to
// reads it never heard. The calls begin once the library has heard the other master read each of
// its objects once (they go amid its reads, as those of a library opened beside a master already
// polling do), each with callMs, and go on until a minute has passed since the joint turned late
// (since the open, where it was late before). Printed per case and adapter kind: the calls; the
// writes of 99 that returned 0 (goal 0: the joint refuses 99, so its own answer never returns 0);
// the writes of 1 that failed (those judged: in the silent case from 2 s after the joint answers
// again, elsewhere every one) beside the case's goal; the late calls that succeeded sooner than
// lateMs after their start (goal 0: no answer of the joint to them had left yet); the requests a
// call; the joint's aborts of the library's markers a minute; and the frames the other
// participant put on the bus.
#include "revadida_writerows.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "revadida.h"
#include "revadida_buspeers.h"
#include "revadida_faultbench.h"
#include "revadida_markeraborts.h"
#include "revadidakinds.h"
#include "sentrequests.h"

namespace sdofaults {
namespace {

using std::chrono::milliseconds;

constexpr int kNoGoal = -1;
// The silent case: the joint falls silent this long after it turned late, for kSpell; the writes
// of 1 are judged from kSettling after it answers again.
constexpr milliseconds kBeforeSpell{2000};
constexpr milliseconds kSpell{5000};
constexpr milliseconds kSettling{2000};
// Far longer than a round of the other master's reads takes to be heard.
constexpr milliseconds kHeardWithin{5000};
// The late copies: one of every this many of the joint's answers.
constexpr long kCopyEvery = 50;

// Another master's reads in turn, besides the four of kMarkerObjectReads: those four, a probe of
// the reserved range (sub-index 0 of 0xC000, as another copy of the library may ask for) and the
// object the calls write; or the device type alone, about every millisecond.
const PeerFrames kEveryMarkerObjectRead{
    kRequestIds,
    {upload(0x1000, 0), upload(0x1018, 1), upload(0x1001, 0), upload(0x1018, 0),
     upload(markeraborts::kProbeIndexFirst, 0), upload(kModeOfOperation, 0)},
    milliseconds(10)};
const PeerFrames kFastDeviceTypeReads{kRequestIds, {upload(0x1000, 0)}, milliseconds(1)};

struct WriteCase {
    const char* name;
    const PeerFrames* otherMaster;  // nullptr: none
    bool lateCopies;                // a peer sends every kCopyEvery-th answer again, late
    uint32_t lateMs;                // 0: the joint answers at once
    int lateFrom;
    uint32_t callMs;
    bool silentSpell;
    int mostTakenFailed;  // the goal of the writes of 1 judged; kNoGoal: none
    bool residual;        // frames the library cannot tell: figures only
    const char* fault;    // the joint's fault from the open on (nullptr: none)
};

const WriteCase kWriteCases[] = {
    {"late from call 20", &kMarkerObjectReads, false, 250, 20, 600, false, kNoGoal, false, nullptr},
    {"opened amid the reads", &kMarkerObjectReads, false, 250, 0, 600, false, kNoGoal, false,
     nullptr},
    {"silent 5 s, answers again", &kMarkerObjectReads, false, 20, 1, 100, true, 1, false, nullptr},
    {"every marker object read", &kEveryMarkerObjectRead, false, 250, 1, 600, false, 0, false,
     nullptr},
    {"past the ledger's limit", &kFastDeviceTypeReads, false, 1500, 1, 600, false, kNoGoal, false,
     nullptr},
    {"late copy of every 50th", nullptr, true, 0, 1, 100, false, kNoGoal, true, nullptr},
    {"aborts name sub-index 0", nullptr, false, 0, 1, 100, false, kNoGoal, true, "abort-sub0 on"},
};

struct LateFigures {
    AskedFigures writes;  // every call
    AskedFigures judged;  // the calls the goal of the writes of 1 judges
    int lateCalls = 0;
    int earlySuccesses = 0;  // of the late calls: status 0 sooner than lateMs after the start
    long peerFrames = 0;
};

// The silent spell of a case: silent from kBeforeSpell after the joint turned late, for kSpell.
struct Spell {
    Clock::time_point silentFrom;
    Clock::time_point answersAgain;

    // Starts or ends the spell when it is due; false when the joint refused.
    bool step(JointBench& b, Clock::time_point lateSince) {
        const auto now = Clock::now();
        if (silentFrom == Clock::time_point{} && now - lateSince >= kBeforeSpell) {
            silentFrom = now;
            return b.control("silent on");
        }
        if (silentFrom != Clock::time_point{} && answersAgain == Clock::time_point{} &&
            now - silentFrom >= kSpell) {
            answersAgain = now;
            return b.control("silent off");
        }
        return true;
    }
    bool judged(Clock::time_point start) const {
        return answersAgain != Clock::time_point{} && start >= answersAgain + kSettling;
    }
};

LateFigures runWrites(const WriteCase& c, revadida_DeviceType type) {
    LateFigures f;
    JointBench b;
    const auto turnLate = [&] {
        return c.lateMs == 0 || b.control("sdo-delay " + std::to_string(c.lateMs));
    };
    markeraborts::watch(b.joint, kModeOfOperation, 0);
    if (c.fault && !b.control(c.fault)) return f;
    std::optional<simkit::PeriodicSender> other;
    bool lateYet = c.lateFrom <= 1;
    if (lateYet && !turnLate()) return f;
    if (c.lateFrom == 0 && c.otherMaster) {
        startSending(other, b, *c.otherMaster);
        // Answers to reads made before the open are on their way when it opens.
        std::this_thread::sleep_for(2 * milliseconds(c.lateMs));
    }
    if (!open(type)) return f;
    if (c.otherMaster) {
        if (!other) startSending(other, b, *c.otherMaster);
        // The calls go amid the other master's reads: from when the library has heard it read
        // each of its objects once.
        markeraborts::waitHeardFromOthers(long(c.otherMaster->data.size()), kHeardWithin);
    }
    std::optional<LateCopies> copies;
    if (c.lateCopies) copies.emplace(b.bench.bus(0), b.joint, kCopyEvery);
    const long requestsBefore = sentrequests::counted;
    const auto opened = Clock::now();
    Clock::time_point lateSince = opened;
    Spell spell;
    bool refused = false;
    for (int i = 0; !refused && (!lateYet || Clock::now() - lateSince < kMinuteRun); ++i) {
        if (!lateYet && i == c.lateFrom - 1) {
            refused = !turnLate();
            lateYet = true;
            lateSince = Clock::now();
        }
        if (c.silentSpell && !spell.step(b, lateSince)) refused = true;
        const auto start = Clock::now();
        const int status = writeMode(b.joint, i, c.callMs);
        f.writes.account(i, status);
        if (!c.silentSpell || spell.judged(start)) f.judged.account(i, status);
        if (!lateYet) continue;
        ++f.lateCalls;
        if (status == 0 && Clock::now() - start < milliseconds(c.lateMs)) ++f.earlySuccesses;
    }
    f.writes.seconds = std::chrono::duration<double>(Clock::now() - opened).count();
    f.writes.requests = sentrequests::counted - requestsBefore;
    f.writes.abortedMarkers = markeraborts::counts().aborted;
    f.peerFrames = other ? other->sent() : copies ? copies->sent() : 0;
    other.reset();
    copies.reset();
    revadida_freeDLL(0);
    f.writes.ran = !refused;
    return f;
}

// A goal as printed: "-" for none.
std::string goalText(int most) { return most == kNoGoal ? "-" : std::to_string(most); }

void printRow(const WriteCase& c, const char* adapter, const LateFigures& f) {
    const AskedFigures& w = f.writes;
    const bool missed =
        !c.residual && (w.refusedAsSuccess > 0 || f.earlySuccesses > 0 ||
                        (c.mostTakenFailed != kNoGoal && f.judged.takenFailed > c.mostTakenFailed));
    std::printf(
        "%-26s %-16s %5u %5u %6d %7d %8d of %3d %4s %8d of %3d %4s %6d %4s %9.3f %12.1f %8ld%s\n",
        c.name, adapter, c.lateMs, c.callMs, w.calls(), f.lateCalls, w.refusedAsSuccess,
        w.refusedWrites, c.residual ? "-" : "0", f.judged.takenFailed, f.judged.takenWrites,
        c.residual ? "-" : goalText(c.mostTakenFailed).c_str(), f.earlySuccesses,
        c.residual || c.lateMs == 0 ? "-" : "0", double(w.requests) / w.calls(),
        w.abortedMarkersPerMinute(), f.peerFrames,
        c.residual ? "  (residual: no goal)"
        : missed   ? "  (goal missed)"
                   : "");
}

}  // namespace

void printWriteRows() {
    std::printf(
        "\nwrites of 0x6060, 1 and 99 (refused) in turn amid frames that could stand in the way of "
        "their answers, until %lld s after the joint turned late (late from the call named, or "
        "from before the adapter opened, the other master reading from the open on, or, opened "
        "amid the reads, since before it too); another master reads, in turn every 10 "
        "ms, the four marker objects 0x1000:0, 0x1018:1, 0x1001:0, 0x1018:0 (every marker object "
        "read: and the probe 0xC000:0, 0x6060); past the ledger's limit: 0x1000:0 about every "
        "1 ms (1.5 s of its reads pending, more than the 1024 requests the library keeps); "
        "silent: from 2 s in, the joint sends nothing for 5 s; late copy: no other master, a peer "
        "sends every %ldth answer of the joint again after the joint's next one; aborts naming "
        "sub-index 0: no other master, the joint's aborts name sub-index 0 whatever was asked for "
        "(the library's probes ask for sub-index 0 of the reserved range, so the joint's aborts of "
        "them name what was asked)\n"
        "99->0: writes of 99 that returned 0; 1 failed: writes of 1 that failed (silent: from %lld "
        "s after the joint answers again); early: late calls with status 0 sooner than the joint "
        "answers; goal beside each; aborted/min: the joint's aborts of the library's markers a "
        "minute; peer frames: the other master's reads or the late copies sent\n",
        static_cast<long long>(kMinuteRun.count()), kCopyEvery,
        static_cast<long long>(kSettling.count() / 1000));
    std::printf("%-26s %-16s %5s %5s %6s %7s %15s %4s %15s %4s %6s %4s %9s %12s %8s\n", "run",
                "adapter", "late", "call", "calls", "late", "99->0", "goal", "1 failed", "goal",
                "early", "goal", "req/call", "aborted/min", "peer");
    for (const WriteCase& c : kWriteCases) {
        for (const benchkinds::Kind& kind : benchkinds::kKinds) {
            const LateFigures f = runWrites(c, kind.type);
            if (!f.writes.ran) {
                std::printf("%-26s %-16s (no adapter, or the joint refused a fault)\n", c.name,
                            kind.name);
                continue;
            }
            printRow(c, kind.name, f);
        }
    }
}

}  // namespace sdofaults
