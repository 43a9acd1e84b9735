// One claimed real adapter (see libusbtransport.h). Owns its own libusb context and an event
// thread that sleeps in libusb until a transfer completes and runs the read completions; the
// layer's thread calls the members. The completion queue has its own lock (and is the device's
// read waiter); a slot is written by the layer's thread only while its read is not in libusb's
// hands.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "readcompletionqueue.h"
#include "usbtransport.h"

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

namespace gsusb {

class LibusbDevice : public IUsbDevice {
public:
    // Takes over the context and the handle, whose interface is already claimed.
    LibusbDevice(libusb_context* context, libusb_device_handle* handle, UsbInterfaceInfo info);
    ~LibusbDevice() override;

    bool interfaceInfo(UsbInterfaceInfo* info) override;
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length) override;
    int bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs) override;
    bool submitRead(int slot, uint8_t endpoint, uint8_t* buffer, int length) override;
    UsbWaitResult nextCompletedRead(unsigned timeoutMs, UsbReadCompletion* done) override;
    std::shared_ptr<IUsbReadWaiter> readWaiter() override { return completions_; }
    void cancelReads() override;

private:
    // Reads in flight point at their slot, so the slots never move.
    static constexpr int kMaxReads = 64;

    struct Slot {
        LibusbDevice* owner = nullptr;
        int index = 0;
        libusb_transfer* transfer = nullptr;
    };

    static void readFinished(libusb_transfer* transfer);
    void handleEvents();

    libusb_context* context_;
    libusb_device_handle* handle_;
    UsbInterfaceInfo info_;
    const std::shared_ptr<ReadCompletionQueue> completions_;
    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false};
    std::thread events_;
};

}  // namespace gsusb
