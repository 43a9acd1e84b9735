// Answers that come long after a short call gave up, against the simulated joint through adapter
// kinds 4 and 11, with calls of a short time-out mixed with long ones that can succeed
// (taggedwrites.h: writes of a mode the joint takes and a value it refuses in turn, judged from
// the bus). However late the joint answers, it answers in order, so no call may return 0 without
// its own answer, and no call may fail while its answers come in time:
// - one short call before the library has seen how late the joint answers: the first call of
//   5 ms with the joint 344 ms late and the rest of 600 ms, or the joint turning 250 ms late at a
//   call of 30 ms among calls of 600 ms;
// - answers 2.8 and 2.3 times a 30 ms time-out late, with a few short stalls of the whole bus
//   pushing chosen ones later still, and 200 to 250 ms late, among calls of 600 ms.
#include <gtest/gtest.h>

#include <string>

#include "taggedwrites.h"

namespace revadidatest {
namespace {

constexpr uint32_t kShortCallLongMs = 600;

struct ShortCallPlan {
    const char* name;
    TaggedPlan plan;
};

void PrintTo(const ShortCallPlan& p, std::ostream* out) { PrintTo(p.plan, out); }

class ShortCall : public ::testing::TestWithParam<ShortCallPlan> {};

TEST_P(ShortCall, NoCallSucceedsWithAnotherRequestsAnswer) {
    TaggedRun run;
    runTaggedWrites(GetParam().plan, run);
    if (HasFatalFailure()) return;
    // The long calls succeed on their own answers: a run without them would prove nothing.
    EXPECT_GT(judgeCalls(run), 0);
}

std::vector<ShortCallPlan> shortCallPlans() {
    std::vector<ShortCallPlan> all;
    for (const revadida_DeviceType kind : {REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE}) {
        TaggedPlan firstShort(kind, 344);
        firstShort.calls = 24;
        firstShort.shortMs = kShortCallLongMs;
        firstShort.oddCall = 0;
        firstShort.oddMs = 5;
        // The first call alone fails (1 of 12 writes of a value the joint takes).
        firstShort.toleratedShare = 0.2;
        all.push_back({"firstCallShort", firstShort});
        TaggedPlan turnsLate(kind, 0);
        turnsLate.calls = 30;
        turnsLate.shortMs = kShortCallLongMs;
        turnsLate.oddCall = 12;
        turnsLate.oddMs = 30;
        turnsLate.delayChangeAt = 12;
        turnsLate.changedDelayMs = 250;
        // The short call alone fails (1 of 15).
        turnsLate.toleratedShare = 0.2;
        all.push_back({"jointTurnsLateAtAShortCall", turnsLate});
        // Close to three short calls' time-outs late: a stall, or a slow moment of the machine,
        // puts an answer later still.
        TaggedPlan late(kind, 84);
        late.calls = 120;
        late.longMs = kShortCallLongMs;
        late.stalledFrom = {3, 12, 21, 30};
        // The short calls fail, the long ones succeed: 45 of 60.
        late.toleratedShare = 0.8;
        all.push_back({"late84msStalls", late});
        TaggedPlan lessLate(kind, 69);
        lessLate.longMs = kShortCallLongMs;
        lessLate.stalledFrom = {3, 12, 21};
        lessLate.toleratedShare = 0.8;  // 38 of 50, the short calls
        all.push_back({"late69msStalls", lessLate});
        // Far beyond the short calls, well within the long ones.
        TaggedPlan farLate(kind, 200);
        farLate.delayMostMs = 250;
        farLate.longMs = kShortCallLongMs;
        farLate.toleratedShare = 0.8;  // 38 of 50, the short calls
        all.push_back({"late200to250ms", farLate});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11, ShortCall, ::testing::ValuesIn(shortCallPlans()),
                         [](const ::testing::TestParamInfo<ShortCallPlan>& info) {
                             return std::string(info.param.name) + "_kind" +
                                    std::to_string(int(info.param.plan.kind));
                         });

}  // namespace
}  // namespace revadidatest
