// NMT slave state of one joint (CiA 301): the communication state, the node-guarding toggle and
// the heartbeat schedule. SimJoint decodes the NMT frames and asks this class what to answer.
// Runs on the joint's thread; no lock.
#pragma once

#include <chrono>
#include <cstdint>

namespace simjoint {

using Micros = std::chrono::microseconds;

enum class NmtState : uint8_t {
    Initialising = 0x00,
    Stopped = 0x04,
    Operational = 0x05,
    PreOperational = 0x7F,
};

class NmtSlave {
public:
    NmtState state() const { return state_; }
    void setState(NmtState state) { state_ = state; }

    // After power-on, reset node and reset communication: pre-operational, toggle back to 0,
    // heartbeat restarted.
    void bootUp(Micros now);
    // The answer to a node-guarding request: state with the toggle bit, which then alternates.
    uint8_t guardAnswer();
    // True when a heartbeat of the given period (ms, 0 = off) is due; schedules the next one.
    bool heartbeatDue(Micros now, uint16_t periodMs);
    // A new producer time starts the schedule anew from now.
    void restartHeartbeat(Micros now) { lastHeartbeat_ = now; }

private:
    NmtState state_ = NmtState::Initialising;
    uint8_t toggle_ = 0;
    Micros lastHeartbeat_{0};
};

}  // namespace simjoint
