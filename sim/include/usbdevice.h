// The seam between the simulator's socket side and a simulated USB device on a bus (the virtual
// gs_usb adapter, sim/gsusb/). The simulator hands a gs_usb participant's USB messages to the
// device of its bus and the device answers through the UsbHost it was given at claim().
//
// Threads: claim, release, control, bulkOut and bulkOutCancel run on the simulator's event loop
// (release also on the thread that stops the simulator); state() on any thread (the device makes
// it thread-safe).
// UsbHost members may be called from any thread (the bus thread included) and never block on the
// bus; after release() returned, the device must not touch that host again.
#pragma once

#include <cstdint>
#include <vector>

#include "simbusclient.h"
#include "simbusprotocol.h"

namespace sim {

// The host end of one claimed USB device: sends 0x90, 0x91 and 0x92 messages to it.
class UsbHost {
public:
    virtual ~UsbHost() = default;
    virtual void controlReply(int32_t result, const std::vector<uint8_t>& inData) = 0;
    virtual void bulkOutReply(uint32_t transferId, int32_t bytesTaken) = 0;
    virtual void bulkIn(const std::vector<uint8_t>& bytes) = 0;
};

class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    // A host connection wants the device. Ok: it holds it until release(); AdapterBusy: another
    // host holds it; Unplugged: the device is unplugged.
    virtual simbus::HelloStatus claim(UsbHost* host) = 0;
    virtual void release(UsbHost* host) = 0;

    // One vendor control request; the device answers with host->controlReply (exactly once,
    // unless a fault says otherwise).
    virtual void control(const simbus::UsbSetup& setup, const std::vector<uint8_t>& outData) = 0;
    // One bulk OUT transfer; the device answers with host->bulkOutReply, exactly once.
    virtual void bulkOut(uint32_t transferId, const std::vector<uint8_t>& bytes) = 0;
    // The host gives up waiting for a transfer: a device that has not answered it yet answers
    // it now with the bytes it took (0: none, and then they never go anywhere); one that has
    // answered it already does nothing. Default: nothing, for a device that answers every
    // transfer at once.
    virtual void bulkOutCancel(uint32_t transferId) { (void)transferId; }

    // For LIST.
    virtual simbus::GsUsbState state() const = 0;
};

}  // namespace sim
