// Answers that come late, close to or beyond twice their margin, against the simulated joint
// through adapter kinds 4 and 11, with calls of a short time-out mixed with long ones that can
// succeed (taggedwrites.h: writes of a mode the joint takes and a value it refuses in turn,
// judged from the bus):
// - answers 2.8 and 2.3 times a 30 ms time-out late, with a few short stalls of the whole bus
//   pushing chosen ones beyond the 90 ms margin (but within twice it): no call may return 0
//   without its own answer;
// - answers 200 to 250 ms late, beyond twice the margin of the 30 ms calls: one such answer may
//   complete one later call, never a run of them, and no call may be completed by an answer that
//   came within twice its own margin (the long calls' answers among them).
#include <gtest/gtest.h>

#include <string>

#include "taggedwrites.h"

namespace revadidatest {
namespace {

constexpr uint32_t kBeyondMarginLongMs = 600;

class BeyondMargin : public ::testing::TestWithParam<TaggedPlan> {};

TEST_P(BeyondMargin, EachSuchAnswerCompletesAtMostOneLaterCall) {
    TaggedRun run;
    runTaggedWrites(GetParam(), run);
    if (HasFatalFailure()) return;
    // The long calls succeed on their own answers: a run without them would prove nothing.
    EXPECT_GT(judgeSuccesses(run), 0);
}

std::vector<TaggedPlan> beyondMarginPlans() {
    std::vector<TaggedPlan> all;
    for (const revadida_DeviceType kind : {REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE}) {
        // Just short of the margin: a stall, or a slow moment of the machine, puts an answer
        // beyond it.
        TaggedPlan late(kind, 84);
        late.calls = 120;
        late.longMs = kBeyondMarginLongMs;
        late.stalledFrom = {3, 12, 21, 30};
        all.push_back(late);
        TaggedPlan lessLate(kind, 69);
        lessLate.longMs = kBeyondMarginLongMs;
        lessLate.stalledFrom = {3, 12, 21};
        all.push_back(lessLate);
        // Far beyond twice the margin of the short calls, well within the long ones'.
        TaggedPlan farLate(kind, 200);
        farLate.delayMostMs = 250;
        farLate.longMs = kBeyondMarginLongMs;
        all.push_back(farLate);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11, BeyondMargin, ::testing::ValuesIn(beyondMarginPlans()),
                         [](const ::testing::TestParamInfo<TaggedPlan>& info) {
                             return "kind" + std::to_string(int(info.param.kind)) + "_late" +
                                    std::to_string(info.param.delayMs) + "ms";
                         });

}  // namespace
}  // namespace revadidatest
