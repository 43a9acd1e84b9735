// The USB-CAN stand-in on an in-process simulator. Each VciDeviceTable stands for one process
// holding an adapter, so several adapters share a bus; one case goes through the exported
// functions of the shared library.
#include "controlcan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "failingstep.h"
#include "testbench.h"
#include "vcidevicetable.h"
#include "vcitiming.h"

namespace {

using controlcan::VciDeviceTable;
constexpr uint32_t kType = VCI_DEVICE_TYPE_USBCAN;

// A row holds a rate label in kbit/s, the two timing register bytes and the bit/s they must decode
// to.
struct RateRow {
    uint32_t kbps;
    uint8_t timing0;
    uint8_t timing1;
    uint32_t bitrate;
};

// The backend's rate table and the rate each row must decode to.
constexpr RateRow kRates[] = {
    {10, 0x31, 0x1C, 10000},   {20, 0x18, 0x1C, 20000},     {33, 0x09, 0x6F, 33333},
    {40, 0x87, 0xFF, 40000},   {50, 0x09, 0x1C, 50000},     {66, 0x04, 0x6F, 66666},
    {80, 0x83, 0xFF, 80000},   {83, 0x03, 0x6F, 83333},     {100, 0x04, 0x1C, 100000},
    {125, 0x03, 0x1C, 125000}, {200, 0x81, 0xFA, 200000},   {250, 0x01, 0x1C, 250000},
    {400, 0x80, 0xFA, 400000}, {500, 0x00, 0x1C, 500000},   {666, 0x80, 0xB6, 666666},
    {800, 0x00, 0x16, 800000}, {1000, 0x00, 0x14, 1000000},
};

TEST(VciTiming, EveryRowOfTheRateTableDecodesToItsRate) {
    // For example, 125 kbit/s is (0x03, 0x1C): prescaler 2*4 = 8, quanta 3+12+1 = 16, and
    // 16000000/128 = 125000.
    for (const auto& row : kRates)
        EXPECT_EQ(controlcan::bitrateFromTiming(row.timing0, row.timing1), row.bitrate)
            << row.kbps << " kbit/s";
}

// Builds an initialisation record with normal mode and filter 1 for a rate listed in kRates; a
// rate not in the table throws invalid_argument.
VciInitConfig initConfig(uint32_t kbps) {
    for (const auto& row : kRates) {
        if (row.kbps == kbps) {
            VciInitConfig config{0x80000008, 0xFFFFFFFF, 0, 1, row.timing0, row.timing1, 0};
            return config;
        }
    }
    throw std::invalid_argument("no such rate");
}

// Open, init, read board information, start: what the backend's open does.
bool bringUp(VciDeviceTable& table, uint32_t index, uint32_t kbps = 1000) {
    // The && chain stops at the first failing call. The default of 1000 kbit/s puts every adapter
    // brought up without a rate on the same rate.
    VciInitConfig config = initConfig(kbps);
    VciBoardInfo info{};
    return table.openDevice(kType, index) == 1 && table.initCan(kType, index, 0, &config) == 1 &&
           table.readBoardInfo(kType, index, &info) == 1 && table.startCan(kType, index, 0) == 1;
}

VciCanFrame frame(uint32_t id, uint8_t len, uint8_t first = 0, bool ext = false) {
    VciCanFrame f{};
    f.id = id;
    f.externFlag = ext ? 1 : 0;
    f.dataLen = len;
    // All eight data bytes are filled (first, first+1, ...) whatever len is, so a test can send a
    // dataLen above 8 and still compare the payload.
    for (uint8_t i = 0; i < 8; ++i) f.data[i] = static_cast<uint8_t>(first + i);
    return f;
}

class ControlCanTest : public ::testing::Test {
protected:
    // bench is declared before a and b, so the simulator exists before the tables are built and
    // outlives them when they are destroyed.
    simkit::TestBench bench{{"--no-joints"}};
    VciDeviceTable a;
    VciDeviceTable b;
};

TEST_F(ControlCanTest, TwoAdaptersExchangeFramesBothWaysAndAThirdAtAnotherRateHearsNothing) {
    // A third adapter on bus 0 at 500 kbit/s, to show that a rate mismatch isolates it.
    VciDeviceTable slow;
    ASSERT_TRUE(bringUp(a, 0));
    ASSERT_TRUE(bringUp(b, 0));
    ASSERT_TRUE(bringUp(slow, 0, 500));

    VciCanFrame out = frame(0x123, 8, 1);
    ASSERT_EQ(a.transmit(kType, 0, 0, &out, 1), 1u);
    VciCanFrame in{};
    ASSERT_EQ(b.receive(kType, 0, 0, &in, 1, 1000), 1u);
    EXPECT_EQ(in.id, 0x123u);
    EXPECT_EQ(in.dataLen, 8);
    EXPECT_EQ(in.externFlag, 0);
    EXPECT_EQ(in.remoteFlag, 0);
    EXPECT_EQ(0, memcmp(in.data, out.data, 8));

    VciCanFrame back = frame(0x1ABCDEF0, 3, 0x40, true);
    back.remoteFlag = 1;
    ASSERT_EQ(b.transmit(kType, 0, 0, &back, 1), 1u);
    ASSERT_EQ(a.receive(kType, 0, 0, &in, 1, 1000), 1u);
    EXPECT_EQ(in.id, 0x1ABCDEF0u);
    EXPECT_EQ(in.externFlag, 1);
    EXPECT_EQ(in.remoteFlag, 1);
    EXPECT_EQ(in.dataLen, 3);

    // No echo of its own frames, and nothing at the wrong rate.
    EXPECT_EQ(a.receive(kType, 0, 0, &in, 1, 50), 0u);
    // A wait of 0 checks that b's queue is already empty rather than waiting for late frames.
    EXPECT_EQ(b.receive(kType, 0, 0, &in, 1, 0), 0u);
    EXPECT_EQ(slow.receive(kType, 0, 0, &in, 1, 50), 0u);
    // slow's transmit is accepted locally, yet nothing reaches a at the other rate.
    ASSERT_EQ(slow.transmit(kType, 0, 0, &out, 1), 1u);
    EXPECT_EQ(a.receive(kType, 0, 0, &in, 1, 50), 0u);
}

TEST_F(ControlCanTest, ABurstOfAHundredThousandFramesArrivesCompleteAndInOrder) {
    ASSERT_TRUE(bringUp(a, 0));
    ASSERT_TRUE(bringUp(b, 0));
    constexpr uint32_t kCount = 100000;
    std::thread sender([&] {
        for (uint32_t i = 0; i < kCount; ++i) {
            VciCanFrame f = frame(i & 0x7FF, 8);
            // The first four data bytes carry the sequence number and the identifier cycles
            // through i & 0x7FF, so order can be checked on both.
            memcpy(f.data, &i, 4);
            ASSERT_EQ(a.transmit(kType, 0, 0, &f, 1), 1u);
        }
    });
    uint32_t received = 0;
    bool inOrder = true;
    VciCanFrame batch[64];
    while (received < kCount) {
        // Takes up to 64 frames per call. A timeout (0) or device error ends the loop, so a
        // stalled bus shows as received < kCount instead of hanging the test.
        const uint32_t n = b.receive(kType, 0, 0, batch, 64, 2000);
        if (n == 0 || n == VCI_DEVICE_ERROR) break;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t seq;
            memcpy(&seq, batch[k].data, 4);
            // Once one frame is out of place, inOrder stays false while received keeps counting.
            inOrder = inOrder && seq == received && batch[k].id == (received & 0x7FF);
            ++received;
        }
    }
    sender.join();
    EXPECT_EQ(received, kCount);
    EXPECT_TRUE(inOrder);
}

TEST_F(ControlCanTest, FramesFlowOnlyAfterOpenInitAndStart) {
    VciCanFrame f = frame(0x10, 1);
    VciInitConfig config = initConfig(1000);
    EXPECT_EQ(a.openDevice(2, 0), 0u) << "another device type";
    EXPECT_EQ(a.initCan(kType, 0, 0, &config), 0u) << "not open";
    EXPECT_EQ(a.transmit(kType, 0, 0, &f, 1), 0u);
    // A receive on a device that was never opened gives VCI_DEVICE_ERROR, not 0.
    EXPECT_EQ(a.receive(kType, 0, 0, &f, 1, 0), VCI_DEVICE_ERROR);
    ASSERT_EQ(a.openDevice(kType, 0), 1u);
    // Start must follow init: an open but uninitialised channel refuses to start.
    EXPECT_EQ(a.startCan(kType, 0, 0), 0u) << "not initialised";
    EXPECT_EQ(a.transmit(kType, 0, 0, &f, 1), 0u) << "not started";
    EXPECT_EQ(a.initCan(kType, 0, 1, &config), 0u) << "one channel only";
    EXPECT_EQ(a.initCan(kType, 0, 0, nullptr), 0u);
    ASSERT_EQ(a.initCan(kType, 0, 0, &config), 1u);
    ASSERT_EQ(a.startCan(kType, 0, 0), 1u);
    EXPECT_EQ(a.transmit(kType, 0, 0, &f, 1), 1u);
    EXPECT_EQ(a.openDevice(kType, 1), 0u) << "bus 1 does not exist";
    EXPECT_EQ(a.closeDevice(kType, 0), 1u);
    // A second close finds nothing open and fails, and transmit afterwards fails too.
    EXPECT_EQ(a.closeDevice(kType, 0), 0u);
    EXPECT_EQ(a.transmit(kType, 0, 0, &f, 1), 0u);
}

TEST_F(ControlCanTest, TransmitTakesEveryFrameOfABatchAndLimitsTheLength) {
    ASSERT_TRUE(bringUp(a, 0));
    ASSERT_TRUE(bringUp(b, 0));
    // The length 12 is expected to arrive as 8 and the length 0 as 0.
    VciCanFrame out[3] = {frame(1, 12), frame(2, 0), frame(3, 5)};
    ASSERT_EQ(a.transmit(kType, 0, 0, out, 3), 3u);
    VciCanFrame in[4] = {};
    uint32_t got = 0;
    while (got < 3) {
        // A receive may return fewer frames than are queued, so the loop accumulates, shrinking
        // the capacity to match the space left in in.
        const uint32_t n = b.receive(kType, 0, 0, in + got, 4 - got, 1000);
        ASSERT_NE(n, VCI_DEVICE_ERROR);
        ASSERT_GT(n, 0u);
        got += n;
    }
    EXPECT_EQ(in[0].dataLen, 8);
    EXPECT_EQ(in[1].dataLen, 0);
    EXPECT_EQ(in[2].id, 3u);
}

TEST_F(ControlCanTest, ClearBufferDropsQueuedFrames) {
    ASSERT_TRUE(bringUp(a, 0));
    ASSERT_TRUE(bringUp(b, 0));
    VciCanFrame f = frame(0x55, 2);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(a.transmit(kType, 0, 0, &f, 1), 1u);
    VciCanFrame in{};
    ASSERT_EQ(b.receive(kType, 0, 0, &in, 1, 1000), 1u);  // the burst has arrived
    // The first frame shows the burst is arriving; the 50 ms pause lets the other four reach b's
    // queue before it is cleared.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(b.clearBuffer(kType, 0, 0), 1u);
    EXPECT_EQ(b.receive(kType, 0, 0, &in, 1, 20), 0u);
}

TEST_F(ControlCanTest, ReceiveWaitsItsWaitTime) {
    ASSERT_TRUE(bringUp(a, 0));
    VciCanFrame in{};
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(a.receive(kType, 0, 0, &in, 1, 100), 0u);
    // 95 rather than 100 ms allows for timer slack.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(95));
}

TEST_F(ControlCanTest, StoppingTheSimulatorMakesReceiveReportDeviceError) {
    ASSERT_TRUE(bringUp(a, 0));
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bench.stop();
    });
    VciCanFrame in{};
    // A receive already blocked with a 5000 ms wait returns the device error once the simulator
    // stops 50 ms in.
    EXPECT_EQ(a.receive(kType, 0, 0, &in, 1, 5000), VCI_DEVICE_ERROR);
    stopper.join();
    EXPECT_EQ(a.receive(kType, 0, 0, &in, 1, 0), VCI_DEVICE_ERROR);
    VciCanFrame f = frame(1, 1);
    EXPECT_EQ(a.transmit(kType, 0, 0, &f, 1), 0u);
    // b tries its first open only after the stop, so the connect finds no simulator.
    EXPECT_EQ(b.openDevice(kType, 0), 0u) << "no simulator, no adapter";
}

// With one vendor call made to fail, the backend's sequence of calls fails at exactly that call
// (faults in force when a device opens reach it with the open).
TEST_F(ControlCanTest, EveryInjectedCallFailureShows) {
    // The first run uses the empty name, sets no fault and so expects the empty name back.
    const char* calls[] = {"",
                           "VCI_OpenDevice",
                           "VCI_ClearBuffer",
                           "VCI_InitCAN",
                           "VCI_ReadBoardInfo",
                           "VCI_StartCAN",
                           "VCI_Transmit",
                           "VCI_Receive",
                           "VCI_CloseDevice"};
    for (const std::string faulted : calls) {
        SCOPED_TRACE(faulted);
        if (!faulted.empty()) {
            ASSERT_EQ(bench.control("adapter kind=controlcan bus=0 fail " + faulted + " on"), "ok");
        }
        // A fresh table each round opens the device anew, so the fault set just before reaches it
        // through the open.
        VciDeviceTable t;
        VciCanFrame f = frame(7, 1);
        VciInitConfig config = initConfig(1000);
        VciBoardInfo info{};
        // The steps follow the backend's order, ClearBuffer coming before InitCAN, and the test
        // expects the reported failure to be the faulted call.
        const simkit::NamedStep steps[] = {
            {"VCI_OpenDevice", [&] { return t.openDevice(kType, 0) == 1; }},
            {"VCI_ClearBuffer", [&] { return t.clearBuffer(kType, 0, 0) == 1; }},
            {"VCI_InitCAN", [&] { return t.initCan(kType, 0, 0, &config) == 1; }},
            {"VCI_ReadBoardInfo", [&] { return t.readBoardInfo(kType, 0, &info) == 1; }},
            {"VCI_StartCAN", [&] { return t.startCan(kType, 0, 0) == 1; }},
            {"VCI_Transmit", [&] { return t.transmit(kType, 0, 0, &f, 1) == 1; }},
            {"VCI_Receive", [&] { return t.receive(kType, 0, 0, &f, 1, 0) != VCI_DEVICE_ERROR; }},
            {"VCI_CloseDevice", [&] { return t.closeDevice(kType, 0) == 1; }},
        };
        EXPECT_EQ(simkit::firstFailingStep(steps), faulted);
        // Clearing the fault before the next round keeps each round to a single injected failure.
        ASSERT_EQ(bench.control("adapter kind=controlcan bus=0 clear"), "ok");
    }
}

TEST_F(ControlCanTest, AnUnpluggedAdapterReportsDeviceErrorAndCannotBeOpened) {
    ASSERT_TRUE(bringUp(a, 0));
    ASSERT_EQ(bench.control("adapter kind=controlcan bus=0 unplugged on"), "ok");
    VciCanFrame in{};
    EXPECT_EQ(a.receive(kType, 0, 0, &in, 1, 1000), VCI_DEVICE_ERROR);
    // While the adapter is unplugged a new open fails too; after unplugged is off, b comes up
    // normally.
    EXPECT_EQ(b.openDevice(kType, 0), 0u);
    ASSERT_EQ(bench.control("adapter kind=controlcan bus=0 unplugged off"), "ok");
    EXPECT_TRUE(bringUp(b, 0));
}

TEST_F(ControlCanTest, TheDropFaultLosesItsShareOfFrames) {
    ASSERT_TRUE(bringUp(a, 0));
    ASSERT_TRUE(bringUp(b, 0));
    // With drop 25 set on bus 0, the test expects exactly 75 of the 100 frames to arrive.
    ASSERT_EQ(bench.control("bus bus=0 drop 25"), "ok");
    VciCanFrame f = frame(0x200, 1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.transmit(kType, 0, 0, &f, 1), 1u);
    int received = 0;
    VciCanFrame in{};
    while (b.receive(kType, 0, 0, &in, 1, 200) == 1) ++received;
    EXPECT_EQ(received, 75);
}

TEST_F(ControlCanTest, TheExportedFunctionsReachTheBus) {
    ASSERT_TRUE(bringUp(a, 0));
    VciInitConfig config = initConfig(1000);
    VciBoardInfo info{};
    // The exported functions use the process-wide table, which is separate from a, so the two act
    // as two adapters on bus 0.
    ASSERT_EQ(VCI_OpenDevice(kType, 0, 0), 1u);
    ASSERT_EQ(VCI_ClearBuffer(kType, 0, 0), 1u);
    ASSERT_EQ(VCI_InitCAN(kType, 0, 0, &config), 1u);
    ASSERT_EQ(VCI_ReadBoardInfo(kType, 0, &info), 1u);
    EXPECT_EQ(info.canChannels, 1);
    ASSERT_EQ(VCI_StartCAN(kType, 0, 0), 1u);
    VciCanFrame f = frame(0x77, 4, 9);
    ASSERT_EQ(VCI_Transmit(kType, 0, 0, &f, 1), 1u);
    VciCanFrame in{};
    ASSERT_EQ(a.receive(kType, 0, 0, &in, 1, 1000), 1u);
    EXPECT_EQ(in.id, 0x77u);
    ASSERT_EQ(a.transmit(kType, 0, 0, &f, 1), 1u);
    ASSERT_EQ(VCI_Receive(kType, 0, 0, &in, 1, 1000), 1u);
    EXPECT_EQ(VCI_CloseDevice(kType, 0), 1u);
    // After the close, the process table has no device 0, so receive reports the device error.
    EXPECT_EQ(VCI_Receive(kType, 0, 0, &in, 1, 0), VCI_DEVICE_ERROR);
}

}  // namespace
