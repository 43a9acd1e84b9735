// Ready-made gs_usb bit timings per CAN clock, bit rate and sample point, and the choice of one
// for an interface's open. Read-only after load; any thread may call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gsusbrecords.h"

namespace gsusb {

// One row: clock in Hz, bit rate in bit/s, sample point in per mille, prescaler,
// phase segment 1 and phase segment 2 in time quanta.
enum TimingColumn {
    ClockHz,
    BitrateBps,
    SamplePointPermille,
    Prescaler,
    PhaseSeg1,
    PhaseSeg2,
    TimingColumnCount
};
using TimingRow = std::array<int32_t, TimingColumnCount>;

// The 87 rows, in their fixed order.
const std::vector<TimingRow>& timingTable();

// The sample point every open asks for.
constexpr int32_t kPreferredSamplePointPermille = 875;

// The timing for an adapter clock and a rate in bit/s: the row at 875 per mille, else the row
// of the same clock and rate whose sample point is nearest to it. 83000 bit/s (a whole-kbit/s
// caller's 83) is the 83333 bit/s rate. False when the table has no row for the clock and rate.
bool selectTiming(uint32_t clockHz, uint32_t bitrateBps, GsUsbTiming* timing);

}  // namespace gsusb
