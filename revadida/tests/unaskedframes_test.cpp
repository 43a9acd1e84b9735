// SDO frames that no request of the library asked for, against the simulated joint through
// adapter kinds 4 and 11, while the library polls the status word as the main program does
// (100 ms calls, 10 ms apart); and, for comparison, a healthy bus, on which the library sends
// nothing but its requests:
// - another master on the bus reads the joint's device type once: its answer comes on the
//   joint's answer identifier. No poll may fail for it, and each returns the joint's status word;
// - the joint sends a copy of one answer right behind it: at most one poll may fail;
// - a profile velocity start right after such a read, and the stop right after another, both
//   succeed, and the joint ends switched on with the drive disabled.
// The other master's read and its answer, and the copy, are seen on the bus in each run.
// And a frame shorter than an SDO frame on the answer identifier of the transfer in progress
// ends that transfer at once, as the stack ends it: with its abort 0x08000000.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "buspeer.h"
#include "heardfence.h"
#include "librarysdolog.h"
#include "nodefixture.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

constexpr int kPolls = 20;
constexpr int kDisturbedPoll = 5;  // the poll the disturbance comes after (or with)
constexpr uint16_t kControlWord = 0x6040;

class UnaskedFrames : public ::testing::TestWithParam<revadida_DeviceType> {
protected:
    void SetUp() override { ASSERT_EQ(0, openAdapter(GetParam(), kBus0)); }
    void TearDown() override { EXPECT_EQ(0, revadida_freeDLL(kBus0)); }

    std::string control(const std::string& command) {
        const std::string reply = bench_.sim().control("joint bus=0 node=1 " + command);
        EXPECT_EQ(0u, reply.rfind("ok", 0)) << command << ": " << reply;
        return reply.size() > 3 ? reply.substr(3) : std::string();
    }
    uint32_t held(uint16_t index) {
        char object[16];
        std::snprintf(object, sizeof object, "get %04x:0", index);
        return uint32_t(std::stoul(control(object), nullptr, 0));
    }

    // Another master reads the joint's device type; returns once its request and the joint's
    // answer to it are on the bus and the library has heard them (no call of the library runs
    // meanwhile): the library's next call is handed over after them, as a call after that read.
    void foreignRead() {
        const size_t asked = log_.requests().size();
        const size_t answered = log_.answers().size();
        const simbus::Frame read =
            simkit::BusPeer::frame(kSdoRequestBase + kJoint, {0x40, 0x00, 0x10, 0, 0, 0, 0, 0});
        peer_.send(read);
        ASSERT_TRUE(log_.waitAnswer(
            answered,
            [](const simbus::Frame& f) {
                return f.data[0] == 0x43 && f.data[1] == 0x00 && f.data[2] == 0x10 &&
                       f.data[3] == 0;
            },
            milliseconds(5000)));
        ASSERT_TRUE(fence_.pass(milliseconds(5000)));
        const auto requests = log_.requests();
        ASSERT_EQ(asked + 1, requests.size());
        EXPECT_TRUE(std::equal(read.data, read.data + 8, requests.back().frame.data));
    }

    // Polls the status word kPolls times; disturb() runs before poll kDisturbedPoll and after()
    // after it. How many polls failed; every one that succeeded returned the status word held.
    template <class Before, class After>
    int poll(Before disturb, After after) {
        const uint32_t statusWord = held(kStatusWord);
        int failed = 0;
        for (int i = 0; i < kPolls; ++i) {
            if (i == kDisturbedPoll) disturb();
            uint16_t value = 0;
            const int status = revadida_readDirectory(kBus0, kJoint, kStatusWord, 0,
                                                      REVADIDA_UINT16, &value, kPollTimeoutMs);
            if (i == kDisturbedPoll) after();
            if (status == 0) {
                EXPECT_EQ(statusWord, value) << "poll " << i;
            } else {
                ++failed;
            }
            std::this_thread::sleep_for(kPollGap);
        }
        return failed;
    }

    RevadidaBench bench_{{"--joints", "0:1"}};
    SdoBusLog log_{bench_.bus(kBus0), kJoint};
    simkit::BusPeer peer_{bench_.bus(kBus0)};
    HeardFence fence_{bench_.bus(kBus0)};
};

// Without anything unasked and with every answer in time, the library sends nothing but the
// calls' requests, also for the same request again and again, and the two probes the first call
// to a joint sends first (nothing asked before the open was heard).
TEST_P(UnaskedFrames, AHealthyBusCarriesNoMarker) {
    constexpr int kCalls = 60;
    // Long enough that no answer comes after its call gave up, on a loaded machine as well.
    constexpr uint32_t kHealthyMs = 2000;
    for (int i = 0; i < kCalls; ++i) {
        uint16_t statusWord = 0;
        int8_t mode = i % 4 == 1 ? kRefused : kTaken;
        uint32_t acceleration = 1000u + uint32_t(i);
        switch (i % 3) {
            case 0:
                EXPECT_EQ(0, revadida_readDirectory(kBus0, kJoint, kStatusWord, 0, REVADIDA_UINT16,
                                                    &statusWord, kHealthyMs));
                break;
            case 1:
                EXPECT_EQ(mode == kTaken ? 0 : 8,
                          revadida_writeDirectory(kBus0, kJoint, kModeOfOperation, 0, REVADIDA_INT8,
                                                  &mode, kHealthyMs));
                break;
            case 2:
                EXPECT_EQ(0, revadida_writeDirectory(kBus0, kJoint, kProfileAcceleration, 0,
                                                     REVADIDA_UINT32, &acceleration, kHealthyMs));
                break;
        }
    }
    const auto requests = log_.requests();
    ASSERT_EQ(size_t(kCalls + 2), requests.size());
    EXPECT_TRUE(isProbe(requests[0].frame.data));
    EXPECT_TRUE(isProbe(requests[1].frame.data));
    for (size_t k = 2; k < requests.size(); ++k) EXPECT_FALSE(isMarker(requests[k].frame.data));
}

TEST_P(UnaskedFrames, OneReadByAnotherMasterCostsNoCall) {
    EXPECT_EQ(0, poll([&] { foreignRead(); }, [] {}));
}

TEST_P(UnaskedFrames, OneCopyOfAnAnswerCostsAtMostOneCall) {
    const int failed = poll([&] { control("duplicate on"); }, [&] { control("duplicate off"); });
    EXPECT_LE(failed, 1);
    // The copy was there to be met.
    EXPECT_GE(framesSentAgain(log_.answers()), 1u);
}

TEST_P(UnaskedFrames, StartAndStopRightAfterAReadByAnotherMasterSucceed) {
    foreignRead();
    // From switch-on disabled: shut down, switch on, then enable with the target velocity.
    EXPECT_EQ(0, revadida_profileVelocityControl(kBus0, kJoint, 1000, 10000, 10000, false));
    EXPECT_EQ(0x0Fu, held(kControlWord));
    EXPECT_EQ(0x27u, held(kStatusWord) & 0x6F);  // operation enabled
    foreignRead();
    EXPECT_EQ(0, revadida_stopControl(kBus0, kJoint));
    EXPECT_EQ(0x07u, held(kControlWord));
    // Switched on, operation not enabled (CiA 402 state bits of the status word).
    EXPECT_EQ(0x23u, held(kStatusWord) & 0x6F);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11, UnaskedFrames,
                         ::testing::Values(REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE));

class ShortFrame : public NodeFixture {};

TEST_F(ShortFrame, EndsTheTransferInProgressWithTheStacksAbort) {
    constexpr uint32_t kLongMs = 3000;
    node_->setSilent(true);
    simkit::BusPeer peer(bench_.bus(kBus0));
    int status = -1;
    std::thread reader([&] {
        uint32_t value = 0;
        status = revadida_readDirectory(kBus0, kNode, 0x2001, 0, REVADIDA_UINT32, &value, kLongMs);
    });
    // The read's request is on the bus, behind the two probes that the first call to a node
    // sends: a frame of 7 bytes comes from the node's answer identifier.
    ASSERT_TRUE(node_->waitForFrames(3, milliseconds(5000)));
    peer.send(simkit::BusPeer::frame(kSdoAnswerBase + kNode, {0x43, 0x01, 0x20, 0, 1, 2, 3}));
    reader.join();
    EXPECT_EQ(7, status);
    // The node hears the probes, the request, the short frame and the master's abort. That abort
    // is the stack's for the short frame (index and sub-index 0), not the time-out's.
    ASSERT_TRUE(node_->waitForFrames(5, milliseconds(5000)));
    std::vector<simbus::Frame> aborts;
    for (const simbus::Frame& f : node_->frames())
        if (f.id == kSdoRequestBase + kNode && f.data[0] == kAbortCommand) aborts.push_back(f);
    ASSERT_EQ(1u, aborts.size());
    const uint8_t expected[8] = {0x80, 0, 0, 0, 0x00, 0x00, 0x00, 0x08};
    EXPECT_TRUE(std::equal(expected, expected + 8, aborts.front().data));
}

}  // namespace
}  // namespace revadidatest
