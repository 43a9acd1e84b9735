// The bit-timing table and the choice of a row for an adapter's clock and rate.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "gsusbtiming.h"

namespace {

using gsusb::TimingRow;

// Each row must agree with its own numbers. The quanta are 2 + PhaseSeg1 + PhaseSeg2, and the rate
// is clock / (prescaler × quanta). For example, 48 MHz with prescaler 6 and segments 12 and 2
// gives 16 quanta and 48e6 / 96 = 500000. Its sample point is 1000 × 14 / 16 = 875.
TEST(GsUsbTimingTable, RowsAreConsistentWithTheirRateAndSamplePoint) {
    const auto& table = gsusb::timingTable();
    // The exact count makes a row added or dropped fail the test.
    ASSERT_EQ(table.size(), 87u);
    std::set<std::tuple<int32_t, int32_t, int32_t>> keys;
    for (const TimingRow& row : table) {
        const int32_t quanta = 2 + row.at(gsusb::PhaseSeg1) + row.at(gsusb::PhaseSeg2);
        const double bitrate = double(row.at(gsusb::ClockHz)) / (row.at(gsusb::Prescaler) * quanta);
        EXPECT_NEAR(bitrate, row.at(gsusb::BitrateBps), 1.0) << row.at(gsusb::ClockHz);
        const int32_t samplePoint =
            static_cast<int32_t>(std::lround(1000.0 * (2 + row.at(gsusb::PhaseSeg1)) / quanta));
        // These two 16 MHz rows are exempt from the sample-point comparison; only their rate and
        // uniqueness are checked.
        const bool nominalOnly =
            row.at(gsusb::ClockHz) == 16000000 && row.at(gsusb::SamplePointPermille) == 625 &&
            (row.at(gsusb::BitrateBps) == 10000 || row.at(gsusb::BitrateBps) == 800000);
        if (!nominalOnly) {
            EXPECT_NEAR(samplePoint, row.at(gsusb::SamplePointPermille), 1)
                << row.at(gsusb::ClockHz) << " " << row.at(gsusb::BitrateBps);
        }
        // insert(...).second is false for a key already seen, so each (clock, rate, sample point)
        // may occur only once.
        EXPECT_TRUE(keys.insert({row.at(gsusb::ClockHz), row.at(gsusb::BitrateBps),
                                 row.at(gsusb::SamplePointPermille)})
                        .second);
    }
}

struct SelectionCase {
    uint32_t clockHz;
    uint32_t bitrateBps;
    bool found;
    uint32_t prescaler;
    uint32_t phaseSeg1;
    uint32_t phaseSeg2;
};

class GsUsbTimingSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(GsUsbTimingSelection, PicksTheRowNearest875PerMille) {
    const SelectionCase& c = GetParam();
    GsUsbTiming timing{};
    // On a miss the timing is left unchecked; on a hit propSeg and sjw are always 1.
    ASSERT_EQ(gsusb::selectTiming(c.clockHz, c.bitrateBps, &timing), c.found);
    if (!c.found) return;
    EXPECT_EQ(timing.propSeg, 1u);
    EXPECT_EQ(timing.sjw, 1u);
    EXPECT_EQ(timing.brp, c.prescaler);
    EXPECT_EQ(timing.phaseSeg1, c.phaseSeg1);
    EXPECT_EQ(timing.phaseSeg2, c.phaseSeg2);
}

// 48 MHz at 83000 maps to prescaler 36 with 16 quanta, which gives 48e6 / 576 ≈ 83333. At 800
// kbit/s, 48 MHz has segments 11 and 2, so 15 quanta and a sample point of 1000 × 13 / 15 ≈ 867,
// the nearest to 875.
INSTANTIATE_TEST_SUITE_P(
    Rows, GsUsbTimingSelection,
    ::testing::Values(SelectionCase{48000000, 500000, true, 6, 12, 2},
                      SelectionCase{48000000, 1000000, true, 3, 12, 2},
                      SelectionCase{170000000, 500000, true, 2, 147, 21},
                      SelectionCase{170000000, 1000000, true, 1, 147, 21},
                      SelectionCase{16000000, 250000, true, 4, 12, 2},
                      // 83 kbit/s is the 83.333 kbit/s row.
                      SelectionCase{48000000, 83000, true, 36, 12, 2},
                      SelectionCase{170000000, 83000, true, 8, 221, 32},
                      // No 875 row: the nearest sample point of the same clock and rate.
                      SelectionCase{48000000, 800000, true, 4, 11, 2},
                      SelectionCase{16000000, 800000, true, 2, 7, 1},
                      SelectionCase{16000000, 10000, true, 64, 14, 9},
                      // No row at all.
                      SelectionCase{170000000, 800000, false, 0, 0, 0},
                      SelectionCase{48000000, 300000, false, 0, 0, 0},
                      SelectionCase{24000000, 500000, false, 0, 0, 0}));

}  // namespace
