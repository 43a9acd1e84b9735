// The simulated USB transport through the simulator's socket, with a loop-back gs_usb device:
// scan order and in-use state, open and timing, echoes, a burst in order, a write the adapter
// never takes, and unplugging.
#include <gtest/gtest.h>

#include <chrono>

#include "canable.h"
#include "fakeusbtransport.h"
#include "gsusb.h"
#include "loopbackusbdevice.h"
#include "simbusclient.h"
#include "testbus.h"

namespace gsusb {
namespace {

using Clock = std::chrono::steady_clock;

// Before each test the fake transport is emptied and the loopback device is plugged into the
// simulator's USB slot 0.
class SimUsbTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeUsbTransport().clear();
        bus_.simulator.setUsbDevice(0, &device_);
    }
    void TearDown() override {
        // Both indices are freed because tests open either one; stdout is captured so the driver's
        // messages stay out of the test output.
        testing::internal::CaptureStdout();
        canable_freeDLL(0);
        canable_freeDLL(1);
        testing::internal::GetCapturedStdout();
        // The device is unplugged only after both handles are freed.
        bus_.simulator.setUsbDevice(0, nullptr);
        fakeUsbTransport().clear();
    }
    // The driver's stdout from the open goes into log_, so tests can look for its failure
    // messages.
    int init(int devIndex, int kbps) {
        testing::internal::CaptureStdout();
        const int result = canable_initDLL(devIndex, kbps);
        log_ = testing::internal::GetCapturedStdout();
        return result;
    }
    // Reads until a result other than "nothing yet" or the deadline.
    int readWithin(int devIndex, _canable_CanMsg* msg, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // 2 means "nothing yet": reads of 10 ms repeat until another result or the deadline, and 2
        // is returned if the deadline passes first.
        int result = 2;
        while ((result = canable_readMessage(devIndex, msg, 10)) == 2 && Clock::now() < deadline) {
        }
        return result;
    }

    sim::TestBus bus_;
    LoopbackUsbDevice device_;
    std::string log_;
};

TEST_F(SimUsbTransportTest, ScanListsRealAdaptersFirstThenSimulatedOnesWithTheirState) {
    // The fake adapter is listed before the simulated one, so it is device index 0 and sim:0 is
    // index 1.
    fakeUsbTransport().add({});
    GsUsbDeviceList* list = nullptr;
    ASSERT_TRUE(gsusb_listScan(&list));
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(std::wstring(gsusb_devPath(&list->devices[0])), L"fake:0");
    EXPECT_EQ(std::wstring(gsusb_devPath(&list->devices[1])), L"sim:0");
    EXPECT_EQ(list->devices[1].state, 0u);
    gsusb_listFree(list);

    // A second client that says hello as GsUsb 0 holds the simulated adapter, so its state becomes
    // 1. The open of index 1 then fails with err:1.
    simbus::Client holder;
    ASSERT_TRUE(holder.connect());
    ASSERT_TRUE(holder.hello(simbus::Kind::GsUsb, 0, "other process"));
    ASSERT_TRUE(gsusb_listScan(&list));
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->devices[1].state, 1u);
    gsusb_listFree(list);
    EXPECT_EQ(init(1, 1000), 1);
    EXPECT_NE(log_.find("gsusb_devOpen failed, err:1"), std::string::npos) << log_;
}

TEST_F(SimUsbTransportTest, OpensWithTheRowsTimingEchoesAreDroppedAndABurstArrivesInOrder) {
    ASSERT_EQ(init(0, 500), 0) << log_;
    GsUsbTiming timing{};
    ASSERT_TRUE(device_.timing(&timing));
    // 500 kbit/s gives brp 6 and phase segment 12, the 48 MHz 500 kbit/s row of the timing table.
    EXPECT_EQ(timing.brp, 6u);
    EXPECT_EQ(timing.phaseSeg1, 12u);
    EXPECT_TRUE(device_.started());

    _canable_CanMsg out{};
    out.id = 0x42;
    out.len = 1;
    ASSERT_EQ(canable_writeMessage(0, &out), 0);
    // The loopback device echoes the write and the driver drops the echo, so the read finds
    // nothing and the sentinel id 0xEEEE is left untouched.
    _canable_CanMsg in{};
    in.id = 0xEEEE;
    EXPECT_EQ(readWithin(0, &in, 200), 2);
    EXPECT_EQ(in.id, 0xEEEEu);

    // All 300 frames are queued before the first read; each must come back in order with its id
    // and first data byte.
    constexpr int kFrames = 300;
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(
            device_.pushFrame(static_cast<uint32_t>(0x200 + i), 2, static_cast<uint8_t>(i)));
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(readWithin(0, &in, 1000), 0) << i;
        ASSERT_EQ(in.id, static_cast<uint32_t>(0x200 + i));
        ASSERT_EQ(in.data[0], static_cast<uint8_t>(i));
    }
}

TEST_F(SimUsbTransportTest, AWriteTheAdapterNeverTakesFailsWithinItsTimeOut) {
    ASSERT_EQ(init(0, 1000), 0) << log_;
    // With writes never taken, the write returns 3 after about kGsUsbWriteTimeoutMs. The test
    // allows 5 ms early and 500 ms late.
    device_.setTakeWrites(false);
    _canable_CanMsg out{};
    const auto start = Clock::now();
    EXPECT_EQ(canable_writeMessage(0, &out), 3);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(kGsUsbWriteTimeoutMs - 5));
    EXPECT_LT(elapsed, std::chrono::milliseconds(kGsUsbWriteTimeoutMs + 500));
}

TEST_F(SimUsbTransportTest, UnpluggedAdapterGivesNoFramesAndRefusesWrites) {
    ASSERT_EQ(init(0, 1000), 0) << log_;
    // Unplugging while the handle is open leaves reads empty and writes refused. The free still
    // returns 0, and a fresh open then fails with "device didn't exist".
    bus_.simulator.setUsbDevice(0, nullptr);
    _canable_CanMsg msg{};
    EXPECT_EQ(readWithin(0, &msg, 100), 2);
    EXPECT_EQ(canable_writeMessage(0, &msg), 3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(canable_freeDLL(0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(init(0, 1000), 1);
    EXPECT_NE(log_.find("open failed, device didn't exist"), std::string::npos) << log_;
}

}  // namespace
}  // namespace gsusb
