// A scripted USB transport for the tests of vk_canable: gs_usb adapters whose answers, failures
// and bulk IN traffic the test decides. The test binary's usbTransports() lists it before the
// simulated transport, where the library lists the libusb one.
// Threads: the layer's calls and the test's pushes may come from different threads; each
// adapter's mutex_ guards its state, and completions go through the device's own queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gsusbrecords.h"
#include "readcompletionqueue.h"
#include "usbtransport.h"

namespace gsusb {

struct FakeAdapterScript {
    std::string path = "fake:0";
    bool inUse = false;  // claim fails
    uint32_t canClockHz = 48000000;
    std::vector<UsbEndpoint> endpoints{{0x81, UsbEndpointType::Bulk},
                                       {0x02, UsbEndpointType::Bulk}};
    int capabilityBytes = 40;   // what request 4 returns
    bool takeWrites = true;     // false: every bulk OUT times out and is cancelled
    int movedBeforeCancel = 0;  // what such a cancel finds moved (-1: the transport cannot tell)
    bool echoWrites = true;     // echo each written frame, as the firmware does
};

class FakeAdapter {
public:
    explicit FakeAdapter(FakeAdapterScript script) : script_(std::move(script)) {}

    const FakeAdapterScript& script() const { return script_; }
    // The next count read submissions fail (reset by every claim).
    void setFailSubmissions(int count);

    // One bulk IN transfer from the adapter; held until a read is submitted.
    void pushIn(const std::vector<uint8_t>& bytes);
    void pushFrame(uint32_t canId, uint8_t dlc, uint8_t firstByte, int bytes = 24);

    std::vector<GsUsbHostFrame> written() const;
    bool timingSet(GsUsbTiming* timing) const;
    bool started() const;
    bool claimed() const;
    int outstandingReads() const;
    // Waits (up to a generous deadline) until exactly count readers wait for a completed read
    // without the API mutex; false when that did not happen.
    bool waitForWaitingReaders(int count);

    // Called by the fake device.
    bool claim(ReadCompletionQueue* queue);
    void release();
    int control(uint8_t requestType, uint8_t request, uint8_t* data, uint16_t length);
    int bulkWrite(const uint8_t* data, int length);
    bool submitRead(int slot, uint8_t* buffer, int length);
    void cancelReads();
    void readerWaits(int change);

private:
    struct Read {
        int slot;
        uint8_t* buffer;
        int length;
    };
    void deliverLocked();

    const FakeAdapterScript script_;
    mutable std::mutex mutex_;
    ReadCompletionQueue* queue_ = nullptr;
    bool claimed_ = false;
    int failSubmissions_ = 0;
    std::deque<Read> reads_;
    std::deque<std::vector<uint8_t>> pendingIn_;
    std::vector<GsUsbHostFrame> written_;
    bool haveTiming_ = false;
    GsUsbTiming timing_{};
    bool started_ = false;
    int waitingReaders_ = 0;
    std::condition_variable changed_;
};

class FakeUsbTransport : public IUsbTransport {
public:
    std::shared_ptr<FakeAdapter> add(FakeAdapterScript script);
    void clear();

    std::vector<std::string> enumerate() override;
    bool ownsPath(const std::string& path) const override;
    std::unique_ptr<IUsbDevice> claim(const std::string& path) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeAdapter>> adapters_;
};

FakeUsbTransport& fakeUsbTransport();

}  // namespace gsusb
