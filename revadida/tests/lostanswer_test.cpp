// One lost SDO answer, against the simulated joint through adapter kinds 4 and 11: the joint
// falls silent for one request (it acts on it, its answer never comes) in the middle of a run of
// calls. A request that the lost answer could not be taken for (another object, or the other
// kind for the same one) goes at once, so only the call that lost its answer fails; and once a
// later request has been answered, the lost one can no longer be answered (a server answers in
// order), so the same request goes again at once too. Only a run of the same request again has
// nothing to tell it by: that waits until the lost request lapses, twice its margin after it.
// Judged from a log of every SDO frame on the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

// Long enough that a loaded machine fails no call, short against the two margins (6 s) a lost
// answer holds the same request.
constexpr uint32_t kLostTimeoutMs = 1000;
// The same request again: as the main program's calls.
constexpr uint32_t kSameRequestTimeoutMs = 100;
constexpr int kLostCalls = 10;
constexpr int kLost = 3;  // the call whose answer is lost

struct Access {
    bool write;
    uint16_t index;
    revadida_DataType type;
};

struct Pattern {
    const char* name;
    std::vector<Access> cycle;  // the calls, again and again
};

class LostAnswer : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, Pattern>> {
protected:
    void SetUp() override { ASSERT_EQ(0, openAdapter(std::get<0>(GetParam()), kBus0)); }
    void TearDown() override { EXPECT_EQ(0, revadida_freeDLL(kBus0)); }

    void silent(bool on) {
        const std::string reply =
            bench_.sim().control(std::string("joint bus=0 node=1 silent ") + (on ? "on" : "off"));
        ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    }

    // Runs call i of the cycle; its status.
    static int call(const Access& access, int i) {
        uint32_t value = uint32_t(i);  // the low bytes carry a 16-bit value
        return access.write ? revadida_writeDirectory(kBus0, kJoint, access.index, 0, access.type,
                                                      &value, kLostTimeoutMs)
                            : revadida_readDirectory(kBus0, kJoint, access.index, 0, access.type,
                                                     &value, kLostTimeoutMs);
    }

    RevadidaBench bench_{{"--joints", "0:1"}};
    SdoBusLog log_{bench_.bus(kBus0), kJoint};
};

TEST_P(LostAnswer, OnlyTheCallThatLostItFails) {
    const std::vector<Access>& cycle = std::get<1>(GetParam()).cycle;
    std::vector<int> statuses;
    for (int i = 0; i < kLostCalls; ++i) {
        if (i == kLost) silent(true);
        statuses.push_back(call(cycle[size_t(i) % cycle.size()], i));
        if (i == kLost) silent(false);
    }
    for (int i = 0; i < kLostCalls; ++i)
        EXPECT_EQ(i == kLost ? (cycle[kLost % cycle.size()].write ? 8 : 7) : 0, statuses[size_t(i)])
            << "call " << i;
    // Every call sent one request; every request but the lost one was answered.
    EXPECT_TRUE(log_.waitAnswers(kLostCalls - 1, milliseconds(10000)));
    EXPECT_EQ(size_t(kLostCalls), log_.requests().size());
    EXPECT_EQ(size_t(kLostCalls - 1), log_.answers().size());
}

const Access kWriteAcceleration{true, 0x6083, REVADIDA_UINT32};
const Access kReadAcceleration{false, 0x6083, REVADIDA_UINT32};

INSTANTIATE_TEST_SUITE_P(
    Patterns, LostAnswer,
    ::testing::Combine(
        ::testing::Values(REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE),
        ::testing::Values(
            Pattern{"WriteThenReadLosesAReadsAnswer", {kWriteAcceleration, kReadAcceleration}},
            Pattern{"ReadThenWriteLosesAWritesAnswer", {kReadAcceleration, kWriteAcceleration}},
            // A stop's control-word write right after a lost status-word read.
            Pattern{"StatusWordThenControlWord",
                    {{false, 0x6041, REVADIDA_UINT16}, {true, 0x6040, REVADIDA_UINT16}}},
            Pattern{"TwoObjectsInTurn", {kReadAcceleration, {false, 0x6084, REVADIDA_UINT32}}})),
    [](const ::testing::TestParamInfo<LostAnswer::ParamType>& info) {
        return std::string(std::get<1>(info.param).name) + "_kind" +
               std::to_string(int(std::get<0>(info.param)));
    });

// The same write again and again: nothing tells a lost answer from a late one, so the next
// request goes only once the lost one has lapsed, and then the writes succeed again.
TEST(LostAnswerOfTheSameRequest, NextRequestWaitsUntilTheLostOneLapses) {
    RevadidaBench bench({"--joints", "0:1"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    LibrarySdoLog library(kJoint);
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    const auto silent = [&](const char* onOff) {
        const std::string reply =
            bench.sim().control(std::string("joint bus=0 node=1 silent ") + onOff);
        ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    };
    std::vector<int> statuses;
    for (int i = 0; i < 3 * kLostCalls; ++i) {
        if (i == kLost) silent("on");
        uint32_t value = uint32_t(i);
        statuses.push_back(revadida_writeDirectory(kBus0, kJoint, 0x6083, 0, REVADIDA_UINT32,
                                                   &value, kSameRequestTimeoutMs));
        if (i == kLost) silent("off");
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    EXPECT_EQ(8, statuses[kLost]);
    // After the lapse the writes succeed again.
    EXPECT_NE(statuses.end(), std::find(statuses.begin() + kLost + 1, statuses.end(), 0));
    // No request between the lost one and its lapse.
    const std::vector<LibrarySdoLog::Entry> sent = library.requests();
    ASSERT_GT(sent.size(), size_t(kLost + 1));
    const auto gap = sent[kLost + 1].at - sent[kLost].at;
    EXPECT_GE(gap, 2 * marginOf(kSameRequestTimeoutMs))
        << std::chrono::duration<double, std::milli>(gap).count() << " ms";
    EXPECT_EQ(log.requests().size(), sent.size());
}

}  // namespace
}  // namespace revadidatest
