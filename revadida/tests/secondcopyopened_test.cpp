// A second process of the joint library opened amid the first's first call to one joint. Copy A
// (this process) opens and writes the mode of operation, 1 (taken) and 99 (refused) in turn; copy
// B (revadida_sdocopy) opens 2, 5, 20, 50 or 200 ms after A's first call started and writes 99
// and 1 in turn. The joint answers 2, 20 or 250 ms late; calls of 100 ms (600 ms when the joint is
// 250 ms late). Each copy draws its own probes, so neither takes the answer to the other's probe
// (or the other's write) for its own: no write of 99 may return 0 in either copy. The writes of 1
// that failed are counted and printed. Judged also from a log of every SDO frame on the bus: the
// joint refused every request that wrote 99.
// Through adapter kinds 4, 11 and 42 (copy B through ControlCAN where A holds the bus's one
// CANable), on a bus paced at 1000 kbit/s; 8 calls a copy, five trials
// (one per opening offset) per kind and lateness, each with a bench and a node of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "copyplan.h"
#include "coursetally.h"
#include "everykind.h"
#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"
#include "sdocopyprocess.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

struct Lateness {
    uint32_t lateMs;
    uint32_t callMs;
};
constexpr Lateness kLatenesses[] = {{2, 100}, {20, 100}, {250, 600}};
constexpr int64_t kOpenedAfterMs[] = {2, 5, 20, 50, 200};
constexpr size_t kWritesPerCopy = 8;
// From starting copy B until A's first call: B's start-up, far less under any load seen.
constexpr int64_t kLeadNs = 500'000'000;
constexpr milliseconds kCopyRuns{60000};  // the most a trial's copy B may take

class SecondCopyOpened : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, size_t>> {
};

TEST_P(SecondCopyOpened, NoRefusedWriteSucceedsInEitherCopy) {
    const revadida_DeviceType kind = std::get<0>(GetParam());
    const size_t latenessIndex = std::get<1>(GetParam());
    const Lateness lateness = kLatenesses[latenessIndex];
    const uint8_t firstNode = nodeForKind(uint8_t(1 + 15 * latenessIndex), kind);
    CourseTally totalA;
    CourseTally totalB;
    const auto noReads = [](const CourseCall&) { return false; };
    for (size_t trial = 0; trial < std::size(kOpenedAfterMs); ++trial) {
        const auto node = uint8_t(firstNode + 3 * trial);
        RevadidaBench bench({"--joints", "0:" + std::to_string(node), "--pacing"});
        SdoBusLog bus(bench.bus(kBus0), node);
        const std::string reply =
            bench.sim().control("joint bus=0 node=" + std::to_string(node) + " sdo-delay " +
                                std::to_string(lateness.lateMs));
        ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;

        const int64_t firstCallNs = monotonicNs() + kLeadNs;
        CopyPlan planB;
        planB.calls = "write:0x6060:0:i8=99,write:0x6060:0:i8=1";
        planB.schedule.kind = secondCopyKind(kind);
        planB.schedule.timeoutMs = lateness.callMs;
        planB.schedule.count = kWritesPerCopy;
        planB.openAtNs = firstCallNs + kOpenedAfterMs[trial] * 1000000;
        SdoCopyProcess copyB(sdocopyArgs(planB, node));

        CopyPlan planA = planB;
        planA.calls = "write:0x6060:0:i8=1,write:0x6060:0:i8=99";
        planA.schedule.kind = kind;
        planA.openAtNs = 0;
        planA.schedule.startAtNs = firstCallNs;
        LibrarySdoLog library(node);
        const std::vector<CourseEvent> eventsA = runHere(planA, node);
        ASSERT_EQ(0, copyB.wait(kCopyRuns)) << "copy B";
        const std::vector<CourseEvent> eventsB = copyB.events();
        const CourseEvent* firstA = firstEvent(eventsA, CourseEvent::Kind::Call);
        const CourseEvent* openB = firstEvent(eventsB, CourseEvent::Kind::Open);
        ASSERT_TRUE(firstA && openB && openB->status == 0);

        const CourseTally a = tallyCalls(eventsA, noReads);
        const CourseTally b = tallyCalls(eventsB, noReads);
        EXPECT_EQ(a.calls, int(kWritesPerCopy));
        EXPECT_EQ(b.calls, int(kWritesPerCopy));
        for (const auto& [copy, events] : {std::make_pair("A", &eventsA), {"B", &eventsB}}) {
            for (const CourseEvent& e : *events) {
                if (e.kind != CourseEvent::Kind::Call || e.call.value != kRefused || e.status != 0)
                    continue;
                const SdoBusLog::Clock::time_point start{std::chrono::nanoseconds(e.startNs)};
                ADD_FAILURE() << "copy " << copy << ": " << formatEvent(e)
                              << "; the bus from 50 ms before it:\n"
                              << busExcerpt(bus, start - milliseconds(50),
                                            start + milliseconds(lateness.callMs + 50));
            }
        }
        EXPECT_EQ(0, a.refusedAsSuccess + b.refusedAsSuccess) << "writes of 99 returned 0";

        // The joint refused every write of 99 (its answers come in the order of the requests).
        EXPECT_TRUE(bus.waitAllAnswered(library.requests().size(), milliseconds(10000)));
        const auto requests = bus.requests();
        const auto answers = bus.answers();
        ASSERT_EQ(requests.size(), answers.size());
        int refusals = 0;
        for (size_t k = 0; k < requests.size(); ++k) {
            const uint8_t* rq = requests[k].frame.data;
            if (rq[0] != 0x2F || (rq[1] | rq[2] << 8) != kModeOfOperation ||
                int8_t(rq[4]) != kRefused)
                continue;
            ++refusals;
            EXPECT_EQ(kAbortCommand, answers[k].frame.data[0]) << "request " << k;
        }
        EXPECT_GE(refusals, int(kWritesPerCopy));

        std::printf(
            "kind %d, joint %u ms late, B opened %.1f ms after A's first call started (asked %lld "
            "ms): A %s, failed %s; B %s, failed %s; %zu requests on the bus\n",
            int(kind), lateness.lateMs, double(openB->startNs - firstA->startNs) / 1e6,
            (long long)kOpenedAfterMs[trial], a.text().c_str(),
            failedCalls(eventsA, noReads, firstA->startNs).c_str(), b.text().c_str(),
            failedCalls(eventsB, noReads, firstA->startNs).c_str(), requests.size());
        totalA += a;
        totalB += b;
    }
    EXPECT_GT(totalA.takenWrites - totalA.takenFailed + totalB.takenWrites - totalB.takenFailed, 0)
        << "no write of 1 succeeded";
    std::printf("kind %d, joint %u ms late, %zu trials: A %s; B %s\n", int(kind), lateness.lateMs,
                std::size(kOpenedAfterMs), totalA.text().c_str(), totalB.text().c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, SecondCopyOpened,
                         ::testing::Combine(everyKind(),
                                            ::testing::Range<size_t>(0, std::size(kLatenesses))),
                         [](const ::testing::TestParamInfo<SecondCopyOpened::ParamType>& info) {
                             return "kind" + std::to_string(int(std::get<0>(info.param))) +
                                    "_late" +
                                    std::to_string(kLatenesses[std::get<1>(info.param)].lateMs) +
                                    "ms";
                         });

}  // namespace
}  // namespace revadidatest
