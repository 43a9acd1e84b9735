// A frame that nothing pending explains shows that the node heard a request the library did not
// (another client's that it missed): from then on the node may owe answers of any object, the
// objects the library asks for as markers among them, and a frame fitting a pending read may be
// one of them. Against a scripted node through adapter kinds 4, 11 and 42: a read of the object
// succeeds (the node answering), then the node falls silent and the read is made again; while it
// waits, the node sends an answer of an unrelated object that nothing asked for and then an answer
// of the read's object with a wrong value. The read must not return that value: it fails at its
// deadline and leaves the caller's variable as it was. Objects: the device type 0x1000:0 (which
// the library also asks for as a marker) and the position actual value 0x6064:0. Judged from a
// log of the bus: both frames came while the read waited.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>

#include "librarysdolog.h"
#include "nodefixture.h"
#include "revadida.h"
#include "revadidabench.h"
#include "scriptednode.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kUnexplainedLongMs = 3000;
// Ample for the test to hear the read's request and send two frames.
constexpr uint32_t kUnexplainedMs = 1000;
constexpr uint32_t kUntouched = 0xA5A5A5A5;
constexpr uint32_t kRightValue = 0x00020192;
constexpr uint32_t kWrongValue = 0x11223344;
constexpr uint16_t kUnrelatedObject = 0x606C;  // velocity actual value

simbus::Frame uploadAnswer(uint16_t index, uint8_t subIndex, uint32_t value) {
    simbus::Frame frame;
    frame.id = kSdoAnswerBase + kNode;
    frame.len = 8;
    const uint8_t data[8] = {
        0x43,           uint8_t(index),      uint8_t(index >> 8),  subIndex,
        uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    std::copy(data, data + 8, frame.data);
    return frame;
}

bool isUploadOf(const simbus::Frame& frame, uint16_t index, uint8_t subIndex) {
    return frame.id == kSdoRequestBase + kNode && frame.data[0] == 0x40 &&
           uint16_t(frame.data[1] | frame.data[2] << 8) == index && frame.data[3] == subIndex;
}

class UnexplainedFrame
    : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, uint16_t /* index */>> {};

TEST_P(UnexplainedFrame, PendingReadDoesNotTakeTheFrameOfItsObjectBehindIt) {
    const revadida_DeviceType kind = std::get<0>(GetParam());
    const uint16_t index = std::get<1>(GetParam());
    RevadidaBench bench;
    ScriptedNode node(bench.bus(kBus0), kNode);
    SdoBusLog log(bench.bus(kBus0), kNode);
    node.setObject(index, 0,
                   {uint8_t(kRightValue), uint8_t(kRightValue >> 8), uint8_t(kRightValue >> 16),
                    uint8_t(kRightValue >> 24)});
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    uint32_t value = 0;
    ASSERT_EQ(0, revadida_readDirectory(kBus0, kNode, index, 0, REVADIDA_UINT32, &value,
                                        kUnexplainedLongMs));
    EXPECT_EQ(kRightValue, value);

    node.setSilent(true);
    const size_t heard = node.frames().size();
    int status = -1;
    uint32_t got = kUntouched;
    Clock::time_point end;
    std::thread reader([&] {
        status =
            revadida_readDirectory(kBus0, kNode, index, 0, REVADIDA_UINT32, &got, kUnexplainedMs);
        end = Clock::now();
    });
    // The read's own request (a marker may go before it) is on the bus.
    bool asked = false;
    for (size_t n = heard + 1; !asked && node.waitForFrames(n, milliseconds(5000)); ++n)
        asked = isUploadOf(node.frames()[n - 1], index, 0);
    const size_t answered = log.answers().size();
    if (asked) {
        node.send(uploadAnswer(kUnrelatedObject, 0, 0x1234));
        node.send(uploadAnswer(index, 0, kWrongValue));
    }
    reader.join();
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    ASSERT_TRUE(asked) << "the read's request never came";
    ASSERT_TRUE(log.waitAnswers(answered + 2, milliseconds(5000)));
    EXPECT_LT(log.answers()[answered + 1].at, end) << "the read ended before the frames came";
    EXPECT_NE(kWrongValue, got) << "the read took the frame behind the unexplained one";
    EXPECT_NE(0, status);
    EXPECT_EQ(kUntouched, got);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, UnexplainedFrame,
                         ::testing::Combine(::testing::Values(REVADIDA_DEV_CONTROLCAN,
                                                              REVADIDA_DEV_CANABLE,
                                                              REVADIDA_DEV_ZLG_CANFD),
                                            ::testing::Values(uint16_t(0x1000), uint16_t(0x6064))),
                         [](const ::testing::TestParamInfo<UnexplainedFrame::ParamType>& info) {
                             char object[8];
                             std::snprintf(object, sizeof object, "%04X", std::get<1>(info.param));
                             return "kind" + std::to_string(int(std::get<0>(info.param))) +
                                    "_object" + object;
                         });

}  // namespace
}  // namespace revadidatest
