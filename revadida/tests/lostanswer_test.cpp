// One lost SDO answer, against the simulated joint through adapter kinds 4 and 11: the joint
// falls silent for one request (it acts on it, its answer never comes) in the middle of a run of
// calls. Only the call that lost its answer fails. The call after it sends a marker first: the
// last answer that came is like its own, and with the lost one missing its answer would come
// right behind that one on the joint's identifier, like a copy. Once a later request has been
// answered the lost one can no longer be answered (a server answers in order): the rest send
// nothing but their requests, and the first call the two probes every first call to a joint sends;
// so do calls of one object in turn (a write and a read of it), whose answers are never like the
// answer before them. Judged from the library's own log of what it handed over, and from a log of
// every SDO frame on the bus.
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
    LibrarySdoLog library_{kJoint};
};

// Of the requests the library handed over, how many were markers and how many not, per call.
struct Sent {
    std::vector<int> markers;
    std::vector<int> requests;
};

Sent sentPerCall(const LibrarySdoLog& library, int calls) {
    Sent sent{std::vector<int>(size_t(calls), 0), std::vector<int>(size_t(calls), 0)};
    for (const LibrarySdoLog::Entry& e : library.requests()) {
        EXPECT_GE(e.call, 0) << "a request outside the calls";
        if (e.call < 0) continue;
        const bool marker = isMarker(e.frame.data);
        EXPECT_FALSE(marker && sent.requests[size_t(e.call)] > 0)
            << "the marker of call " << e.call << " went out after its request";
        ++(marker ? sent.markers : sent.requests)[size_t(e.call)];
    }
    return sent;
}

TEST_P(LostAnswer, OnlyTheCallThatLostItFails) {
    const std::vector<Access>& cycle = std::get<1>(GetParam()).cycle;
    std::vector<int> statuses;
    for (int i = 0; i < kLostCalls; ++i) {
        if (i == kLost) silent(true);
        library_.setCall(i);
        statuses.push_back(call(cycle[size_t(i) % cycle.size()], i));
        library_.setCall(-1);
        if (i == kLost) silent(false);
    }
    for (int i = 0; i < kLostCalls; ++i)
        EXPECT_EQ(i == kLost ? (cycle[kLost % cycle.size()].write ? 8 : 7) : 0, statuses[size_t(i)])
            << "call " << i;
    // Every call sent one request, the first two probes first (nothing asked before the open was
    // heard), the call after the lost one a marker first; every request but the lost call's was
    // answered.
    const Sent sent = sentPerCall(library_, kLostCalls);
    size_t requests = 0;
    for (int i = 0; i < kLostCalls; ++i) {
        EXPECT_EQ(1, sent.requests[size_t(i)]) << "call " << i;
        const int markers = i == 0 ? 2 : i == kLost + 1 ? 1 : 0;
        EXPECT_EQ(markers, sent.markers[size_t(i)]) << "call " << i;
        requests += size_t(sent.requests[size_t(i)] + sent.markers[size_t(i)]);
    }
    // The joint was silent for the lost call's marker too.
    const size_t lost = 1 + size_t(sent.markers[kLost]);
    EXPECT_TRUE(log_.waitAnswers(requests - lost, milliseconds(10000)));
    EXPECT_EQ(requests, log_.requests().size());
    EXPECT_EQ(requests - lost, log_.answers().size());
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

// A status-word poll whose answer was lost: only that poll fails. Every poll sends a marker before
// its request (the first two probes, the others one as the previous poll's answer is like their
// own), the one after the lost poll as well, and nothing else.
class LostPollAnswer : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(LostPollAnswer, CostsOneCall) {
    RevadidaBench bench({"--joints", "0:1"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    LibrarySdoLog library(kJoint);
    ASSERT_EQ(0, openAdapter(GetParam(), kBus0));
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
    const Sent sent = sentPerCall(library, kLostCalls);
    for (int i = 0; i < kLostCalls; ++i) {
        EXPECT_EQ(1, sent.requests[size_t(i)]) << "poll " << i;
        EXPECT_EQ(i == 0 ? 2 : 1, sent.markers[size_t(i)]) << "poll " << i;
    }
    EXPECT_EQ(log.requests().size(), library.requests().size());
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11, LostPollAnswer,
                         ::testing::Values(REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE));

}  // namespace
}  // namespace revadidatest
