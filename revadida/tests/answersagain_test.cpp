// Answers the joint sends again, against the simulated joint through adapter kinds 4, 42 and 11
// on a bus paced at 1000 kbit/s (taggedwrites.h: writes of a mode the joint takes and a value it
// refuses in turn, back to back, judged from a log of every SDO frame on the bus):
// - a copy right behind an answer on the bus, as CAN's double reception puts one there: the copy
//   always comes before the library's next request on the bus, but can reach the library after
//   it handed that request over. For one call of every 40, or behind every answer;
// - a joint that repeats its previous answer before each new one.
// No call may return 0 without its own answer, and none of a value the joint takes may fail
// while the joint answers it in time.
// And reads of three objects, one after the other, from a joint that sends a copy behind each
// answer or repeats its previous answer first: each returns its own object's value.
// Each run shows on the bus that the joint sent its answers again.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <tuple>

#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"
#include "taggedwrites.h"

namespace revadidatest {
namespace {

constexpr uint32_t kAgainCallMs = 30;

class AnswersAgain : public ::testing::TestWithParam<TaggedPlan> {};

TEST_P(AnswersAgain, NoCallTakesAnotherRequestsAnswer) {
    TaggedRun run;
    runTaggedWrites(GetParam(), run);
    if (HasFatalFailure()) return;
    // A run without successes would prove nothing.
    EXPECT_GT(judgeCalls(run), 0);
}

std::vector<TaggedPlan> againPlans() {
    std::vector<TaggedPlan> all;
    for (const revadida_DeviceType kind :
         {REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_ZLG_CANFD, REVADIDA_DEV_CANABLE}) {
        TaggedPlan copyNowAndThen(kind, 0);
        copyNowAndThen.calls = 200;
        copyNowAndThen.shortMs = kAgainCallMs;
        copyNowAndThen.extraAnswers = "duplicate";
        copyNowAndThen.faultEvery = 40;
        copyNowAndThen.paced = true;
        // The joint answers at once: a write of a value it takes fails only where a loaded
        // machine held its answer beyond a third of the call (seen: 1 of 100 writes with every
        // core busy besides the tests).
        copyNowAndThen.toleratedShare = 0.05;
        all.push_back(copyNowAndThen);
        TaggedPlan copyBehindEach = copyNowAndThen;
        copyBehindEach.calls = 60;
        copyBehindEach.faultEvery = 0;
        all.push_back(copyBehindEach);
        TaggedPlan repeats = copyBehindEach;
        repeats.extraAnswers = "stale";
        all.push_back(repeats);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Kinds4And42And11, AnswersAgain, ::testing::ValuesIn(againPlans()));

// The reads a new user makes of the identity, on the paced bus: with a copy right behind each
// answer, or the previous answer repeated before each new one, each read returns its own
// object's value.
class ReadsAgain
    : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, const char* /* fault */>> {};

TEST_P(ReadsAgain, ReturnTheirOwnObjects) {
    RevadidaBench bench({"--joints", "0:1", "--pacing"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    const std::string reply =
        bench.sim().control(std::string("joint bus=0 node=1 ") + std::get<1>(GetParam()) + " on");
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    ASSERT_EQ(0, openAdapter(std::get<0>(GetParam()), kBus0));
    constexpr uint32_t kReadMs = 300;
    struct Read {
        uint16_t index;
        uint8_t subIndex;
        const char* held;  // the joint's value, as the control text names it
    };
    const Read reads[] = {{0x1000, 0, "get 1000:0"},
                          {0x1018, 1, "get 1018:1"},
                          {0x1018, 2, "get 1018:2"},
                          {0x1018, 1, "get 1018:1"}};
    for (const Read& read : reads) {
        uint32_t value = 0;
        EXPECT_EQ(0, revadida_readDirectory(kBus0, kJoint, read.index, read.subIndex,
                                            REVADIDA_UINT32, &value, kReadMs))
            << std::hex << read.index << ":" << int(read.subIndex);
        const std::string held =
            bench.sim().control(std::string("joint bus=0 node=1 ") + read.held);
        ASSERT_EQ(0u, held.rfind("ok", 0)) << held;
        EXPECT_EQ(std::stoul(held.substr(3), nullptr, 0), value)
            << std::hex << read.index << ":" << int(read.subIndex);
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    // The answers sent again were on the bus: a frame just like the one before it for each read
    // but the first (a joint that repeats its previous answer has none before its first).
    const size_t again = std::size(reads) - 1;
    EXPECT_TRUE(log.waitAnswers(log.requests().size() + again, std::chrono::milliseconds(5000)));
    EXPECT_GE(framesSentAgain(log.answers()), again);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And42And11, ReadsAgain,
                         ::testing::Combine(::testing::Values(REVADIDA_DEV_CONTROLCAN,
                                                              REVADIDA_DEV_ZLG_CANFD,
                                                              REVADIDA_DEV_CANABLE),
                                            ::testing::Values("stale", "duplicate")),
                         [](const ::testing::TestParamInfo<ReadsAgain::ParamType>& info) {
                             return std::string(std::get<1>(info.param)) + "_kind" +
                                    std::to_string(int(std::get<0>(info.param)));
                         });

}  // namespace
}  // namespace revadidatest
