// Each case: the library reads the status word with 100 ms calls, back to back or gap apart, for a
// minute, while a peer sends its frames (another master's reads of the status word every 10 ms,
// or an upload answer of the status word with a value the joint never holds, on the joint's answer
// identifier, every 200 ms). Printed per case and adapter kind: the calls and the share that
// failed beside the case's goal; the reads that returned another value than the joint holds (goal
// 0), and of them those that returned the stray answers' value; the requests a call; the calls a
// second; the joint's aborts of the library's markers a minute; and the frames the peer sent.
#include "revadida_pollrows.h"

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

constexpr uint16_t kStatusWord = 0x6041;
constexpr uint32_t kPollMs = 100;
// The stray answers' status word: every bit set, no state of the drive.
constexpr uint16_t kStrayStatusWord = 0xFFFF;
constexpr double kNoGoal = -1;
// Far longer than the other master's first read takes to be heard.
constexpr milliseconds kHeardWithin{5000};

const PeerFrames kStatusWordReads{kRequestIds, {upload(kStatusWord, 0)}, milliseconds(10)};
// An expedited upload answer of the status word, 2 bytes.
const PeerFrames kStrayStatusWords{
    kAnswerIds,
    {{0x4B, uint8_t(kStatusWord), uint8_t(kStatusWord >> 8), 0, uint8_t(kStrayStatusWord),
      uint8_t(kStrayStatusWord >> 8), 0, 0}},
    milliseconds(200)};

struct PollCase {
    const char* name;
    const PeerFrames* peer;
    uint32_t lateMs;
    milliseconds gap;          // between the end of a call and the start of the next
    double mostFailedPercent;  // kNoGoal: frames the library cannot tell, figures only
};

const PollCase kPollCases[] = {
    {"both read it, on time", &kStatusWordReads, 0, milliseconds(0), 2.0},
    {"both read it, 20 ms late", &kStatusWordReads, 20, milliseconds(0), 2.0},
    {"stray answer every 200 ms", &kStrayStatusWords, 0, milliseconds(10), kNoGoal},
};

struct PollFigures {
    bool ran = false;
    int calls = 0;
    int failed = 0;
    int wrong = 0;  // status 0 with another value than the joint holds
    int stray = 0;  // of them, the stray answers' value
    long requests = 0;
    long abortedMarkers = 0;
    long peerFrames = 0;
    double seconds = 0;
};

PollFigures runPolls(const PollCase& c, revadida_DeviceType type) {
    PollFigures f;
    JointBench b;
    if (c.lateMs > 0 && !b.control("sdo-delay " + std::to_string(c.lateMs))) return f;
    const auto held = uint16_t(b.get(kStatusWord, 0));
    markeraborts::watch(b.joint, kStatusWord, 0);
    if (!open(type)) return f;
    std::optional<simkit::PeriodicSender> peer;
    startSending(peer, b, *c.peer);
    // The polls go amid another master's reads: from when the library has heard it read once.
    if (c.peer->idBase == kRequestIds)
        markeraborts::waitHeardFromOthers(long(c.peer->data.size()), kHeardWithin);
    const long requestsBefore = sentrequests::counted;
    const auto start = Clock::now();
    while (Clock::now() - start < kMinuteRun) {
        if (c.gap.count() > 0) std::this_thread::sleep_for(c.gap);
        uint16_t value = 0;
        const int status =
            revadida_readDirectory(0, b.joint, kStatusWord, 0, REVADIDA_UINT16, &value, kPollMs);
        ++f.calls;
        f.failed += status != 0 ? 1 : 0;
        f.wrong += status == 0 && value != held ? 1 : 0;
        f.stray += status == 0 && value == kStrayStatusWord ? 1 : 0;
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.requests = sentrequests::counted - requestsBefore;
    f.abortedMarkers = markeraborts::counts().aborted;
    f.peerFrames = peer->sent();
    peer.reset();
    revadida_freeDLL(0);
    f.ran = true;
    return f;
}

void printRow(const PollCase& c, const char* adapter, const PollFigures& f) {
    const bool residual = c.mostFailedPercent == kNoGoal;
    const double failedPercent = 100.0 * f.failed / f.calls;
    char goal[16] = "-";
    if (!residual) std::snprintf(goal, sizeof goal, "<=%.0f%%", c.mostFailedPercent);
    const bool missed = !residual && (failedPercent > c.mostFailedPercent || f.wrong > 0);
    std::printf("%-26s %-16s %5u %6d %7.2f%% %6s %6d %4s %6d %9.3f %8.1f %12.1f %6ld%s\n", c.name,
                adapter, c.lateMs, f.calls, failedPercent, goal, f.wrong, residual ? "-" : "0",
                f.stray, double(f.requests) / f.calls, f.calls / f.seconds,
                60 * double(f.abortedMarkers) / f.seconds, f.peerFrames,
                residual ? "  (residual: no goal)"
                : missed ? "  (goal missed)"
                         : "");
}

}  // namespace

void printPollRows() {
    std::printf(
        "\nreads of the status word 0x6041, %u ms time-out, for %lld s, joint on time or late; "
        "both "
        "read it: another master reads it every 10 ms, the library back to back; stray answer: "
        "no other master, a peer sends an upload answer of it with 0x%04X, a value the joint "
        "never holds, on the joint's answer identifier every 200 ms, the library reads 10 ms "
        "apart\n"
        "wrong: reads with status 0 of another value than the joint holds; stray: of them the "
        "stray value; aborted/min: the joint's aborts of the library's markers a minute; peer: "
        "the frames the peer sent\n",
        kPollMs, static_cast<long long>(kMinuteRun.count()), unsigned(kStrayStatusWord));
    std::printf("%-26s %-16s %5s %6s %8s %6s %6s %4s %6s %9s %8s %12s %6s\n", "run", "adapter",
                "late", "calls", "failed", "goal", "wrong", "goal", "stray", "req/call", "calls/s",
                "aborted/min", "peer");
    for (const PollCase& c : kPollCases) {
        for (const benchkinds::Kind& kind : benchkinds::kKinds) {
            const PollFigures f = runPolls(c, kind.type);
            if (!f.ran) {
                std::printf("%-26s %-16s (no adapter, or the joint refused a fault)\n", c.name,
                            kind.name);
                continue;
            }
            printRow(c, kind.name, f);
        }
    }
}

}  // namespace sdofaults
