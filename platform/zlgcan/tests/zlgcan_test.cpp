// The CAN-FD stand-in on an in-process simulator, alone and on one bus with the USB-CAN
// stand-in. Each device table stands for one process holding an adapter.
#include "zlgcan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "failingstep.h"
#include "testbench.h"
#include "vcidevicetable.h"
#include "zcandevicetable.h"

namespace {

using zlgcan::ZcanDeviceTable;
// Only this device type opens; any other type gives a null handle.
constexpr uint32_t kType = ZCAN_DEVICE_TYPE_CANFD;

// What the backend's open does: open, the four properties, init, start.
ZcanHandle bringUp(ZcanDeviceTable& table, uint32_t index, uint32_t bitrate = 1000000) {
    // Returns the device handle, not the channel handle; transmit and receive accept either.
    ZcanHandle device = table.openDevice(kType, index);
    if (!device) return nullptr;
    const std::string prefix = std::to_string(index) + "/";
    const std::string rate = std::to_string(bitrate);
    ZcanChannelConfig config{};
    config.canType = 1;
    config.accMask = 0xFFFFFFFF;
    ZcanHandle channel = nullptr;
    // The && chain stops at the first failing call, and channel is assigned inside it. The data
    // rate is accepted but only stored, and the termination property is set after start.
    const bool ok =
        table.setValue(device, (prefix + "canfd_standard").c_str(), rate.c_str()) == 1 &&
        table.setValue(device, (prefix + "canfd_abit_baud_rate").c_str(), rate.c_str()) == 1 &&
        table.setValue(device, (prefix + "canfd_dbit_baud_rate").c_str(), "5000000") == 1 &&
        (channel = table.initCan(device, 0, &config)) != nullptr && table.startCan(channel) == 1 &&
        table.setValue(device, (prefix + "initenal_resistance").c_str(), "1") == 1;
    // Closing on failure frees the index for the next open in this table.
    if (!ok) {
        table.closeDevice(device);
        return nullptr;
    }
    return device;
}

// Data bytes are first, first + 1 and so on; len may exceed 8 to test clipping.
ZcanTransmitRecord record(uint32_t idWithFlags, uint8_t len, uint8_t first = 0) {
    ZcanTransmitRecord r{};
    r.frame.id = idWithFlags;
    r.frame.len = len;
    for (uint8_t i = 0; i < 8; ++i) r.frame.data[i] = static_cast<uint8_t>(first + i);
    r.transmitType = 1;
    return r;
}

// bench runs the simulator in this process. a and b are separate tables, so both may open device
// index 0 as two participants of bus 0.
class ZlgTest : public ::testing::Test {
protected:
    simkit::TestBench bench{{"--no-joints"}};
    ZcanDeviceTable a;
    ZcanDeviceTable b;
};

// slow joins bus 0 at 500 kbit/s, while a and b use 1 Mbit/s.
TEST_F(ZlgTest, TwoAdaptersExchangeFramesWithFlagBitsAndAThirdAtAnotherRateHearsNothing) {
    ZcanDeviceTable slow;
    ZcanHandle da = bringUp(a, 0);
    ZcanHandle db = bringUp(b, 0);
    ZcanHandle ds = bringUp(slow, 0, 500000);
    ASSERT_TRUE(da && db && ds);

    // A len of 12 must arrive as 8, and the extended and remote flag bits must survive the trip.
    ZcanTransmitRecord out = record(0x123 | ZCAN_ID_EXTENDED | ZCAN_ID_REMOTE, 12, 1);
    ASSERT_EQ(a.transmit(da, &out, 1), 1u);
    ZcanReceiveRecord in{};
    ASSERT_EQ(b.receive(db, &in, 1, 1000), 1u);
    EXPECT_EQ(in.frame.id, 0x123u | ZCAN_ID_EXTENDED | ZCAN_ID_REMOTE);
    EXPECT_EQ(in.frame.len, 8) << "a classic frame carries at most 8 bytes";

    ZcanTransmitRecord back = record(0x7FF, 2, 0x30);
    ASSERT_EQ(b.transmit(db, &back, 1), 1u);
    ASSERT_EQ(a.receive(da, &in, 1, 1000), 1u);
    EXPECT_EQ(in.frame.id, 0x7FFu);
    // record writes first + i, so data[1] is 0x30 + 1.
    EXPECT_EQ(in.frame.data[1], 0x31);
    EXPECT_GT(in.timestampUs, 0u);

    // A participant at another rate gets no frames, so a 50 ms wait returns 0.
    EXPECT_EQ(slow.receive(ds, &in, 1, 50), 0u);
    EXPECT_EQ(a.receive(da, &in, 1, 20), 0u) << "no echo of its own frame";
}

TEST_F(ZlgTest, ABurstOfAHundredThousandFramesArrivesCompleteAndInOrder) {
    ZcanHandle da = bringUp(a, 0);
    ZcanHandle db = bringUp(b, 0);
    ASSERT_TRUE(da && db);
    constexpr uint32_t kCount = 100000;
    // A failed ASSERT here ends only the sender lambda; the receiver then stops on its 2-second
    // timeout and the count check fails.
    std::thread sender([&] {
        for (uint32_t i = 0; i < kCount; ++i) {
            ZcanTransmitRecord r = record(i & 0x7FF, 8);
            // The sequence number rides in the first 4 data bytes, while the identifier wraps at
            // 0x7FF.
            std::memcpy(r.frame.data, &i, 4);
            ASSERT_EQ(a.transmit(da, &r, 1), 1u);
        }
    });
    uint32_t received = 0;
    bool inOrder = true;
    ZcanReceiveRecord batch[64];
    while (received < kCount) {
        // Receives up to 64 frames per call: the first frame may wait 2000 ms, the rest are only
        // what is already there.
        const uint32_t n = b.receive(db, batch, 64, 2000);
        // A timeout or device error ends the loop early, which the count check below then reports.
        if (n == 0 || n == ZCAN_DEVICE_ERROR) break;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t seq;
            std::memcpy(&seq, batch[k].frame.data, 4);
            inOrder = inOrder && seq == received;
            ++received;
        }
    }
    sender.join();
    EXPECT_EQ(received, kCount);
    EXPECT_TRUE(inOrder);
}

// Checks each rule on one table, in the order the calls are made.
TEST_F(ZlgTest, HandlesPropertiesAndStartRules) {
    EXPECT_EQ(a.openDevice(4, 0), nullptr) << "another device type";
    EXPECT_EQ(a.openDevice(kType, 3), nullptr) << "no bus 3";
    ZcanHandle device = a.openDevice(kType, 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(a.openDevice(kType, 0), nullptr) << "already open";
    ZcanChannelConfig config{};
    config.canType = 1;
    ZcanHandle channel = a.initCan(device, 0, &config);
    ASSERT_NE(channel, nullptr);
    EXPECT_NE(channel, device);
    // The channel is initialised but no nominal rate has been set yet.
    EXPECT_EQ(a.startCan(channel), 0u) << "no bit rate set";
    // The index before the slash must equal the device's own index, 0.
    EXPECT_EQ(a.setValue(device, "1/canfd_abit_baud_rate", "1000000"), 0u) << "another index";
    EXPECT_EQ(a.setValue(device, "0/canfd_abit_baud_rate", "fast"), 0u);
    EXPECT_EQ(a.setValue(device, "0/no_such_property", "1"), 0u);
    // Termination accepts only 0 or 1.
    EXPECT_EQ(a.setValue(device, "0/initenal_resistance", "2"), 0u);
    EXPECT_EQ(a.setValue(device, "0/canfd_abit_baud_rate", "1000000"), 1u);
    ZcanTransmitRecord r = record(1, 1);
    EXPECT_EQ(a.transmit(device, &r, 1), 0u) << "not started";
    // Only channel 0 exists.
    EXPECT_EQ(a.initCan(device, 1, &config), nullptr) << "one channel";
    EXPECT_EQ(a.startCan(channel), 1u);
    EXPECT_EQ(a.transmit(device, &r, 1), 1u) << "the device handle transmits";
    EXPECT_EQ(a.transmit(channel, &r, 1), 1u) << "so does the channel handle";
    int bogus = 0;
    // An unknown handle is refused before the records are looked at. Transmit gives 0, and receive
    // gives ZCAN_DEVICE_ERROR even with null records.
    EXPECT_EQ(a.transmit(&bogus, &r, 1), 0u);
    EXPECT_EQ(a.receive(&bogus, nullptr, 1, 0), ZCAN_DEVICE_ERROR);
    // The channel handle is in the map, but close requires the handle to be the device's own
    // address.
    EXPECT_EQ(a.closeDevice(channel), 0u) << "only the device handle closes";
    EXPECT_EQ(a.closeDevice(device), 1u);
    // Close removes both handles, so the channel handle is unknown afterwards.
    EXPECT_EQ(a.transmit(channel, &r, 1), 0u);
}

TEST_F(ZlgTest, StoppingTheSimulatorMakesReceiveReportDeviceError) {
    ZcanHandle da = bringUp(a, 0);
    ASSERT_TRUE(da);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Stopping the bench while receive waits makes the client gone, which receive reports as
        // ZCAN_DEVICE_ERROR.
        bench.stop();
    });
    ZcanReceiveRecord in{};
    EXPECT_EQ(a.receive(da, &in, 1, 5000), ZCAN_DEVICE_ERROR);
    stopper.join();
    // With the simulator stopped, no new device can be opened.
    EXPECT_EQ(b.openDevice(kType, 0), nullptr);
}

// With one vendor call made to fail, the backend's sequence of calls fails at exactly that call.
TEST_F(ZlgTest, EveryInjectedFaultShows) {
    // The empty entry runs with no fault injected and expects no step to fail.
    const char* calls[] = {"",
                           "ZCAN_OpenDevice",
                           "ZCAN_SetValue",
                           "ZCAN_InitCAN",
                           "ZCAN_StartCAN",
                           "ZCAN_Transmit",
                           "ZCAN_Receive",
                           "ZCAN_CloseDevice"};
    for (const std::string faulted : calls) {
        SCOPED_TRACE(faulted);
        if (!faulted.empty()) {
            // Makes the simulator fail the named call for the zlg adapter on bus 0.
            ASSERT_EQ(bench.control("adapter kind=zlg bus=0 fail " + faulted + " on"), "ok");
        }
        // A new table each round, so the device left open by an earlier round does not block index
        // 0.
        ZcanDeviceTable t;
        ZcanHandle device = nullptr;
        ZcanHandle channel = nullptr;
        ZcanChannelConfig config{};
        ZcanTransmitRecord r = record(1, 1);
        ZcanReceiveRecord in{};
        // The steps run in order and share device and channel. Receive waits 0 ms, so a plain
        // timeout returns 0, which still counts as success.
        const simkit::NamedStep steps[] = {
            {"ZCAN_OpenDevice", [&] { return (device = t.openDevice(kType, 0)) != nullptr; }},
            {"ZCAN_SetValue",
             [&] { return t.setValue(device, "0/canfd_abit_baud_rate", "1000000") == 1; }},
            {"ZCAN_InitCAN", [&] { return (channel = t.initCan(device, 0, &config)) != nullptr; }},
            {"ZCAN_StartCAN", [&] { return t.startCan(channel) == 1; }},
            {"ZCAN_Transmit", [&] { return t.transmit(device, &r, 1) == 1; }},
            {"ZCAN_Receive", [&] { return t.receive(device, &in, 1, 0) != ZCAN_DEVICE_ERROR; }},
            {"ZCAN_CloseDevice", [&] { return t.closeDevice(device) == 1; }},
        };
        EXPECT_EQ(simkit::firstFailingStep(steps), faulted);
        // Clearing after each round starts the next one without faults.
        ASSERT_EQ(bench.control("adapter kind=zlg bus=0 clear"), "ok");
    }
}

// On a bus nobody has sent on, so no frame is still under way to the adapter when it goes.
TEST_F(ZlgTest, AnUnpluggedAdapterReportsDeviceErrorAndCannotBeOpened) {
    ZcanHandle da = bringUp(a, 0);
    ASSERT_TRUE(da);
    // Marking the adapter unplugged makes every later call on it see the device as gone.
    ASSERT_EQ(bench.control("adapter kind=zlg bus=0 unplugged on"), "ok");
    ZcanReceiveRecord in{};
    EXPECT_EQ(a.receive(da, &in, 1, 1000), ZCAN_DEVICE_ERROR);
    EXPECT_EQ(b.openDevice(kType, 0), nullptr);
}

TEST_F(ZlgTest, MixedAdapterKindsShareOneBus) {
    controlcan::VciDeviceTable usbcan;
    ASSERT_EQ(usbcan.openDevice(VCI_DEVICE_TYPE_USBCAN, 0), 1u);
    // USB-CAN adapter on bus 0 at the rate bringUp uses, so both hear each other.
    VciInitConfig config{0x80000008, 0xFFFFFFFF, 0, 1, 0x00, 0x14, 0};  // 1000 kbit/s
    ASSERT_EQ(usbcan.initCan(VCI_DEVICE_TYPE_USBCAN, 0, 0, &config), 1u);
    ASSERT_EQ(usbcan.startCan(VCI_DEVICE_TYPE_USBCAN, 0, 0), 1u);
    ZcanHandle da = bringUp(a, 0);
    ASSERT_TRUE(da);

    VciCanFrame out{};
    out.id = 0x1234567;
    out.externFlag = 1;
    out.dataLen = 2;
    out.data[0] = 0xAB;
    ASSERT_EQ(usbcan.transmit(VCI_DEVICE_TYPE_USBCAN, 0, 0, &out, 1), 1u);
    ZcanReceiveRecord in{};
    ASSERT_EQ(a.receive(da, &in, 1, 1000), 1u);
    // The USB-CAN extern flag arrives as ZCAN_ID_EXTENDED in the identifier.
    EXPECT_EQ(in.frame.id, 0x1234567u | ZCAN_ID_EXTENDED);
    EXPECT_EQ(in.frame.data[0], 0xAB);

    // A standard remote frame with no data.
    ZcanTransmitRecord r = record(0x321 | ZCAN_ID_REMOTE, 0);
    ASSERT_EQ(a.transmit(da, &r, 1), 1u);
    VciCanFrame back{};
    ASSERT_EQ(usbcan.receive(VCI_DEVICE_TYPE_USBCAN, 0, 0, &back, 1, 1000), 1u);
    // The USB-CAN side reports the flags in separate fields, so the identifier carries no flag
    // bits.
    EXPECT_EQ(back.id, 0x321u);
    EXPECT_EQ(back.remoteFlag, 1);
    EXPECT_EQ(back.externFlag, 0);
}

// The exported functions go through the process-wide table, which is separate from a and b, so it
// can open index 0 as well.
TEST_F(ZlgTest, TheExportedFunctionsReachTheBus) {
    ZcanHandle db = bringUp(b, 0);
    ASSERT_TRUE(db);
    ZcanHandle device = ZCAN_OpenDevice(kType, 0, 0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(ZCAN_SetValue(device, "0/canfd_abit_baud_rate", "1000000"), 1u);
    ZcanChannelConfig config{};
    config.canType = 1;
    ZcanHandle channel = ZCAN_InitCAN(device, 0, &config);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(ZCAN_StartCAN(channel), 1u);
    ZcanTransmitRecord r = record(0x42, 1);
    ASSERT_EQ(ZCAN_Transmit(device, &r, 1), 1u);
    ZcanReceiveRecord in{};
    ASSERT_EQ(b.receive(db, &in, 1, 1000), 1u);
    EXPECT_EQ(in.frame.id, 0x42u);
    ASSERT_EQ(b.transmit(db, &r, 1), 1u);
    ASSERT_EQ(ZCAN_Receive(device, &in, 1, 1000), 1u);
    EXPECT_EQ(ZCAN_CloseDevice(device), 1u);
}

}  // namespace
