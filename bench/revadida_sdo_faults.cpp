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
// requests the library sent per call (its markers among them).
//
// Answers nothing asked for: the joint sends a copy of each answer right behind it, or repeats
// its previous answer before each one, or another master on the bus writes the same object every
// few milliseconds; or the joint's answers come 200 to 250 ms late, far beyond the 30 ms calls,
// among calls of 600 ms. The calls write the mode of operation 0x6060, a mode the joint takes (1)
// and a value it refuses (99) in turn. Printed: how many writes of 99 returned 0, how many of 1
// failed, and the requests per call. The adapter opens before another master starts, so that the
// library hears every request of it.
//
// Last, a joint that turns 250 ms late at the 20th call while another master reads the four
// objects the library asks for as markers in turn every 10 ms: writes of 1 and 99 in turn, each
// with a 600 ms time-out, until 60 s have passed since the joint turned late. And the same with
// the joint late, and the other master reading, since before the adapter opened: the library
// hears answers to reads it never heard. Printed besides: the calls, and the successes of the
// late calls that ended sooner than 250 ms after their start (none can be the joint's answer to
// them).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "buspeer.h"
#include "revadida.h"
#include "revadidakinds.h"
#include "sentrequests.h"
#include "testbench.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kBitrate = 1000000;
constexpr uint8_t kLossJoint = 1;
constexpr uint32_t kTimeoutMs = 30;
constexpr uint32_t kLongMs = 600;
constexpr int kLossPairs = 2000;
constexpr int kAskedCalls = 100;
constexpr int kLongEvery = 8;  // in the late case, every 8th call (a write of 1) is a long one
constexpr milliseconds kOtherMasterPeriod{3};
constexpr milliseconds kMarkerReadPeriod{10};
// The late joint among the marker objects' reads: it turns late at call kLateFrom (counted from
// 1), and the calls go on for kLateRun after that.
constexpr int kLateFrom = 20;
constexpr uint32_t kLateMs = 250;
constexpr auto kLateRun = std::chrono::seconds(60);
// A request and its answer of 8 data bytes each: 222 bits, so a 1000 kbit/s bus carries at most
// this many transfers a second.
constexpr double kBusTransfersPerSecond = 1e6 / 222;
// What the 1 % loss is to stay within.
constexpr double kGoalFailedPercent = 2.2;
constexpr double kGoalPerSecond = 760;

using benchkinds::Kind;
using benchkinds::kKinds;

// A paced bench with one joint of node id joint. The loss runs share node id 1, so that every
// adapter kind meets the same frames lost (the joint draws them from a sequence seeded by its node
// id). Every other case and adapter kind talks to a joint of a node id of its own: the library
// keeps what a joint still owes pending across a close and a new open of the adapter (the joint
// outlives the handle), and the joint of an earlier case, gone with its bench, never answers it.
struct JointBench {
    explicit JointBench(uint8_t node = freshJoint())
        : joint(node),
          bench({"--rate", std::to_string(kBitrate), "--pacing", "--joints",
                 "0:" + std::to_string(joint)}) {}

    static uint8_t freshJoint() {
        static uint8_t last = kLossJoint;
        return ++last;
    }
    bool control(const std::string& command) {
        const std::string node = "joint bus=0 node=" + std::to_string(joint) + " ";
        return bench.control(node + command).rfind("ok", 0) == 0;
    }

    const uint8_t joint;
    simkit::TestBench bench;
};

bool open(revadida_DeviceType type) {
    return revadida_initDLL(type, 0, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M) == 0;
}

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

struct AskedFigures {
    bool ran = false;
    int refusedWrites = 0;
    int refusedAsSuccess = 0;
    int takenWrites = 0;
    int takenFailed = 0;
    long requests = 0;

    int calls() const { return refusedWrites + takenWrites; }
    // Call i of a run (from 0) wrote 1 (taken) or 99 (refused, odd i) and ended with status.
    void account(int i, int status) {
        if (i % 2 == 1) {
            ++refusedWrites;
            refusedAsSuccess += status == 0 ? 1 : 0;
        } else {
            ++takenWrites;
            takenFailed += status != 0 ? 1 : 0;
        }
    }
};

// Call i of a run: writes 1 (even i) or 99 to 0x6060 of joint with timeoutMs; its status.
int writeMode(uint8_t joint, int i, uint32_t timeoutMs) {
    const int8_t value = i % 2 == 1 ? 99 : 1;
    return revadida_writeDirectory(0, joint, 0x6060, 0, REVADIDA_INT8, &value, timeoutMs);
}

// calls writes of 1 and 99 in turn to joint through the open adapter; every kLongEvery-th write
// of 1 waits longMs when longMs is not 0.
AskedFigures askedWrites(uint8_t joint, int calls, uint32_t longMs) {
    AskedFigures f;
    const long requestsBefore = sentrequests::counted;
    for (int i = 0; i < calls; ++i) {
        const bool longCall = longMs > 0 && i % kLongEvery == kLongEvery - 2;
        f.account(i, writeMode(joint, i, longCall ? longMs : kTimeoutMs));
    }
    f.requests = sentrequests::counted - requestsBefore;
    f.ran = true;
    return f;
}

// What another master on the bus does meanwhile.
enum class OtherMaster { None, WritesMode, ReadsMarkerObjects };

// Another master on the bench's bus, sending its frames to the bench's joint in turn from
// construction to destruction.
class OtherMasterThread {
public:
    OtherMasterThread(JointBench& b, OtherMaster other) {
        if (other == OtherMaster::None) return;
        thread_ = std::thread([this, &b, other] {
            simkit::BusPeer peer(b.bench.bus(0), 0, false);
            const auto frames = framesOf(b.joint, other);
            const milliseconds period =
                other == OtherMaster::WritesMode ? kOtherMasterPeriod : kMarkerReadPeriod;
            for (size_t i = 0; !stop_; ++i) {
                peer.send(frames[i % frames.size()]);
                std::this_thread::sleep_for(period);
            }
        });
    }
    ~OtherMasterThread() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    OtherMasterThread(const OtherMasterThread&) = delete;
    OtherMasterThread& operator=(const OtherMasterThread&) = delete;

private:
    // The other master's frames, sent in turn.
    static std::vector<simbus::Frame> framesOf(uint8_t joint, OtherMaster other) {
        const uint32_t id = 0x600u + joint;
        if (other == OtherMaster::WritesMode)
            return {simkit::BusPeer::frame(id, {0x2F, 0x60, 0x60, 0, 1, 0, 0, 0})};
        return {simkit::BusPeer::frame(id, {0x40, 0x00, 0x10, 0, 0, 0, 0, 0}),
                simkit::BusPeer::frame(id, {0x40, 0x18, 0x10, 1, 0, 0, 0, 0}),
                simkit::BusPeer::frame(id, {0x40, 0x01, 0x10, 0, 0, 0, 0, 0}),
                simkit::BusPeer::frame(id, {0x40, 0x18, 0x10, 0, 0, 0, 0, 0})};
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct AskedCase {
    const char* name;
    const char* fault;  // of the joint, or nullptr
    OtherMaster other;
    uint32_t longMs;
};

const AskedCase kAskedCases[] = {
    {"copy right behind each answer", "duplicate on", OtherMaster::None, 0},
    {"previous answer repeated first", "stale on", OtherMaster::None, 0},
    {"another master writes 0x6060 = 1", nullptr, OtherMaster::WritesMode, 0},
    {"answers 200-250 ms late", "sdo-delay 200 250", OtherMaster::None, kLongMs},
};

AskedFigures asked(const AskedCase& c, revadida_DeviceType type) {
    JointBench b;
    if ((c.fault && !b.control(c.fault)) || !open(type)) return {};
    AskedFigures f;
    {
        const OtherMasterThread otherMaster(b, c.other);
        f = askedWrites(b.joint, kAskedCalls, c.longMs);
    }
    revadida_freeDLL(0);
    return f;
}

struct LateFigures {
    AskedFigures writes;
    int lateCalls = 0;
    int earlySuccesses = 0;  // of the late calls: status 0 sooner than kLateMs after the start
};

// How the late joint meets the other master's reads: late from a call on (counted from 1), or
// late, and read, since before the adapter opened (0): the library then hears answers to reads it
// never heard.
struct LateRun {
    const char* name;
    int lateFrom;
};
const LateRun kLateRuns[] = {{"late from call 20", kLateFrom}, {"opened amid the reads", 0}};

// The joint turns kLateMs late at run.lateFrom while another master reads the marker objects in
// turn; calls of kLongMs go on until kLateRun has passed since then.
LateFigures lateAmongMarkerReads(revadida_DeviceType type, const LateRun& run) {
    LateFigures f;
    JointBench b;
    std::optional<OtherMasterThread> otherMaster;
    bool lateYet = run.lateFrom == 0;
    if (lateYet) {
        if (!b.control("sdo-delay " + std::to_string(kLateMs))) return f;
        otherMaster.emplace(b, OtherMaster::ReadsMarkerObjects);
        // Answers to reads made before the open are on their way when it opens.
        std::this_thread::sleep_for(2 * milliseconds(kLateMs));
    }
    if (!open(type)) return f;
    if (!otherMaster) otherMaster.emplace(b, OtherMaster::ReadsMarkerObjects);
    const long requestsBefore = sentrequests::counted;
    Clock::time_point lateSince = Clock::now();
    for (int i = 0; !lateYet || Clock::now() - lateSince < kLateRun; ++i) {
        if (!lateYet && i == run.lateFrom - 1) {
            if (!b.control("sdo-delay " + std::to_string(kLateMs))) {
                revadida_freeDLL(0);
                return f;
            }
            lateYet = true;
            lateSince = Clock::now();
        }
        const auto start = Clock::now();
        const int status = writeMode(b.joint, i, kLongMs);
        f.writes.account(i, status);
        if (!lateYet) continue;
        ++f.lateCalls;
        if (status == 0 && Clock::now() - start < milliseconds(kLateMs)) ++f.earlySuccesses;
    }
    f.writes.requests = sentrequests::counted - requestsBefore;
    revadida_freeDLL(0);
    f.writes.ran = true;
    return f;
}

}  // namespace

int main() {
    std::printf(
        "SDO transfers against a simulated joint that loses frames or answers unasked, "
        "%u bit/s paced\n\n",
        kBitrate);
    revadida_setSendDataCallBack(sentrequests::count);
    std::printf(
        "1 %% of the joint's frames lost; %d write-then-read pairs of 0x6083, %u ms time-out; "
        "bus limit %.0f transfers/s; goal at most %.1f %% failed, at least %.0f/s, no wrong "
        "value\n",
        kLossPairs, kTimeoutMs, kBusTransfersPerSecond, kGoalFailedPercent, kGoalPerSecond);
    std::printf("%-16s %7s %8s %13s %12s %19s %18s %13s\n", "adapter", "calls", "failed",
                "transfers/s", "wrong values", "longest failed run", "failure to success",
                "requests/call");
    for (const Kind& kind : kKinds) {
        const LossFigures f = lossSoak(kind.type);
        if (f.calls == 0) {
            std::printf("%-16s (no adapter)\n", kind.name);
            continue;
        }
        std::printf("%-16s %7d %7.2f%% %13.0f %12d %13d calls %15.1f ms %13.3f\n", kind.name,
                    f.calls, 100.0 * f.failed / f.calls, (f.calls - f.failed) / f.seconds,
                    f.wrongValues, f.longestFailedRun, f.longestGapMs,
                    double(f.requests) / f.calls);
    }
    std::printf(
        "\nanswers nothing asked for; %d writes of 0x6060, 1 and 99 (refused) in turn, "
        "%u ms time-out (late case: every %dth call %u ms)\n",
        kAskedCalls, kTimeoutMs, kLongEvery, kLongMs);
    std::printf("%-34s %-16s %24s %22s %13s\n", "joint", "adapter", "writes of 99 returning 0",
                "writes of 1 failing", "requests/call");
    for (const AskedCase& c : kAskedCases) {
        for (const Kind& kind : kKinds) {
            const AskedFigures f = asked(c, kind.type);
            if (!f.ran) {
                std::printf("%-34s %-16s (no adapter)\n", c.name, kind.name);
                continue;
            }
            std::printf("%-34s %-16s %18d of %3d %16d of %3d %13.3f\n", c.name, kind.name,
                        f.refusedAsSuccess, f.refusedWrites, f.takenFailed, f.takenWrites,
                        double(f.requests) / f.calls());
        }
    }
    std::printf(
        "\nanswers %u ms late from the %dth call on (or from before the adapter opened, the "
        "other master reading since then), another master reading the four marker objects in "
        "turn every %lld ms; writes of 0x6060, 1 and 99 in turn, %u ms time-out, until %lld s "
        "after the joint turned late\n"
        "early successes: late calls with status 0 sooner than %u ms after their start (none "
        "can be the joint's answer)\n",
        kLateMs, kLateFrom, static_cast<long long>(kMarkerReadPeriod.count()), kLongMs,
        static_cast<long long>(kLateRun.count()), kLateMs);
    std::printf("%-22s %-16s %6s %10s %24s %22s %16s %13s\n", "run", "adapter", "calls",
                "late calls", "writes of 99 returning 0", "writes of 1 failing", "early successes",
                "requests/call");
    for (const LateRun& run : kLateRuns) {
        for (const Kind& kind : kKinds) {
            const LateFigures f = lateAmongMarkerReads(kind.type, run);
            if (!f.writes.ran) {
                std::printf("%-22s %-16s (no adapter)\n", run.name, kind.name);
                continue;
            }
            std::printf("%-22s %-16s %6d %10d %18d of %3d %16d of %3d %16d %13.3f\n", run.name,
                        kind.name, f.writes.calls(), f.lateCalls, f.writes.refusedAsSuccess,
                        f.writes.refusedWrites, f.writes.takenFailed, f.writes.takenWrites,
                        f.earlySuccesses, double(f.writes.requests) / f.writes.calls());
        }
    }
    revadida_setSendDataCallBack(nullptr);
    return 0;
}
