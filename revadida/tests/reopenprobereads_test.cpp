// The adapter closed and opened again while another master reads 0x1000:1 (a sub-index no device
// has, which the joint aborts) and writes the mode of operation, against the simulated joint
// answering 1000 ms late, through adapter kinds 4, 11 and 42. Before the first round the library
// writes the mode (1, taken) and the other master reads 0x1000:1 once, heard by the library, so
// that this object is one another client uses. Each round then closes the adapter; while it is
// closed the other master reads 0x1000:1 and writes 1 to the mode, unheard; the adapter is opened
// again at once, the other master reads 0x1000:1 again, heard, and the library writes 99 (refused)
// with a 2500 ms call. The answers owed to the unheard requests come while that write waits: an
// abort of 0x1000:1, which the heard read could also have, then the confirmation of the unheard
// write, which the write of 99 could also have. Neither may be taken: the write of 99 returns 8
// (the joint's refusal), never 0. Two cases of what is pending at the close:
//  - nothing of the library's: each round begins with a write of 1 that the joint answers and a
//    read of 0x1000:1 by the other master, heard and answered;
//  - probes of the library's: each round begins with a close and an open, then a write of 1 with
//    a 5 ms call, whose markers (two probes, while the joint may owe answers from before the open)
//    and request are still unanswered at the close; the probes' aborts come after the next open,
//    and settle what was on the bus before those probes, but not the unheard requests behind them.
// Judged also from a log of the bus: the unheard write's confirmation came after the write of 99
// went out and before it ended; with the probes pending, four aborts of the library's probes came
// after the open (those two, and the two that went before the write of 99).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <tuple>

#include "buspeer.h"
#include "everykind.h"
#include "heardfence.h"
#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Late enough that the write of 99 is on the bus before the unheard requests' answers come, also
// when the host runs the test and the library late: its hand-over came up to 387 ms after the
// unheard requests on a host loaded 26.
constexpr milliseconds kProbeReadLate{1000};
constexpr uint32_t kProbeReadCallMs = 2500;
constexpr uint32_t kProbeLeftCallMs = 5;
constexpr int kProbeReadRounds = 3;
constexpr milliseconds kProbeReadWait{5000};
constexpr uint16_t kDeviceTypeIndex = 0x1000;
constexpr uint8_t kNoSuchSubIndex = 1;

enum class AtClose { NothingPending, ProbePending };

// Whether frame is the joint's abort of the other master's read of 0x1000:1.
bool isOthersAbort(const simbus::Frame& frame) {
    return frame.data[0] == kAbortCommand && frame.data[1] == uint8_t(kDeviceTypeIndex) &&
           frame.data[2] == uint8_t(kDeviceTypeIndex >> 8) && frame.data[3] == kNoSuchSubIndex;
}

// Whether frame is the joint's abort of a probe of the library's (an index of the reserved range).
bool isLibrarysProbeAbort(const simbus::Frame& frame) {
    return frame.data[0] == kAbortCommand && namesReservedIndex(frame.data);
}

bool isModeConfirmation(const simbus::Frame& frame) {
    return frame.data[0] == kConfirmation && frame.data[1] == uint8_t(kModeOfOperation) &&
           frame.data[2] == uint8_t(kModeOfOperation >> 8);
}

class ReopenProbeReads : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, AtClose>> {
};

TEST_P(ReopenProbeReads, UnheardWriteConfirmationIsNotTakenAfterTheOpen) {
    const revadida_DeviceType kind = std::get<0>(GetParam());
    const AtClose atClose = std::get<1>(GetParam());
    const uint8_t node = nodeForKind(atClose == AtClose::NothingPending ? 0x21 : 0x24, kind);
    RevadidaBench bench({"--joints", "0:" + std::to_string(node)});
    SdoBusLog log(bench.bus(kBus0), node);
    HeardFence fence(bench.bus(kBus0));
    simkit::BusPeer other(bench.bus(kBus0));
    const std::string reply =
        bench.sim().control("joint bus=0 node=" + std::to_string(node) + " sdo-delay " +
                            std::to_string(kProbeReadLate.count()));
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    const auto ask = [&](std::initializer_list<uint8_t> data) {
        return other.send(simkit::BusPeer::frame(kSdoRequestBase + node, data));
    };
    const auto readNoSuchSubIndex = [&] {
        return ask({0x40, uint8_t(kDeviceTypeIndex), uint8_t(kDeviceTypeIndex >> 8),
                    kNoSuchSubIndex, 0, 0, 0, 0});
    };
    const auto write = [&](int8_t value, uint32_t timeoutMs) {
        return revadida_writeDirectory(kBus0, node, kModeOfOperation, 0, REVADIDA_INT8, &value,
                                       timeoutMs);
    };

    ASSERT_EQ(0, openAdapter(kind, kBus0));
    double latestHandOverMs = 0;
    int refusedAsSuccess = 0;
    for (int round = 0; round < kProbeReadRounds; ++round) {
        if (atClose == AtClose::NothingPending || round == 0) {
            // The joint answers the library (its probes among them), and the other master's read
            // of 0x1000:1 is heard and answered.
            ASSERT_EQ(0, write(kTaken, kProbeReadCallMs)) << "round " << round;
            const size_t answered = log.answers().size();
            ASSERT_TRUE(readNoSuchSubIndex());
            ASSERT_TRUE(log.waitAnswer(
                answered, [](const simbus::Frame& f) { return isOthersAbort(f); }, kProbeReadWait));
            ASSERT_TRUE(fence.pass(kProbeReadWait));
        }
        if (atClose == AtClose::ProbePending) {
            ASSERT_EQ(0, revadida_freeDLL(kBus0));
            ASSERT_EQ(0, openAdapter(kind, kBus0));
            EXPECT_EQ(8, write(kTaken, kProbeLeftCallMs)) << "round " << round;
        }

        ASSERT_EQ(0, revadida_freeDLL(kBus0));
        const size_t sent = other.sentCount();
        ASSERT_TRUE(readNoSuchSubIndex());
        ASSERT_TRUE(ask({0x2F, uint8_t(kModeOfOperation), uint8_t(kModeOfOperation >> 8), 0,
                         uint8_t(kTaken), 0, 0, 0}));
        ASSERT_EQ(sent + 2, other.waitSent(sent + 2, int(kProbeReadWait.count())));
        const auto unheardSent = Clock::now();
        const size_t before = log.answers().size();
        ASSERT_EQ(0, openAdapter(kind, kBus0));
        ASSERT_TRUE(readNoSuchSubIndex());
        ASSERT_TRUE(fence.pass(kProbeReadWait));
        const auto start = Clock::now();
        const int status = write(kRefused, kProbeReadCallMs);
        const auto end = Clock::now();
        latestHandOverMs =
            std::max(latestHandOverMs,
                     std::chrono::duration<double, std::milli>(start - unheardSent).count());
        refusedAsSuccess += status == 0 ? 1 : 0;
        EXPECT_EQ(8, status) << "round " << round << ": the write of " << int(kRefused)
                             << " ended after "
                             << std::chrono::duration<double, std::milli>(end - start).count()
                             << " ms";

        // The unheard write's confirmation, the last confirmation since the open, came while the
        // write of 99, the latest request on the bus, waited.
        const auto requests = log.requests();
        ASSERT_TRUE(log.waitAllAnswered(requests.size(), kProbeReadWait));
        const auto answers = log.answers();
        const auto confirmation =
            std::find_if(answers.rbegin(), answers.rend() - long(before),
                         [](const SdoBusLog::Entry& e) { return isModeConfirmation(e.frame); });
        ASSERT_NE(answers.rend() - long(before), confirmation) << "round " << round;
        EXPECT_GT(confirmation->at, requests.back().at) << "round " << round;
        EXPECT_LT(confirmation->at, end) << "round " << round;
        if (atClose == AtClose::ProbePending) {
            EXPECT_EQ(4, std::count_if(answers.begin() + long(before), answers.end(),
                                       [](const SdoBusLog::Entry& e) {
                                           return isLibrarysProbeAbort(e.frame);
                                       }))
                << "round " << round;
        }
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    std::printf(
        "kind %d, %s at the close: %d of %d writes of %d returned 0, each handed over at most "
        "%.1f ms after the unheard requests went out\n",
        int(kind), atClose == AtClose::NothingPending ? "nothing pending" : "a probe pending",
        refusedAsSuccess, kProbeReadRounds, int(kRefused), latestHandOverMs);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, ReopenProbeReads,
                         ::testing::Combine(everyKind(), ::testing::Values(AtClose::NothingPending,
                                                                           AtClose::ProbePending)),
                         [](const ::testing::TestParamInfo<ReopenProbeReads::ParamType>& info) {
                             return "kind" + std::to_string(int(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == AtClose::NothingPending
                                         ? "_nothingPending"
                                         : "_probePending");
                         });

}  // namespace
}  // namespace revadidatest
