// One claimed virtual gs_usb adapter of the simulator (see simusbtransport.h). It has no thread
// of its own: the client's reader thread keeps the bulk IN transfers as they arrive (as a real
// adapter holds them until the host reads), and a read completes when the layer asks for the next
// completed read: the oldest submitted read takes the oldest transfer, or fails once the adapter
// is gone. A bulk write that outlives its time-out is cancelled at the adapter, which answers
// with what it had taken by then.
// The layer's thread calls every member under the API mutex; the read waiter is called without
// it, from any thread, and may outlive the device. submitted_ belongs to the layer's thread; the
// client has its own locks.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "simbusclient.h"
#include "usbtransport.h"

namespace gsusb {

class SimUsbDevice : public IUsbDevice {
public:
    // Takes a client that has already joined bus as a gs_usb participant.
    SimUsbDevice(std::unique_ptr<simbus::Client> client, uint8_t bus);
    // Also waits (briefly) until the simulator has let go of the adapter, so that it can be
    // claimed again at once, as a real adapter can once its interface is released.
    ~SimUsbDevice() override;

    bool interfaceInfo(UsbInterfaceInfo* info) override;
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length) override;
    int bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs) override;
    bool submitRead(int slot, uint8_t endpoint, uint8_t* buffer, int length) override;
    UsbWaitResult nextCompletedRead(unsigned timeoutMs, UsbReadCompletion* done) override;
    std::shared_ptr<IUsbReadWaiter> readWaiter() override;
    void cancelReads() override;

private:
    struct PendingRead {
        int slot;
        uint8_t* buffer;
        int length;
    };
    class ReadWaiter;

    void waitUntilReleased() const;
    bool adapterPresent() const;
    void submittedChanged();

    const std::shared_ptr<simbus::Client> client_;
    const uint8_t bus_;
    const std::shared_ptr<ReadWaiter> waiter_;
    std::deque<PendingRead> submitted_;
    uint32_t nextTransferId_ = 1;
};

}  // namespace gsusb
