// Late answers across the range a slow joint shows, through every adapter kind: the simulated
// joint answers 0.5 to 4 times the 30 ms time-out late, with and without 30 ms stalls of the whole
// bus that hold chosen answers back further, and the calls write a mode it takes and a value it
// refuses in turn, all with that time-out (taggedwrites.h, judged from the bus). The joint
// answers in order, so no call may return 0 without its own answer, nor fail while its answers
// come in time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "taggedwrites.h"

namespace revadidatest {
namespace {

constexpr uint32_t kSweepTimeoutMs = 30;
constexpr int kSweepCalls = 40;

// How late the joint answers, and the share of the writes of a value it takes that may fail for
// having waited in vain: at half the time-out none failed unloaded and 2 of 20 at most with twice
// as many busy threads as cores; at the time-out itself it is a race (5 to 19 of 20 failed); any
// later every answer comes after the call gave up.
struct SweepDelay {
    uint32_t delayMs;
    double toleratedShare;
};
constexpr SweepDelay kSweepDelays[] = {{15, 0.25}, {30, 1.0}, {60, 1.0}, {90, 1.0}, {120, 1.0}};

class AnswerSweep : public ::testing::TestWithParam<TaggedPlan> {};

TEST_P(AnswerSweep, NoCallSucceedsWithoutItsOwnAnswer) {
    TaggedRun run;
    runTaggedWrites(GetParam(), run);
    if (HasFatalFailure()) return;
    const int succeeded = judgeCalls(run);
    // Answers within the time-out confirm the writes the joint takes.
    if (GetParam().delayMs < kSweepTimeoutMs) {
        EXPECT_GT(succeeded, 0);
    }
}

std::vector<TaggedPlan> sweepPlans() {
    std::vector<TaggedPlan> all;
    for (const revadida_DeviceType kind :
         {REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_ZLG_CANFD, REVADIDA_DEV_CANABLE}) {
        for (const SweepDelay& delay : kSweepDelays) {
            for (const bool stalls : {false, true}) {
                TaggedPlan plan(kind, delay.delayMs);
                plan.calls = kSweepCalls;
                plan.shortMs = kSweepTimeoutMs;
                plan.toleratedShare = delay.toleratedShare;
                if (stalls) plan.stalledFrom = {1, 3, 5};
                all.push_back(plan);
            }
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Kinds4And42And11, AnswerSweep, ::testing::ValuesIn(sweepPlans()),
                         [](const ::testing::TestParamInfo<TaggedPlan>& info) {
                             return "kind" + std::to_string(int(info.param.kind)) + "_late" +
                                    std::to_string(info.param.delayMs) + "ms" +
                                    (info.param.stalledFrom.empty() ? "" : "_stalls");
                         });

}  // namespace
}  // namespace revadidatest
