// The gs_usb host layer over a scripted adapter: scan, open, reads in arrival order, failed and
// short reads, a write's time-out and what its cancel found moved, close.
#include <chrono>
#include <memory>

#include "canabletestenv.h"
#include "gsusb.h"

namespace gsusb {
namespace {

// The deleters free lists and devices through the layer, even when an ASSERT leaves a test early.
struct ListDeleter {
    void operator()(GsUsbDeviceList* list) const { gsusb_listFree(list); }
};
struct DeviceDeleter {
    void operator()(GsUsbDevice* device) const { gsusb_devFree(device); }
};
using ListPtr = std::unique_ptr<GsUsbDeviceList, ListDeleter>;
using DevicePtr = std::unique_ptr<GsUsbDevice, DeviceDeleter>;

class GsUsbLayer : public FakeTransportTest {
protected:
    ListPtr scan() {
        GsUsbDeviceList* list = nullptr;
        EXPECT_TRUE(gsusb_listScan(&list));
        return ListPtr(list);
    }

    // The list is freed on return while the device lives on, so the device is owned and freed on
    // its own.
    DevicePtr firstDevice() {
        ListPtr list = scan();
        GsUsbDevice* device = nullptr;
        EXPECT_TRUE(gsusb_listGetDevice(list.get(), 0, &device));
        return DevicePtr(device);
    }

    DevicePtr openDevice() {
        DevicePtr device = firstDevice();
        EXPECT_TRUE(gsusb_devOpen(device.get()));
        return device;
    }
};

TEST_F(GsUsbLayer, ScanListsAvailableAndHeldAdaptersAndNothingWhenNoneIsThere) {
    // Scanning with no adapters succeeds and yields an empty list.
    EXPECT_EQ(scan()->count, 0);

    fakeUsbTransport().add({});
    FakeAdapterScript held;
    held.path = "fake:1";
    held.inUse = true;
    fakeUsbTransport().add(held);

    ListPtr list = scan();
    ASSERT_EQ(list->count, 2);
    // state is seeded with 9 to show that gsusb_devState writes it: 0 is a free adapter and 1 a
    // held one.
    uint32_t state = 9;
    EXPECT_TRUE(gsusb_devState(&list->devices[0], &state));
    EXPECT_EQ(state, 0u);
    EXPECT_TRUE(gsusb_devState(&list->devices[1], &state));
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(std::wstring(gsusb_devPath(&list->devices[1])), L"fake:1");

    GsUsbDevice* copy = nullptr;
    ASSERT_TRUE(gsusb_listGetDevice(list.get(), 1, &copy));
    DevicePtr device(copy);
    testing::internal::CaptureStdout();
    // The claim fails because the script marks this adapter in use. The failure is logged and
    // recorded on the device.
    EXPECT_FALSE(gsusb_devOpen(device.get()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[canable]gsusb_devOpen failed, err:1\n");
    EXPECT_EQ(gsusb_devLastError(device.get()), GSUSB_ERR_OPEN);

    // Index 32 lies past this two-entry list, and the error is recorded on the list itself.
    EXPECT_FALSE(gsusb_listGetDevice(list.get(), 32, &copy));
    EXPECT_EQ(list->lastError, GSUSB_ERR_INDEX);
}

TEST_F(GsUsbLayer, ScanOfMoreThan32AdaptersListsTheFirst32) {
    for (int i = 0; i < 40; ++i) {
        FakeAdapterScript script;
        script.path = "fake:" + std::to_string(100 + i);
        fakeUsbTransport().add(script);
    }
    ListPtr list = scan();
    ASSERT_EQ(list->count, 32);
    // The paths run from fake:100 to fake:139, so the 32nd entry being fake:131 shows that
    // enumeration order is kept.
    EXPECT_EQ(std::wstring(gsusb_devPath(&list->devices[31])), L"fake:131");
}

TEST_F(GsUsbLayer, OpenRefusesAnInterfaceWithoutExactlyTwoBulkEndpoints) {
    // The layouts are: three bulk endpoints, an interrupt endpoint beside a bulk one, a single
    // bulk endpoint, and none at all.
    const std::vector<std::vector<UsbEndpoint>> layouts = {
        {{0x81, UsbEndpointType::Bulk},
         {0x02, UsbEndpointType::Bulk},
         {0x83, UsbEndpointType::Bulk}},
        {{0x81, UsbEndpointType::Interrupt}, {0x02, UsbEndpointType::Bulk}},
        {{0x81, UsbEndpointType::Bulk}},
        {},
    };
    for (const auto& endpoints : layouts) {
        // Clearing between layouts leaves firstDevice only the adapter just added.
        fakeUsbTransport().clear();
        FakeAdapterScript script;
        script.endpoints = endpoints;
        fakeUsbTransport().add(script);
        DevicePtr device = firstDevice();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(gsusb_devOpen(device.get()));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(gsusb_devLastError(device.get()), GSUSB_ERR_ENDPOINTS) << endpoints.size();
    }
}

TEST_F(GsUsbLayer, ShortBitTimingConstantsFailTheOpenInsteadOfKeepingAStaleClock) {
    FakeAdapterScript script;
    // 39 bytes is one short of the default 40. The open must fail and leave canClockHz at 0.
    script.capabilityBytes = 39;
    fakeUsbTransport().add(script);
    DevicePtr device = firstDevice();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(gsusb_devOpen(device.get()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[canable]gsusb_devOpen failed, err:8\n");
    EXPECT_EQ(device->capability.canClockHz, 0u);
}

TEST_F(GsUsbLayer, FramesComeOutInArrivalOrderBeyondTheOutstandingReads) {
    auto adapter = fakeUsbTransport().add({});
    DevicePtr device = openDevice();
    // The open submits kGsUsbReadSlots reads. The same count after 100 frames shows that each
    // delivered read was resubmitted.
    EXPECT_EQ(adapter->outstandingReads(), kGsUsbReadSlots);
    constexpr int kFrames = 100;
    for (int i = 0; i < kFrames; ++i)
        adapter->pushFrame(static_cast<uint32_t>(i), 8, static_cast<uint8_t>(i));
    for (int i = 0; i < kFrames; ++i) {
        GsUsbHostFrame frame{};
        ASSERT_TRUE(gsusb_frameRead(device.get(), &frame, 100)) << i;
        EXPECT_EQ(gsusb_frameId(&frame), static_cast<uint32_t>(i));
        EXPECT_EQ(gsusb_frameData(&frame)[0], static_cast<uint8_t>(i));
    }
    EXPECT_EQ(adapter->outstandingReads(), kGsUsbReadSlots);
}

TEST_F(GsUsbLayer, TransferLengthsDecideTimestampAndShortReadError) {
    auto adapter = fakeUsbTransport().add({});
    DevicePtr device = openDevice();
    GsUsbHostFrame frame{};

    // Bytes transferred and the time stamp the frame carries: only a whole one counts.
    const struct {
        int bytes;
        uint32_t timestamp;
    } kLengths[] = {{24, 0xA5A5A5A5u}, {20, 0u}, {21, 0u}, {22, 0u}, {23, 0u}};
    for (const auto& c : kLengths) {
        frame.timestampUs = 0x5A5A5A5A;
        adapter->pushFrame(0x124, 2, 1, c.bytes);
        ASSERT_TRUE(gsusb_frameRead(device.get(), &frame, 100)) << c.bytes;
        EXPECT_EQ(gsusb_frameId(&frame), 0x124u) << c.bytes;
        EXPECT_EQ(gsusb_frameData(&frame)[1], 2) << c.bytes;
        EXPECT_EQ(gsusb_frameTimestamp(&frame), c.timestamp) << c.bytes;
    }

    // 19 bytes is too short for a frame and fails with READ_SHORT, yet the read is resubmitted, as
    // the full slot count shows.
    adapter->pushFrame(0x125, 2, 1, 19);
    EXPECT_FALSE(gsusb_frameRead(device.get(), &frame, 100));
    EXPECT_EQ(gsusb_devLastError(device.get()), GSUSB_ERR_READ_SHORT);
    EXPECT_EQ(adapter->outstandingReads(), kGsUsbReadSlots);

    const auto start = std::chrono::steady_clock::now();
    // A time-out of 0 returns at once instead of waiting.
    EXPECT_FALSE(gsusb_frameRead(device.get(), &frame, 0));
    EXPECT_EQ(gsusb_devLastError(device.get()), GSUSB_ERR_READ_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(GsUsbLayer, AFrameWhoseReadCannotBeResubmittedIsStillDeliveredAndTheReadRetried) {
    auto adapter = fakeUsbTransport().add({});
    DevicePtr device = openDevice();
    // The frame is delivered even though its read's resubmission fails, leaving one slot short
    // until the next read retries it.
    adapter->setFailSubmissions(1);
    adapter->pushFrame(0x10, 1, 7);
    GsUsbHostFrame frame{};
    ASSERT_TRUE(gsusb_frameRead(device.get(), &frame, 100));
    EXPECT_EQ(gsusb_frameId(&frame), 0x10u);
    EXPECT_EQ(adapter->outstandingReads(), kGsUsbReadSlots - 1);

    adapter->pushFrame(0x11, 1, 7);
    ASSERT_TRUE(gsusb_frameRead(device.get(), &frame, 100));
    EXPECT_EQ(gsusb_frameId(&frame), 0x11u);
    EXPECT_EQ(adapter->outstandingReads(), kGsUsbReadSlots);
}

// A write that timed out succeeds only when the cancel found the whole frame taken: none of it
// moved (never goes out), part of it or an unknown count (may have gone) all fail with error 14.
TEST_F(GsUsbLayer, WriteThatTimedOutSucceedsOnlyWhenTheWholeFrameMoved) {
    struct Case {
        int moved;
        bool sent;
    };
    // Only sizeof(GsUsbHostFrame) bytes moved counts as sent. 0, 10 and -1 (unknown) all fail with
    // GSUSB_ERR_WRITE.
    for (const Case c : {Case{0, false}, Case{10, false}, Case{-1, false},
                         Case{int(sizeof(GsUsbHostFrame)), true}}) {
        // Each case gets a fresh adapter with its own moved count.
        fakeUsbTransport().clear();
        FakeAdapterScript script;
        script.takeWrites = false;
        script.movedBeforeCancel = c.moved;
        fakeUsbTransport().add(script);
        DevicePtr device = openDevice();
        GsUsbHostFrame frame{};
        EXPECT_EQ(gsusb_frameSend(device.get(), 0, &frame), c.sent) << c.moved << " bytes moved";
        EXPECT_EQ(gsusb_devLastError(device.get()), c.sent ? GSUSB_OK : GSUSB_ERR_WRITE)
            << c.moved << " bytes moved";
    }
}

TEST_F(GsUsbLayer, CloseCancelsTheReadsAndLaterWritesFail) {
    auto adapter = fakeUsbTransport().add({});
    DevicePtr device = openDevice();
    GsUsbHostFrame frame{};
    // The send succeeds while the device is open. After the close, the same send fails with
    // GSUSB_ERR_WRITE.
    EXPECT_TRUE(gsusb_frameSend(device.get(), 0, &frame));
    EXPECT_TRUE(gsusb_devClose(device.get()));
    EXPECT_EQ(adapter->outstandingReads(), 0);
    EXPECT_FALSE(adapter->claimed());
    EXPECT_FALSE(gsusb_frameSend(device.get(), 0, &frame));
    EXPECT_EQ(gsusb_devLastError(device.get()), GSUSB_ERR_WRITE);
    // Reopening finds the adapter free again.
    EXPECT_TRUE(gsusb_devOpen(device.get()));
}

TEST_F(GsUsbLayer, FixedBitrateNeedsA48MHzClockAndAKnownRate) {
    auto adapter = fakeUsbTransport().add({});
    DevicePtr device = openDevice();
    // 800 kbit/s at 48 MHz maps to brp 4 and phaseSeg1 11, which is 12 MHz and 15 quanta. 300
    // kbit/s is not a rate the layer knows.
    EXPECT_TRUE(gsusb_channelSetBitrate(device.get(), 0, 800000));
    GsUsbTiming timing{};
    ASSERT_TRUE(adapter->timingSet(&timing));
    EXPECT_EQ(timing.brp, 4u);
    EXPECT_EQ(timing.phaseSeg1, 11u);
    EXPECT_FALSE(gsusb_channelSetBitrate(device.get(), 0, 300000));
    EXPECT_EQ(gsusb_devLastError(device.get()), GSUSB_ERR_BITRATE);

    fakeUsbTransport().clear();
    FakeAdapterScript fast;
    fast.canClockHz = 170000000;
    fakeUsbTransport().add(fast);
    DevicePtr other = openDevice();
    // At 170 MHz this call fails with GSUSB_ERR_CLOCK even for 500 kbit/s, although
    // canable_initDLL has 170 MHz rows.
    EXPECT_FALSE(gsusb_channelSetBitrate(other.get(), 0, 500000));
    EXPECT_EQ(gsusb_devLastError(other.get()), GSUSB_ERR_CLOCK);
}

}  // namespace
}  // namespace gsusb
