/*
 * Chooses gs_usb bit timing from a fixed table rather than computing it. Each row ties one CAN
 * clock and bit rate to a sample point and to the prescaler and two phase segments that reach
 * them. selectTiming scans every row, keeps those that match the adapter's clock and the requested
 * rate, and takes the one whose sample point lies nearest 875 per mille. The chosen row becomes a
 * GsUsbTiming whose propagation segment and jump width are one quantum each. timingTable hands out
 * the same rows read-only.
 */
#include "gsusbtiming.h"

#include <cstdlib>

namespace gsusb {

namespace {

// The three CAN clocks the table covers, in Hz; an adapter that reports any other clock gets no
// timing.
constexpr int32_t k170 = 170000000;
constexpr int32_t k48 = 48000000;
constexpr int32_t k16 = 16000000;

// The synchronisation and propagation segments take one time quantum each, so a row gives the
// bit rate clock / (prescaler * (2 + seg1 + seg2)) and the sample point
// 1000 * (2 + seg1) / (2 + seg1 + seg2); the 16 MHz rows 10000/625 and 800000/625 carry their
// group's sample point, not the computed 640 and 650.
// clang-format off
const std::vector<TimingRow> kTable = {
    {k170, 10000, 875, 68, 217, 31},
    {k170, 20000, 875, 34, 217, 31},
    {k170, 50000, 875, 17, 173, 25},
    {k170, 83333, 875, 8, 221, 32},
    {k170, 100000, 875, 10, 147, 21},
    {k170, 125000, 875, 8, 147, 21},
    {k170, 250000, 875, 4, 147, 21},
    {k170, 500000, 875, 2, 147, 21},
    {k170, 1000000, 875, 1, 147, 21},

    {k48, 10000, 500, 300, 6, 8},
    {k48, 20000, 500, 150, 6, 8},
    {k48, 50000, 500, 60, 6, 8},
    {k48, 83333, 500, 36, 6, 8},
    {k48, 100000, 500, 30, 6, 8},
    {k48, 125000, 500, 24, 6, 8},
    {k48, 250000, 500, 12, 6, 8},
    {k48, 500000, 500, 6, 6, 8},
    {k48, 800000, 500, 3, 8, 10},
    {k48, 1000000, 500, 3, 6, 8},
    {k48, 10000, 625, 300, 8, 6},
    {k48, 20000, 625, 150, 8, 6},
    {k48, 50000, 625, 60, 8, 6},
    {k48, 83333, 625, 36, 8, 6},
    {k48, 100000, 625, 30, 8, 6},
    {k48, 125000, 625, 24, 8, 6},
    {k48, 250000, 625, 12, 8, 6},
    {k48, 500000, 625, 6, 8, 6},
    {k48, 800000, 600, 4, 7, 6},
    {k48, 1000000, 625, 3, 8, 6},
    {k48, 10000, 750, 300, 10, 4},
    {k48, 20000, 750, 150, 10, 4},
    {k48, 50000, 750, 60, 10, 4},
    {k48, 83333, 750, 36, 10, 4},
    {k48, 100000, 750, 30, 10, 4},
    {k48, 125000, 750, 24, 10, 4},
    {k48, 250000, 750, 12, 10, 4},
    {k48, 500000, 750, 6, 10, 4},
    {k48, 800000, 750, 3, 13, 5},
    {k48, 1000000, 750, 3, 10, 4},
    {k48, 10000, 875, 300, 12, 2},
    {k48, 20000, 875, 150, 12, 2},
    {k48, 50000, 875, 60, 12, 2},
    {k48, 83333, 875, 36, 12, 2},
    {k48, 100000, 875, 30, 12, 2},
    {k48, 125000, 875, 24, 12, 2},
    {k48, 250000, 875, 12, 12, 2},
    {k48, 500000, 875, 6, 12, 2},
    {k48, 800000, 867, 4, 11, 2},
    {k48, 1000000, 875, 3, 12, 2},

    {k16, 10000, 520, 64, 11, 12},
    {k16, 20000, 500, 50, 6, 8},
    {k16, 50000, 500, 20, 6, 8},
    {k16, 83333, 500, 12, 6, 8},
    {k16, 100000, 500, 10, 6, 8},
    {k16, 125000, 500, 8, 6, 8},
    {k16, 250000, 500, 4, 6, 8},
    {k16, 500000, 500, 2, 6, 8},
    {k16, 800000, 500, 1, 8, 10},
    {k16, 1000000, 500, 1, 6, 8},
    {k16, 10000, 625, 64, 14, 9},
    {k16, 20000, 625, 50, 8, 6},
    {k16, 50000, 625, 20, 8, 6},
    {k16, 83333, 625, 12, 8, 6},
    {k16, 100000, 625, 10, 8, 6},
    {k16, 125000, 625, 8, 8, 6},
    {k16, 250000, 625, 4, 8, 6},
    {k16, 500000, 625, 2, 8, 6},
    {k16, 800000, 625, 1, 11, 7},
    {k16, 1000000, 625, 1, 8, 6},
    {k16, 20000, 750, 50, 10, 4},
    {k16, 50000, 750, 20, 10, 4},
    {k16, 83333, 750, 12, 10, 4},
    {k16, 100000, 750, 10, 10, 4},
    {k16, 125000, 750, 8, 10, 4},
    {k16, 250000, 750, 4, 10, 4},
    {k16, 500000, 750, 2, 10, 4},
    {k16, 800000, 750, 1, 13, 5},
    {k16, 1000000, 750, 1, 10, 4},
    {k16, 20000, 875, 50, 12, 2},
    {k16, 50000, 875, 20, 12, 2},
    {k16, 83333, 875, 12, 12, 2},
    {k16, 100000, 875, 10, 12, 2},
    {k16, 125000, 875, 8, 12, 2},
    {k16, 250000, 875, 4, 12, 2},
    {k16, 500000, 875, 2, 12, 2},
    {k16, 800000, 900, 2, 7, 1},
    {k16, 1000000, 875, 1, 12, 2},
};
// clang-format on

// Callers count in whole kbit/s, so the 83.333 kbit/s rate reaches here as 83000 bit/s.
int64_t tableBitrate(uint32_t bitrateBps) { return bitrateBps == 83000 ? 83333 : bitrateBps; }

}  // namespace

// The reference stays valid for the life of the program, since the table is a namespace-scope
// constant.
const std::vector<TimingRow>& timingTable() { return kTable; }

// Example: clock 48000000 at 800000 bit/s matches the rows at 500, 600, 750 and 867 per mille,
// which lie 375, 275, 125 and 8 from 875, so the 867 row wins: prescaler 4 and segments 11 and 2
// give 48000000 / (4 * 15) = 800000.
bool selectTiming(uint32_t clockHz, uint32_t bitrateBps, GsUsbTiming* timing) {
    const int64_t bitrate = tableBitrate(bitrateBps);
    const TimingRow* best = nullptr;
    for (const TimingRow& row : kTable) {
        // A row must match both clock and rate exactly; 83000 has already become 83333 here, so it
        // meets the 83333 rows.
        if (row.at(ClockHz) != static_cast<int64_t>(clockHz) || row.at(BitrateBps) != bitrate)
            continue;
        const int32_t distance =
            std::abs(row.at(SamplePointPermille) - kPreferredSamplePointPermille);
        // The strict less-than keeps the earlier row when two sample points lie equally far from
        // 875 per mille.
        if (!best ||
            distance < std::abs(best->at(SamplePointPermille) - kPreferredSamplePointPermille))
            best = &row;
    }
    // With no matching row, *timing is left as it was. Otherwise propSeg is set to one quantum, as
    // the table assumes, and sjw is set to one.
    if (!best) return false;
    *timing = GsUsbTiming{1, static_cast<uint32_t>(best->at(PhaseSeg1)),
                          static_cast<uint32_t>(best->at(PhaseSeg2)), 1,
                          static_cast<uint32_t>(best->at(Prescaler))};
    return true;
}

}  // namespace gsusb
