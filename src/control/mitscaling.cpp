/*
 * Converts MIT values to fixed-width raw fields and back by linear scaling between a lower and an
 * upper limit. encodeCommand applies encode to the five set-point fields and stops at the first
 * one that fails.
 */
#include "mitscaling.h"

#include <cmath>

namespace mitscaling {

bool encode(float x, float lo, float hi, quint32 fullScale, quint32* raw) {
    if (std::isnan(x) || !std::isfinite(lo) || !std::isfinite(hi) || lo == hi) return false;
    // The ends exactly: (hi - lo) F / (hi - lo) may round to just below F.
    if (x == hi) {
        *raw = fullScale;
        return true;
    }
    // The calculation is done in double; for example, x 0 with lo -12.5, hi 12.5 and F 65535 gives
    // 12.5 * 65535 / 25 = 32767.5, which is truncated to 32767.
    const double scaled = (double(x) - lo) * fullScale / (double(hi) - lo);
    // The negated comparison sends every scaled value at or below zero to 0, which covers any x
    // below lo.
    if (!(scaled > 0.0)) {
        *raw = 0;
    } else if (scaled >= fullScale) {
        *raw = fullScale;
    } else {
        *raw = quint32(scaled);
    }
    return true;
}

float decode(quint32 raw, float lo, float hi, quint32 fullScale) {
    // When lo equals hi the span is 0, so every raw value decodes to lo.
    return float(lo + double(raw) * (double(hi) - lo) / fullScale);
}

bool encodeCommand(const MitCommand& c, quint32 fieldFullScale, RawCommand* raw) {
    // && short-circuits, so the fields after a failing one are not encoded and keep their previous
    // raw values.
    return encode(c.pos, c.pMin, c.pMax, kFull16, &raw->pos) &&
           encode(c.vel, c.vMin, c.vMax, fieldFullScale, &raw->vel) &&
           encode(c.kp, c.kpMin, c.kpMax, fieldFullScale, &raw->kp) &&
           encode(c.kd, c.kdMin, c.kdMax, fieldFullScale, &raw->kd) &&
           encode(c.tor, c.tMin, c.tMax, fieldFullScale, &raw->tor);
}

}  // namespace mitscaling
