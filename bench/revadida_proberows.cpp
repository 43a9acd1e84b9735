// The library writes 0x6083 (profile acceleration, any value taken) with a new value each call,
// 30 ms calls back to back, from when it has heard the other master read each of the four objects
// once, for a minute. Printed per adapter kind: the calls and those that failed; whether the joint
// holds the last value written; the requests a call; the library's probes a minute and the joint's
// aborts of them a minute (aborts of sub-index 0 of an index of the reserved range 0xC000 to
// 0xFFFF, paired with the probes they answer: revadida_markeraborts.h), beside the most before the
// probes of the reserved range; the library's other markers a minute; and the other master's
// reads.
#include "revadida_proberows.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "revadida.h"
#include "revadida_buspeers.h"
#include "revadida_faultbench.h"
#include "revadida_markeraborts.h"
#include "revadidakinds.h"
#include "sentrequests.h"

namespace sdofaults {
namespace {

using std::chrono::milliseconds;

constexpr uint16_t kProfileAcceleration = 0x6083;
constexpr uint32_t kCallMs = 30;
// Far longer than a round of the other master's reads takes to be heard.
constexpr milliseconds kHeardWithin{5000};
// The joint's aborts of the library's probes a minute in this row, at the most, before the probes
// asked for sub-index 0 of the reserved range (then also the markers that a write and a read back
// of one object cost).
constexpr double kProbeAbortsBefore = 93658;

struct ProbeFigures {
    bool ran = false;
    int calls = 0;
    int failed = 0;
    bool lastHeld = false;  // the joint holds the value of the last write
    long requests = 0;
    long markers = 0;
    long probes = 0;
    long abortedProbes = 0;
    long peerFrames = 0;
    double seconds = 0;

    double perMinute(long n) const { return seconds > 0 ? 60 * double(n) / seconds : 0; }
};

ProbeFigures runProbes(revadida_DeviceType type) {
    ProbeFigures f;
    JointBench b;
    markeraborts::watch(b.joint, kProfileAcceleration, 0);
    if (!open(type)) return f;
    std::optional<simkit::PeriodicSender> other;
    startSending(other, b, kMarkerObjectReads);
    // The writes go amid the other master's reads: from when the library has heard it read each
    // of the four once, so that none of them is a marker.
    markeraborts::waitHeardFromOthers(long(kMarkerObjectReads.data.size()), kHeardWithin);
    const long requestsBefore = sentrequests::counted;
    uint32_t written = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < kMinuteRun) {
        written = 0x10000u + uint32_t(f.calls);
        const int status = revadida_writeDirectory(0, b.joint, kProfileAcceleration, 0,
                                                   REVADIDA_UINT32, &written, kCallMs);
        ++f.calls;
        f.failed += status != 0 ? 1 : 0;
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.requests = sentrequests::counted - requestsBefore;
    const markeraborts::Counts counts = markeraborts::counts();
    f.markers = counts.markers;
    f.probes = counts.probes;
    f.abortedProbes = counts.abortedProbes;
    f.peerFrames = other->sent();
    other.reset();
    revadida_freeDLL(0);
    f.lastHeld = b.get(kProfileAcceleration, 0) == written;
    f.ran = true;
    return f;
}

void printRow(const char* adapter, const ProbeFigures& f) {
    const double abortsAMinute = f.perMinute(f.abortedProbes);
    std::printf("%-16s %6d %6d %4s %9.3f %10.0f %16.0f %11.0f %6.3fx %13.1f %6ld\n", adapter,
                f.calls, f.failed, f.lastHeld ? "yes" : "no", double(f.requests) / f.calls,
                f.perMinute(f.probes), abortsAMinute, kProbeAbortsBefore,
                abortsAMinute / kProbeAbortsBefore, f.perMinute(f.markers - f.probes),
                f.peerFrames);
}

}  // namespace

void printProbeRows() {
    std::printf(
        "\nprobes on a joint answering at once: another master reads 0x1000:0, 0x1018:1, "
        "0x1001:0, 0x1018:0 in turn every 10 ms while the library writes 0x6083 back to back, a "
        "new value each, %u ms time-out, for %lld s; each write has a marker go first (its "
        "confirmation would be alike the last write's), and with the four read by the other "
        "master, a probe of the reserved range\n"
        "held: the joint holds the last value written; probes/min: the library's probes a "
        "minute; aborts/min: the joint's aborts of them a minute (of sub-index 0 of 0xC000 to "
        "0xFFFF), beside the most before the probes of the reserved range (which also counted "
        "the markers of a write and read back) and the ratio; markers/min: the library's other "
        "markers a minute; peer: the other master's reads\n",
        kCallMs, static_cast<long long>(kMinuteRun.count()));
    std::printf("%-16s %6s %6s %4s %9s %10s %16s %11s %7s %13s %6s\n", "adapter", "calls", "failed",
                "held", "req/call", "probes/min", "probe aborts/min", "before, most", "ratio",
                "markers/min", "peer");
    for (const benchkinds::Kind& kind : benchkinds::kKinds) {
        const ProbeFigures f = runProbes(kind.type);
        if (!f.ran) {
            std::printf("%-16s (no adapter)\n", kind.name);
            continue;
        }
        printRow(kind.name, f);
    }
}

}  // namespace sdofaults
