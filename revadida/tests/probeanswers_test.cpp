// Joints that answer the library's probes their own way, set before the library opens: aborts that
// name sub-index 0 whatever was asked, the value of a single object for any of its sub-indices,
// requests for objects the joint lacks aborted naming 0000:00 or the next sub-index, or not
// answered at all. The library opens and makes 40 calls of 100 ms, writes of the mode of operation
// (1, taken; 99, refused) and reads of the status word in turn, and none takes a wrong answer (no
// write of 99 returns 0; every read that returns 0 returns the joint's status word).
// - Probes answered as asked, or with aborts naming the next sub-index of the probe's index: no
//   call fails (a refused write fails as it should, with the joint's abort: status 8).
// - Aborts naming 0000:00: the library learns from the first probe's abort that the joint answers
//   its calls without probes, which it logs once; at most the first call fails.
// - No answers: what the joint owes from before the open can never be told from the answers of
//   the calls, so every call fails, which the library logs once.
// Through adapter kinds 4, 11 and 42, on a bus paced at 1000 kbit/s; each case has a node of its
// own, so that what the library learnt of one joint's probes does not carry over to the next.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "coursetally.h"
#include "everykind.h"
#include "librarylog.h"
#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"
#include "sdocourse.h"

namespace revadidatest {
namespace {

constexpr size_t kProbeAnswerCalls = 40;
constexpr uint32_t kProbeAnswerCallMs = 100;
const char* const kGoWithoutProbes = "does not answer probes as CiA 301 asks: its calls go without";
const char* const kFailWhileOwed =
    "does not answer probes as CiA 301 asks: its calls fail while it may owe answers";

enum class Served { AsAsked, WithoutProbes, NotWhileOwed };

struct ProbeAnswerCase {
    const char* name;
    const char* fault;
    Served served;
    uint8_t firstNode;  // of three, one per kind
};
const ProbeAnswerCase kProbeAnswerCases[] = {
    // The probes ask for sub-index 0 of an index no device has: these joints answer them as asked,
    // or naming the probe's index.
    {"AbortsNameSubIndexZero", "abort-sub0 on", Served::AsAsked, 20},
    {"SingleValuesAnswerAnySubIndex", "sub0-data on", Served::AsAsked, 23},
    // Their probes' answers never name the probe's index, or never come.
    {"LackingAbortsNameZero", "lacking zero", Served::WithoutProbes, 26},
    {"LackingAbortsNameTheNextSubIndex", "lacking shifted", Served::AsAsked, 29},
    {"LackingUnanswered", "lacking none", Served::NotWhileOwed, 32},
};

class ProbeAnswers
    : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, ProbeAnswerCase>> {};

TEST_P(ProbeAnswers, NoCallTakesAWrongAnswer) {
    const revadida_DeviceType kind = std::get<0>(GetParam());
    const ProbeAnswerCase& c = std::get<1>(GetParam());
    const uint8_t node = nodeForKind(c.firstNode, kind);
    RevadidaBench bench({"--joints", "0:" + std::to_string(node), "--pacing"});
    SdoBusLog bus(bench.bus(kBus0), node);
    const std::string reply =
        bench.sim().control("joint bus=0 node=" + std::to_string(node) + " " + c.fault);
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    const auto statusWord = [&] {
        return int64_t(bench.sim().joint(node).inspect(
            [](const simjoint::SimJoint& j) { return j.dictionary().getUInt(kStatusWord, 0); }));
    };
    const int64_t statusBefore = statusWord();

    LibraryLog log;
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    std::string error;
    const std::vector<CourseCall> calls =
        parseCourseCalls("write:0x6060:0:i8=1,write:0x6060:0:i8=99,read:0x6041:0:u16", error);
    ASSERT_FALSE(calls.empty()) << error;
    CourseSchedule schedule;
    schedule.timeoutMs = kProbeAnswerCallMs;
    schedule.count = kProbeAnswerCalls;
    std::vector<CourseEvent> events;
    runCourse(kBus0, node, calls, schedule, [&](const CourseEvent& e) { events.push_back(e); });
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    const int64_t statusAfter = statusWord();

    const CourseTally tally = tallyCalls(events, [&](const CourseCall& read) {
        return read.value == statusBefore || read.value == statusAfter;
    });
    EXPECT_EQ(tally.calls, int(kProbeAnswerCalls));
    EXPECT_EQ(0, tally.refusedAsSuccess) << "writes of " << int(kRefused) << " returned 0";
    EXPECT_EQ(0, tally.readsWrong) << "reads returned another status word than the joint's";
    EXPECT_EQ(c.served == Served::WithoutProbes ? 1u : 0u, log.count(kGoWithoutProbes));
    EXPECT_EQ(c.served == Served::NotWhileOwed ? 1u : 0u, log.count(kFailWhileOwed));
    bool failedAsExpected = true;
    if (c.served == Served::NotWhileOwed) {
        failedAsExpected = tally.failed() == tally.takenWrites + tally.reads;
        EXPECT_TRUE(failedAsExpected) << "calls succeeded while the joint may owe answers";
    } else {
        const int mostFailed = c.served == Served::AsAsked ? 0 : 1;
        failedAsExpected = tally.failed() <= mostFailed && tally.refusedOtherwise == 0;
        EXPECT_LE(tally.failed(), mostFailed);
        EXPECT_EQ(0, tally.refusedOtherwise) << "writes of " << int(kRefused) << " not refused";
    }
    if (!failedAsExpected || tally.wrong() > 0) {
        for (const CourseEvent& e : events) {
            const bool refused = e.call.write && e.call.value == kRefused;
            const bool asExpected = c.served == Served::NotWhileOwed
                                        ? e.status != 0
                                        : (refused ? e.status == kRefusedStatus : e.status == 0);
            if (e.kind != CourseEvent::Kind::Call || asExpected) continue;
            const SdoBusLog::Clock::time_point start{std::chrono::nanoseconds(e.startNs)};
            ADD_FAILURE() << formatEvent(e) << "; the bus from 20 ms before it:\n"
                          << busExcerpt(bus, start - std::chrono::milliseconds(20),
                                        start + std::chrono::milliseconds(kProbeAnswerCallMs + 20));
        }
    }
    long probes = 0;
    for (const SdoBusLog::Entry& e : bus.requests()) probes += isProbe(e.frame.data) ? 1 : 0;
    std::printf("kind %d, %s: %s; %ld probes on the bus\n", int(kind), c.fault,
                tally.text().c_str(), probes);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, ProbeAnswers,
                         ::testing::Combine(everyKind(), ::testing::ValuesIn(kProbeAnswerCases)),
                         [](const ::testing::TestParamInfo<ProbeAnswers::ParamType>& info) {
                             return "kind" + std::to_string(int(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace revadidatest
