#include "nmtslave.h"

namespace simjoint {

void NmtSlave::bootUp(Micros now) {
    state_ = NmtState::PreOperational;
    toggle_ = 0;
    lastHeartbeat_ = now;
}

uint8_t NmtSlave::guardAnswer() {
    const uint8_t answer = uint8_t((toggle_ << 7) | uint8_t(state_));
    toggle_ ^= 1;
    return answer;
}

bool NmtSlave::heartbeatDue(Micros now, uint16_t periodMs) {
    if (periodMs == 0 || state_ == NmtState::Initialising) return false;
    const Micros period{int64_t(periodMs) * 1000};
    if (now - lastHeartbeat_ < period) return false;
    // Keep the period's grid; after a long pause, restart it rather than send a burst.
    lastHeartbeat_ += period;
    if (now - lastHeartbeat_ >= period) lastHeartbeat_ = now;
    return true;
}

}  // namespace simjoint
