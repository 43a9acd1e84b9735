// The USB transport seam under the gs_usb host layer: how the layer finds adapters, claims one,
// sends control requests, writes bulk frames and keeps many bulk reads outstanding.
// Two transports implement it (libusbtransport.h for real adapters, simusbtransport.h for the
// simulator's virtual ones). The layer calls a device from one thread at a time (under the API
// mutex of vk_canable); completed reads are posted by the transport's own thread into the
// device's ReadCompletionQueue, which has its own lock. A device's read waiter is the one part
// that is called without the API mutex: a caller waits on it for a frame while writes go ahead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gsusb {

enum class UsbEndpointType { Control, Isochronous, Bulk, Interrupt };

struct UsbEndpoint {
    uint8_t address;  // bit 7 set: IN
    UsbEndpointType type;
};

struct UsbInterfaceInfo {
    uint8_t number = 0;
    std::vector<UsbEndpoint> endpoints;
};

// One finished bulk read, as the transport reports it.
struct UsbReadCompletion {
    int slot = -1;
    bool ok = false;
    int length = 0;  // bytes transferred when ok
};

enum class UsbWaitResult { Completed, TimedOut, Failed };

// Lets a caller wait for a device's next completed read without holding the lock that
// serialises the device's other calls. Any thread; it outlives the device that handed it out.
class IUsbReadWaiter {
public:
    virtual ~IUsbReadWaiter() = default;
    // Returns true once nextCompletedRead would return at once (a read completed, or failed) or
    // the device is gone; false when timeoutMs passed without either. It takes nothing: the caller
    // then takes the read under its lock, and may find that another caller was first.
    virtual bool waitForCompletedRead(unsigned timeoutMs) = 0;
};

// One claimed adapter. Destroying it cancels and waits for its outstanding reads and releases
// the claim.
class IUsbDevice {
public:
    virtual ~IUsbDevice() = default;

    // Interface number and endpoints of the adapter's gs_usb interface; false when they cannot
    // be read.
    virtual bool interfaceInfo(UsbInterfaceInfo* info) = 0;

    // A vendor control request; returns the bytes transferred or -1. IN requests fill data.
    virtual int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, uint8_t* data, uint16_t length) = 0;

    // Writes one bulk OUT transfer and returns how many of its bytes the adapter took (0 to
    // length). A transfer still not done after timeoutMs is cancelled first, and the count is
    // what had moved when the cancel completed: length means it went out after all, 0 that
    // none of it ever will, a count in between that the frame may have gone. -1: the transport
    // cannot tell what moved (the frame may have gone).
    virtual int bulkWrite(uint8_t endpoint, const uint8_t* data, int length,
                          unsigned timeoutMs) = 0;

    // Submits a bulk IN read of up to length bytes into buffer, which must stay valid until the
    // read completes or cancelReads returns. The read's completion is tagged with slot.
    virtual bool submitRead(int slot, uint8_t endpoint, uint8_t* buffer, int length) = 0;

    // The oldest completed read not yet taken, waiting up to timeoutMs for one.
    virtual UsbWaitResult nextCompletedRead(unsigned timeoutMs, UsbReadCompletion* done) = 0;

    // The waiter of this device's reads (see IUsbReadWaiter).
    virtual std::shared_ptr<IUsbReadWaiter> readWaiter() = 0;

    // Cancels every outstanding read and returns when none is left in the transport's hands.
    virtual void cancelReads() = 0;
};

// One way of reaching adapters.
class IUsbTransport {
public:
    virtual ~IUsbTransport() = default;

    // Stable paths of the adapters this transport sees now, in a stable order.
    virtual std::vector<std::string> enumerate() = 0;

    // Whether the path names an adapter of this transport.
    virtual bool ownsPath(const std::string& path) const = 0;

    // Claims the adapter for this process; empty when it is absent, held by another process or
    // by a kernel driver.
    virtual std::unique_ptr<IUsbDevice> claim(const std::string& path) = 0;
};

// Every transport, real adapters first, then the simulator's. Process-wide, never released.
const std::vector<IUsbTransport*>& usbTransports();

}  // namespace gsusb
