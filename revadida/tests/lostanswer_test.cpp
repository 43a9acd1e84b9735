// One lost SDO answer, against the simulated joint through adapter kinds 4 and 11: the joint
// falls silent for one request (it acts on it, its answer never comes) in the middle of a run of
// calls. Only the call that lost its answer fails. A request that the lost answer could not be
// taken for (another object, or the other kind for the same one) goes at once, and once a later
// request has been answered the lost one can no longer be answered (a server answers in order):
// such runs send nothing but their requests. The same request asked again with nothing else in
// between has a marker go first, whose answer comes after any the lost request could still get.
// The library has met the joint first (revadidabench.h), as a connect's reads meet it. Judged from
// a log of every SDO frame on the bus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

// Long enough that a loaded machine fails no call.
constexpr uint32_t kLostTimeoutMs = 1000;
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
    void SetUp() override {
        ASSERT_EQ(0, openAdapter(std::get<0>(GetParam()), kBus0));
        meetJoint(kBus0, kJoint);
        met_ = log_.requests().size();
    }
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
    size_t met_ = 0;  // the requests of meetJoint()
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
    EXPECT_TRUE(log_.waitAnswers(met_ + kLostCalls - 1, milliseconds(10000)));
    EXPECT_EQ(met_ + kLostCalls, log_.requests().size());
    EXPECT_EQ(met_ + kLostCalls - 1, log_.answers().size());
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

// A status-word poll whose answer was lost: the next poll asks for a marker before its request
// and succeeds, and so do the rest; only the poll that lost its answer fails.
class LostPollAnswer : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(LostPollAnswer, CostsOneCall) {
    RevadidaBench bench({"--joints", "0:1"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    LibrarySdoLog library(kJoint);
    ASSERT_EQ(0, openAdapter(GetParam(), kBus0));
    meetJoint(kBus0, kJoint);
    const auto silent = [&](const char* onOff) {
        const std::string reply =
            bench.sim().control(std::string("joint bus=0 node=1 silent ") + onOff);
        ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    };
    std::vector<int> statuses;
    for (int i = 0; i < kLostCalls; ++i) {
        if (i == kLost) silent("on");
        library.setCall(i);
        uint16_t status = 0;
        statuses.push_back(revadida_readDirectory(kBus0, kJoint, kStatusWord, 0, REVADIDA_UINT16,
                                                  &status, kPollTimeoutMs));
        library.setCall(-1);
        if (i == kLost) silent("off");
        std::this_thread::sleep_for(kPollGap);
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    for (int i = 0; i < kLostCalls; ++i)
        EXPECT_EQ(i == kLost ? 7 : 0, statuses[size_t(i)]) << "poll " << i;
    // One request each, and a marker before the request of the poll after the lost one.
    std::vector<int> markers(kLostCalls, 0);
    std::vector<int> polls(kLostCalls, 0);
    for (const LibrarySdoLog::Entry& sent : library.requests()) {
        if (sent.call < 0) continue;  // meetJoint()'s
        ++(isMarker(sent.frame.data) ? markers : polls)[size_t(sent.call)];
        if (isMarker(sent.frame.data)) {
            EXPECT_EQ(0, polls[size_t(sent.call)])
                << "the marker of poll " << sent.call << " went out after its request";
        }
    }
    for (int i = 0; i < kLostCalls; ++i) {
        EXPECT_EQ(1, polls[size_t(i)]) << "poll " << i;
        EXPECT_EQ(i == kLost + 1 ? 1 : 0, markers[size_t(i)]) << "poll " << i;
    }
    EXPECT_EQ(log.requests().size(), library.requests().size());
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11, LostPollAnswer,
                         ::testing::Values(REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE));

}  // namespace
}  // namespace revadidatest
