// The impedance (MIT) frames of the joint in both layouts: decoding the set-point frames against
// the joint's limits 0x2140-0x2149 and encoding its feedback. Pure functions; any thread.
//
// Layout 0 (RPDO1 / 0x200 + id, reply in TPDO1 words 0x2132 and 0x2133): big-endian fields,
//   command: position 16 bits, velocity 12, kp 12, kd 12, torque 12;
//   reply:   node id, position 16, velocity 12, torque 12, temperature, error state.
// Layout 1 (29-bit identifiers): command id 0x01000000 + torque16 << 8 + node id with position,
//   velocity, kp and kd as 16-bit big-endian fields; reply id 0x02000000 + node id << 8 + 0x01
//   with position, velocity and torque as 16-bit fields, temperature and error state.
#pragma once

#include <cstdint>

#include "jointframe.h"

namespace simjoint {

struct MitLimits {
    float pMin = 0, pMax = 0, vMin = 0, vMax = 0, kpMin = 0, kpMax = 0;
    float kdMin = 0, kdMax = 0, tMin = 0, tMax = 0;
};

struct MitSetpoint {
    float pos = 0, vel = 0, kp = 0, kd = 0, tor = 0;
    // The position as the frame carried it: steps of its 16-bit field over pMin..pMax.
    uint32_t posField = 0;
};

struct MitFeedback {
    float pos = 0, vel = 0, tor = 0;
    int8_t temperatureC = 0;
    uint8_t error = 0;  // 0 = no fault
};

// Scaling: raw = (x - lo) * full / (hi - lo), clamped into 0..full; value = lo + raw * (hi - lo) /
// full.
uint32_t mitToRaw(float x, float lo, float hi, uint32_t full);
float mitFromRaw(uint32_t raw, float lo, float hi, uint32_t full);

MitSetpoint decodeCanopenCommand(const uint8_t data[8], const MitLimits& limits);
void encodeCanopenReply(uint8_t nodeId, const MitFeedback& fb, const MitLimits& limits,
                        uint8_t out[8]);

bool isCustomCommand(const JointFrame& frame, uint8_t nodeId);
MitSetpoint decodeCustomCommand(const JointFrame& frame, const MitLimits& limits);
JointFrame encodeCustomReply(uint8_t nodeId, const MitFeedback& fb, const MitLimits& limits);

}  // namespace simjoint
