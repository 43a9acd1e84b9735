// vk_canable against the simulator's virtual gs_usb adapter: frames exchanged with another
// participant of the bus, the timing rows checked by the adapter's own rate arithmetic, a wrong
// rate, the adapter's injected odd transfers, a write it never takes, writes it takes late or
// answers late, and a burst in order.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "canable.h"
#include "fakeusbtransport.h"
#include "gsusb.h"
#include "simbusclient.h"
#include "testbench.h"

namespace gsusb {
namespace {

using Clock = std::chrono::steady_clock;

// Reads until a frame arrives or timeoutMs passes.
int readWithin(_canable_CanMsg* msg, int timeoutMs) {
    // Same polling as the fixture helper, always on device 0: reads of 10 ms until a result other
    // than 2 or the deadline.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = 2;
    while ((result = canable_readMessage(0, msg, 10)) == 2 && Clock::now() < deadline) {
    }
    return result;
}

// A bench with the virtual gs_usb adapter on bus 0 and a plain participant beside it.
class VirtualGsUsbTest : public ::testing::Test {
protected:
    // The bench runs with its clock defaulting to 48 MHz, and a peer joins bus 0 as a tool at the
    // same rate. The adapter's rate is set separately by init.
    void start(uint32_t busBps, uint32_t clockHz = 48000000) {
        fakeUsbTransport().clear();
        bench_ = std::make_unique<simkit::TestBench>(
            std::vector<std::string>{"--no-joints", "--rate", std::to_string(busBps),
                                     "--gsusb-clock", std::to_string(clockHz)});
        ASSERT_TRUE(peer_.connect());
        const auto hello = peer_.hello(simbus::Kind::Tool, 0, "peer");
        ASSERT_TRUE(hello && hello->status == simbus::HelloStatus::Ok);
        ASSERT_TRUE(peer_.start(busBps));
    }
    // The handle is freed before the peer and the bench go away.
    void TearDown() override {
        testing::internal::CaptureStdout();
        canable_freeDLL(0);
        testing::internal::GetCapturedStdout();
        peer_.close();
        bench_.reset();
    }
    int init(int kbps) {
        testing::internal::CaptureStdout();
        const int result = canable_initDLL(0, kbps);
        log_ = testing::internal::GetCapturedStdout();
        return result;
    }
    // Sends a text command to the bench and returns its reply. Callers check that it starts with
    // "ok" through rfind("ok", 0) == 0.
    std::string control(const std::string& text) { return bench_->control(text); }

    std::unique_ptr<simkit::TestBench> bench_;
    simbus::Client peer_;
    std::string log_;
};

struct TimingCase {
    uint32_t clockHz;
    int kbps;
    uint32_t busBps;
};

class VirtualGsUsbTiming : public VirtualGsUsbTest,
                           public ::testing::WithParamInterface<TimingCase> {};

// A standard frame goes from the adapter to the peer. An extended frame comes back with the flag
// bit removed from the id and reported in extended instead.
TEST_P(VirtualGsUsbTiming, ExchangesFramesAtTheBusRate) {
    const TimingCase& c = GetParam();
    start(c.busBps, c.clockHz);
    ASSERT_EQ(init(c.kbps), 0) << log_;

    _canable_CanMsg out{};
    out.id = 0x123;
    out.len = 2;
    out.data[0] = 0xAB;
    ASSERT_EQ(canable_writeMessage(0, &out), 0);
    simbus::Frame heard;
    ASSERT_EQ(peer_.receiveFrame(heard, 1000), simbus::RecvResult::Ok);
    EXPECT_EQ(heard.id, 0x123u);
    EXPECT_EQ(heard.data[0], 0xAB);

    simbus::Frame frame;
    frame.id = 0x1ABCDE | simbus::kIdExtended;
    frame.len = 8;
    frame.data[7] = 0x77;
    ASSERT_TRUE(peer_.sendFrame(frame));
    _canable_CanMsg in{};
    ASSERT_EQ(readWithin(&in, 1000), 0);
    EXPECT_EQ(in.id, 0x1ABCDEu);
    EXPECT_EQ(in.extended, 1);
    EXPECT_EQ(in.data[7], 0x77);
}

// 83 kbit/s against a bus of 83333 bit/s exercises the 83.333 kbit/s row.
INSTANTIATE_TEST_SUITE_P(
    Rows, VirtualGsUsbTiming,
    ::testing::Values(TimingCase{48000000, 500, 500000}, TimingCase{48000000, 1000, 1000000},
                      TimingCase{170000000, 500, 500000}, TimingCase{170000000, 1000, 1000000},
                      TimingCase{16000000, 1000, 1000000}, TimingCase{48000000, 800, 800000},
                      TimingCase{48000000, 83, 83333}));

// The bus runs at 1 Mbit/s and the adapter at 500 kbit/s, so the peer's frame never reaches the
// reader.
TEST_F(VirtualGsUsbTest, AnAdapterAtAnotherRateHearsNothing) {
    start(1000000);
    ASSERT_EQ(init(500), 0) << log_;
    simbus::Frame frame;
    frame.id = 0x10;
    ASSERT_TRUE(peer_.sendFrame(frame));
    _canable_CanMsg in{};
    EXPECT_EQ(readWithin(&in, 200), 2);
}

// 170 MHz has no 800 kbit/s row, so the open fails with "no bit timing" and the channel is never
// started.
TEST_F(VirtualGsUsbTest, RateWithoutTimingRowFailsTheOpen) {
    start(1000000, 170000000);
    EXPECT_EQ(init(800), 1);
    EXPECT_NE(log_.find("no bit timing"), std::string::npos) << log_;
    EXPECT_NE(control("gsusb bus=0").find("channel=stopped"), std::string::npos);
}

// Truncated and error transfers yield no frame. A length code of 12 is delivered as a frame with
// len 8.
TEST_F(VirtualGsUsbTest, TruncatedErrorAndLongTransfersAreHandled) {
    start(1000000);
    ASSERT_EQ(init(1000), 0) << log_;
    _canable_CanMsg in{};
    ASSERT_EQ(control("gsusb bus=0 inject truncated").rfind("ok", 0), 0u);
    EXPECT_EQ(readWithin(&in, 200), 2);
    ASSERT_EQ(control("gsusb bus=0 inject error").rfind("ok", 0), 0u);
    EXPECT_EQ(readWithin(&in, 200), 2);
    ASSERT_EQ(control("gsusb bus=0 inject dlc 12").rfind("ok", 0), 0u);
    ASSERT_EQ(readWithin(&in, 1000), 0);
    EXPECT_EQ(in.len, 8);
}

TEST_F(VirtualGsUsbTest, AWriteTheAdapterNeverTakesFailsInTime) {
    start(1000000);
    ASSERT_EQ(init(1000), 0) << log_;
    // With bulk-ignore the write fails within its time-out plus slack, and no frame comes back
    // after it.
    ASSERT_EQ(control("gsusb bus=0 bulk-ignore on").rfind("ok", 0), 0u);
    _canable_CanMsg out{};
    const auto begin = Clock::now();
    EXPECT_EQ(canable_writeMessage(0, &out), 3);
    EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(kGsUsbWriteTimeoutMs + 500));
    _canable_CanMsg in{};
    EXPECT_EQ(canable_readMessage(0, &in, 0), 2);
}

// A write whose hand-over outlives its time-out is cancelled, and what the adapter had taken
// decides: a frame taken at once whose reply stalls went out, and the write succeeds; a frame
// the busy adapter had not taken yet fails and never goes out, so the next frame (which would
// have to wait behind it) is the first the bus hears.
TEST_F(VirtualGsUsbTest, AWriteThatOutlivesItsTimeOutSucceedsOnlyWhenItsFrameWentOut) {
    // Each case gives the fault command, the expected result of the first write and the ids the
    // peer must hear, in order.
    struct Case {
        const char* fault;
        int result;
        std::vector<uint32_t> heard;
    };
    const Case cases[] = {{"bulk-late 60000", 0, {0x101, 0x102}}, {"bulk-busy 60000", 3, {0x102}}};
    start(1000000);
    ASSERT_EQ(init(1000), 0) << log_;
    for (const Case& c : cases) {
        ASSERT_EQ(control(std::string("gsusb bus=0 ") + c.fault).rfind("ok", 0), 0u);
        _canable_CanMsg out{};
        out.id = 0x101;
        const auto begin = Clock::now();
        EXPECT_EQ(canable_writeMessage(0, &out), c.result) << c.fault;
        // The fault outlasts the time-out, so the write always waits at least that long.
        EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(kGsUsbWriteTimeoutMs)) << c.fault;
        // The fault is cleared so the second write, 0x102, goes out normally.
        ASSERT_EQ(control("gsusb bus=0 clear").rfind("ok", 0), 0u);
        out.id = 0x102;
        EXPECT_EQ(canable_writeMessage(0, &out), 0) << c.fault;
        std::vector<uint32_t> heard;
        simbus::Frame frame;
        // Frames are collected until 0x102 arrives or 2 s pass without a frame. With bulk-late
        // both frames are heard; with bulk-busy only 0x102 is.
        while ((heard.empty() || heard.back() != 0x102) &&
               peer_.receiveFrame(frame, 2000) == simbus::RecvResult::Ok)
            heard.push_back(frame.id);
        EXPECT_EQ(heard, c.heard) << c.fault;
    }
}

TEST_F(VirtualGsUsbTest, ShortBitTimingConstantsFailTheOpen) {
    start(1000000);
    // This fault makes the open fail, and the log must report err:8.
    ASSERT_EQ(control("gsusb bus=0 short 4 8").rfind("ok", 0), 0u);
    EXPECT_EQ(init(1000), 1);
    EXPECT_NE(log_.find("gsusb_devOpen failed, err:8"), std::string::npos) << log_;
}

TEST_F(VirtualGsUsbTest, BurstFromTheBusArrivesCompleteAndInOrder) {
    start(1000000);
    ASSERT_EQ(init(1000), 0) << log_;
    // The id is kept within 11 bits. The index is carried in two data bytes, low byte first, so
    // the order check also covers indices above 255.
    constexpr int kFrames = 500;
    for (int i = 0; i < kFrames; ++i) {
        simbus::Frame frame;
        frame.id = static_cast<uint32_t>(i & 0x7FF);
        frame.len = 2;
        frame.data[0] = static_cast<uint8_t>(i);
        frame.data[1] = static_cast<uint8_t>(i >> 8);
        ASSERT_TRUE(peer_.sendFrame(frame));
    }
    for (int i = 0; i < kFrames; ++i) {
        _canable_CanMsg in{};
        ASSERT_EQ(readWithin(&in, 1000), 0) << i;
        ASSERT_EQ(in.data[0] | in.data[1] << 8, i);
    }
}

TEST_F(VirtualGsUsbTest, UnpluggingGivesNoFramesAndRefusedWrites) {
    start(1000000);
    ASSERT_EQ(init(1000), 0) << log_;
    // While unplugged, reads give nothing, writes return 3 and a new open fails; after replugging,
    // the open succeeds again.
    ASSERT_EQ(control("gsusb bus=0 unplugged on").rfind("ok", 0), 0u);
    _canable_CanMsg msg{};
    EXPECT_EQ(readWithin(&msg, 100), 2);
    EXPECT_EQ(canable_writeMessage(0, &msg), 3);
    EXPECT_EQ(init(1000), 1);
    ASSERT_EQ(control("gsusb bus=0 unplugged off").rfind("ok", 0), 0u);
    EXPECT_EQ(init(1000), 0) << log_;
}

}  // namespace
}  // namespace gsusb
