/*
 * Converts MIT-style setpoints and feedback between floats and unsigned fields scaled linearly
 * across a limit range, and packs them into two 8-byte layouts. The standard layout carries a
 * 16-bit position and 12-bit velocity, gain and torque fields. The custom extended-frame layout
 * uses 16-bit fields and carries the command torque in the identifier. Decoders use mitFromRaw,
 * which does not clamp, and encoders use mitToRaw, which clamps.
 */
#include "mitframes.h"

#include <cstddef>

namespace simjoint {

// Result is truncated, not rounded: x = 0 over -12.5..12.5 with full 65535 gives 32767.5, stored
// as 32767.
uint32_t mitToRaw(float x, float lo, float hi, uint32_t full) {
    // An empty, inverted or NaN range maps every value to 0.
    if (!(hi > lo)) return 0;
    const double raw = (double(x) - lo) * full / (double(hi) - lo);
    // Written as a negated comparison so that NaN, as well as anything below lo, ends up at 0.
    if (!(raw > 0)) return 0;
    if (raw >= full) return full;
    return uint32_t(raw);
}

float mitFromRaw(uint32_t raw, float lo, float hi, uint32_t full) {
    return float(lo + double(raw) * (double(hi) - lo) / full);
}

// Fields are big-endian and packed across nibbles: position in bytes 0-1, velocity in byte 2 plus
// the high nibble of 3, kp in the low nibble of 3 plus byte 4, kd in byte 5 plus the high nibble
// of 6, torque in the low nibble of 6 plus byte 7.
MitSetpoint decodeCanopenCommand(const uint8_t d[8], const MitLimits& l) {
    const uint32_t p = uint32_t(d[0] << 8 | d[1]);
    const uint32_t v = uint32_t(d[2] << 4 | d[3] >> 4);
    const uint32_t kp = uint32_t((d[3] & 0x0F) << 8 | d[4]);
    const uint32_t kd = uint32_t(d[5] << 4 | d[6] >> 4);
    const uint32_t t = uint32_t((d[6] & 0x0F) << 8 | d[7]);
    MitSetpoint s;
    s.pos = mitFromRaw(p, l.pMin, l.pMax, 65535);
    s.posField = p;
    s.vel = mitFromRaw(v, l.vMin, l.vMax, 4095);
    s.kp = mitFromRaw(kp, l.kpMin, l.kpMax, 4095);
    s.kd = mitFromRaw(kd, l.kdMin, l.kdMax, 4095);
    s.tor = mitFromRaw(t, l.tMin, l.tMax, 4095);
    return s;
}

// Byte 0 echoes the node id. Velocity and torque share byte 4, split by nibbles. The temperature
// is cut to its low 8 bits.
void encodeCanopenReply(uint8_t nodeId, const MitFeedback& fb, const MitLimits& l, uint8_t out[8]) {
    const uint32_t p = mitToRaw(fb.pos, l.pMin, l.pMax, 65535);
    const uint32_t v = mitToRaw(fb.vel, l.vMin, l.vMax, 4095);
    const uint32_t t = mitToRaw(fb.tor, l.tMin, l.tMax, 4095);
    out[0] = nodeId;
    out[1] = uint8_t(p >> 8);
    out[2] = uint8_t(p);
    out[3] = uint8_t(v >> 4);
    out[4] = uint8_t((v & 0x0F) << 4 | (t >> 8));
    out[5] = uint8_t(t);
    out[6] = uint8_t(fb.temperatureC);
    out[7] = fb.error;
}

// The identifier's top byte selects the command, bits 8-23 carry the torque, and the low byte must
// name this node.
bool isCustomCommand(const JointFrame& frame, uint8_t nodeId) {
    return frame.extended && !frame.remote && frame.length == 8 && (frame.id >> 24) == 0x01 &&
           (frame.id & 0xFF) == nodeId;
}

MitSetpoint decodeCustomCommand(const JointFrame& f, const MitLimits& l) {
    auto field = [&f](int i) { return uint32_t(f.data[i] << 8 | f.data[i + 1]); };
    MitSetpoint s;
    s.posField = field(0);
    s.pos = mitFromRaw(s.posField, l.pMin, l.pMax, 65535);
    s.vel = mitFromRaw(field(2), l.vMin, l.vMax, 65535);
    s.kp = mitFromRaw(field(4), l.kpMin, l.kpMax, 65535);
    s.kd = mitFromRaw(field(6), l.kdMin, l.kdMax, 65535);
    s.tor = mitFromRaw((f.id >> 8) & 0xFFFF, l.tMin, l.tMax, 65535);
    return s;
}

// The reply identifier puts the node id in bits 8-15. Each field is written high byte first.
JointFrame encodeCustomReply(uint8_t nodeId, const MitFeedback& fb, const MitLimits& l) {
    JointFrame f;
    f.extended = true;
    f.id = 0x02000000u | uint32_t(nodeId) << 8 | 0x01;
    f.length = 8;
    const uint32_t fields[3] = {mitToRaw(fb.pos, l.pMin, l.pMax, 65535),
                                mitToRaw(fb.vel, l.vMin, l.vMax, 65535),
                                mitToRaw(fb.tor, l.tMin, l.tMax, 65535)};
    for (size_t i = 0; i < 3; ++i) {
        f.data[2 * i] = uint8_t(fields[i] >> 8);
        f.data[2 * i + 1] = uint8_t(fields[i]);
    }
    f.data[6] = uint8_t(fb.temperatureC);
    f.data[7] = fb.error;
    return f;
}

}  // namespace simjoint
