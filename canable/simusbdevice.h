// One claimed virtual gs_usb adapter of the simulator (see simusbtransport.h).
// The layer's thread calls every member except the pump, which runs on pump_. mutex_ guards
// submitted_ and stop_; the client has its own locks; completions_ has its own lock.
// Lock order: mutex_, then the completion queue's lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "readcompletionqueue.h"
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
    void cancelReads() override;

private:
    struct PendingRead {
        int slot;
        uint8_t* buffer;
        int length;
    };

    void pump();
    void waitUntilReleased() const;
    bool adapterPresent() const;
    void failSubmittedReads();

    std::unique_ptr<simbus::Client> client_;
    const uint8_t bus_;
    ReadCompletionQueue completions_;
    std::mutex mutex_;
    std::condition_variable readSubmitted_;
    std::deque<PendingRead> submitted_;
    bool stop_ = false;
    uint32_t nextTransferId_ = 1;  // layer thread only
    std::thread pump_;
};

}  // namespace gsusb
