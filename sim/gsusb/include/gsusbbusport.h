// What the virtual gs_usb adapter needs from the bus it sits on, and nothing more: run its one
// channel at a bit rate (or not at all), put a frame on the bus, and the bus clock. The other
// direction (a frame arrived, a sent frame went out) is VirtualGsUsb::frameArrived / frameSent,
// which the bus side calls. GsUsbBusLink binds this to a simulator bus; tests bind it to a fake.
//
// Threads: the adapter calls these from the host connection's thread, command threads and (nowUs
// only) the bus thread. startChannel, stopChannel and send are never called while the adapter
// holds its state lock; nowUs may be, so it must not block. No member calls back into the
// adapter.
#pragma once

#include <cstdint>

#include "simbusprotocol.h"

namespace gsusb_sim {

class GsUsbBusPort {
public:
    virtual ~GsUsbBusPort() = default;

    // The channel takes part in the bus at bitRate (bit/s); frames pass only when that equals
    // the bus's rate.
    virtual void startChannel(uint32_t bitRate) = 0;
    virtual void stopChannel() = 0;
    // Puts a frame on the bus; tag comes back with VirtualGsUsb::frameSent once it went out.
    // False when the frame cannot go out (channel not at the bus's rate, bus halted).
    virtual bool send(const simbus::Frame& frame, uint64_t tag) = 0;
    // Microseconds since the bus's clock started (the adapter's time stamps).
    virtual uint64_t nowUs() const = 0;
};

}  // namespace gsusb_sim
