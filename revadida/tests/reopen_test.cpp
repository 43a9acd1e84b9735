// Answers owed across a close and a new open of the adapter, against the simulated joint through
// every adapter kind: the joint answers 100 ms (or 50 ms) late; a write of the mode of operation
// that it takes (1) times out after 30 ms, the adapter is closed and opened again at once, and a
// write of a value it refuses (99) follows with a long time-out. The answer owed to the first
// write, a confirmation of the same object, comes while the second waits: it must not be taken
// for the second's, so no write of 99 may return 0, however late the owed answer reaches the
// library. Judged with a log of every SDO frame on the bus (the joint refused every 99).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>

#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t kReopenShortMs = 30;
constexpr uint32_t kReopenLongMs = 300;
constexpr int kReopenRounds = 20;

class Reopen : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, uint32_t>> {};

TEST_P(Reopen, OwedAnswerIsNotTakenAfterTheAdapterOpensAgain) {
    const revadida_DeviceType kind = std::get<0>(GetParam());
    const uint32_t delayMs = std::get<1>(GetParam());
    RevadidaBench bench({"--joints", "0:1"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    LibrarySdoLog library(kJoint);
    const std::string reply =
        bench.sim().control("joint bus=0 node=1 sdo-delay " + std::to_string(delayMs));
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    int refusedAsSuccess = 0;
    for (int round = 0; round < kReopenRounds; ++round) {
        library.setCall(round);
        int8_t value = kTaken;
        EXPECT_EQ(8, revadida_writeDirectory(kBus0, kJoint, kModeOfOperation, 0, REVADIDA_INT8,
                                             &value, kReopenShortMs))
            << "round " << round;
        ASSERT_EQ(0, revadida_freeDLL(kBus0));
        ASSERT_EQ(0, openAdapter(kind, kBus0));
        value = kRefused;
        const int status = revadida_writeDirectory(kBus0, kJoint, kModeOfOperation, 0,
                                                   REVADIDA_INT8, &value, kReopenLongMs);
        library.setCall(-1);
        EXPECT_NE(0, status) << "round " << round << ": the refused write returned 0";
        refusedAsSuccess += status == 0 ? 1 : 0;
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    // The joint refused every request writing 99.
    EXPECT_TRUE(log.waitAllAnswered(library.requests().size(), milliseconds(10000)));
    const auto requests = log.requests();
    const auto answers = log.answers();
    ASSERT_EQ(requests.size(), answers.size());
    int refusals = 0;
    for (size_t k = 0; k < requests.size(); ++k) {
        if (isMarker(requests[k].frame.data) || int8_t(requests[k].frame.data[4]) != kRefused)
            continue;
        ++refusals;
        EXPECT_EQ(kAbortCommand, answers[k].frame.data[0]) << "request " << k;
    }
    EXPECT_GT(refusals, 0);
    std::printf(
        "kind %d, answers %u ms late: %zu requests, %d writes of 99 on the bus, %d of %d "
        "returned 0\n",
        int(kind), delayMs, requests.size(), refusals, refusedAsSuccess, kReopenRounds);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Reopen,
                         ::testing::Combine(::testing::Values(REVADIDA_DEV_CONTROLCAN,
                                                              REVADIDA_DEV_ZLG_CANFD,
                                                              REVADIDA_DEV_CANABLE),
                                            ::testing::Values(100u, 50u)),
                         [](const ::testing::TestParamInfo<Reopen::ParamType>& info) {
                             return "kind" + std::to_string(int(std::get<0>(info.param))) +
                                    "_late" + std::to_string(std::get<1>(info.param)) + "ms";
                         });

}  // namespace
}  // namespace revadidatest
