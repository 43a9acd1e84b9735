// The scaling of the impedance (MIT) frames: a value between a lower and an upper limit as an
// unsigned field of full scale F (65535 for 16 bits, 4095 for 12 bits) and back.
// raw = (x - lo) F / (hi - lo), truncated; value = lo + raw (hi - lo) / F.
// Pure functions; any thread.
#pragma once

#include <QtGlobal>

#include "mitcommand.h"

namespace mitscaling {

constexpr quint32 kFull16 = 65535;
constexpr quint32 kFull12 = 4095;
// A frame of either layout carries 8 data bytes.
constexpr int kFrameBytes = 8;

// x outside the limits is clamped to the nearer one first (a raw number beyond the field would
// lose its top bits and wrap to the other end). False, leaving raw alone, when x is NaN or the
// limits are not two different finite numbers: such a value cannot be sent.
bool encode(float x, float lo, float hi, quint32 fullScale, quint32* raw);
// lo when the limits are equal.
float decode(quint32 raw, float lo, float hi, quint32 fullScale);

// The five fields of a set-point, raw.
struct RawCommand {
    quint32 pos = 0, vel = 0, tor = 0, kp = 0, kd = 0;
};
// The position in 16 bits, the four other fields with full scale fieldFullScale, each within its
// limits of the command; false when one of them cannot be encoded.
bool encodeCommand(const MitCommand& command, quint32 fieldFullScale, RawCommand* raw);

}  // namespace mitscaling
