// A participant of a simulated bus: anything that puts frames on the bus and hears them, in
// process (a simulated joint, the virtual gs_usb adapter) or behind the socket (an adapter).
//
// The bus calls every member on its own bus thread, one participant at a time, so a participant
// that is touched only from these callbacks needs no lock. A callback may send on its bus
// (Bus::send never blocks on the bus thread) but must not attach or detach participants.
#pragma once

#include <chrono>
#include <cstdint>

#include "simbusprotocol.h"

namespace sim {

class Participant {
public:
    virtual ~Participant() = default;

    // A frame of another started participant went out on the bus. frame.timestampUs is the
    // moment it went out, in microseconds since the simulator started.
    virtual void frameArrived(const simbus::Frame& frame) = 0;

    // This participant's own frame, sent with Bus::send(..., tag), went out on the bus (the
    // moment a controller reports transmit complete). Default: nothing.
    virtual void frameSent(const simbus::Frame& frame, uint64_t tag) {
        (void)frame;
        (void)tag;
    }

    // Called on every bus tick (SimulatorConfig::tickUs apart) while attached, started or not.
    virtual void tick(std::chrono::steady_clock::time_point now) { (void)now; }
};

}  // namespace sim
