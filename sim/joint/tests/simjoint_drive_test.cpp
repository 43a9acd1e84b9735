// The CiA 402 drive of one joint through SDO and RPDO frames: the state machine table, faults
// and their reset, profile position with its status bits, the velocity and torque ramps, RPDO1
// streaming in the cyclic modes, home offset, the shaft turned by hand; the model presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "jointharness.h"
#include "jointobjects.h"

namespace simjoint {
namespace {

// Masks the status word down to the state bits, so flags such as target reached (bit 10) or
// set-point acknowledge (bit 12) cannot spoil a state comparison; the fault check further down
// masks with 0x4F instead.
constexpr uint16_t kStateMask = 0x006F;

// One row of the state table: the control words written to 0x6040 in order from power-on, and the
// masked status word expected after the last of them.
struct StateCase {
    const char* what;
    std::vector<uint16_t> controlWords;
    uint16_t state;  // status word & 0x6F
};

class SimJointStateMachine : public ::testing::TestWithParam<StateCase> {};

// Each control word is a two-byte download that must be accepted, and the state is read with no
// time advanced, so every transition has to be complete when the write returns.
TEST_P(SimJointStateMachine, EachWriteCompletesItsTransition) {
    const StateCase c = GetParam();
    JointHarness h;
    for (uint16_t cw : c.controlWords) ASSERT_EQ(h.downloadU32(0x6040, 0, cw, 2), 0u) << c.what;
    EXPECT_EQ(h.readInt(0x6041, 0) & kStateMask, c.state) << c.what;
}

// Patterns: 0x40 switch on disabled, 0x21 ready to switch on, 0x23 switched on, 0x27 operation
// enabled. 6 then 15 skips switched on in one write; 2 clears bit 2 (quick stop) and drops to
// 0x40; 0x10F adds halt (bit 8) without leaving 0x27; 0x80 outside a fault changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, SimJointStateMachine,
    ::testing::Values(StateCase{"power on", {}, 0x40}, StateCase{"shutdown", {6}, 0x21},
                      StateCase{"switch on", {6, 7}, 0x23}, StateCase{"enable", {6, 7, 15}, 0x27},
                      StateCase{"switch on + enable at once", {6, 15}, 0x27},
                      StateCase{"disable operation", {6, 7, 15, 7}, 0x23},
                      StateCase{"shutdown from enabled", {6, 7, 15, 6}, 0x21},
                      StateCase{"disable voltage", {6, 7, 15, 0}, 0x40},
                      StateCase{"quick stop from switched on", {6, 7, 2}, 0x40},
                      StateCase{"enable without shutdown is ignored", {15}, 0x40},
                      StateCase{"switch on without shutdown is ignored", {7}, 0x40},
                      StateCase{"halt keeps enabled", {6, 7, 15, 0x10F}, 0x27},
                      StateCase{"fault reset outside fault", {6, 0x80}, 0x21}));

// With target velocity 262144 set before enabling in mode 3, the joint runs after 800 ms; 0x0B
// clears bit 2, giving quick stop active (0x07) at once, and within 500 ms the ramp reaches zero
// in 0x606C and the drive falls back to 0x40.
TEST(SimJointDrive, QuickStopRampsDownThenDisables) {
    JointHarness h;
    ASSERT_EQ(h.downloadU32(0x60FF, 0, 262144), 0u);
    h.enable(3);
    h.advanceMs(800);
    ASSERT_EQ(h.downloadU32(0x6040, 0, 0x0B, 2), 0u);
    EXPECT_EQ(h.readInt(0x6041, 0) & kStateMask, 0x07);  // quick stop active
    h.advanceMs(500);
    EXPECT_EQ(h.readInt(0x6041, 0) & kStateMask, 0x40);
    EXPECT_EQ(h.readInt(0x606C, 0), 0);
}

TEST(SimJointDrive, FaultAnnouncedAndResetOnRisingEdgeOfBit7) {
    JointHarness h;
    ASSERT_EQ(h.downloadU32(0x6065, 0, 100), 0u);    // a tiny following error window
    ASSERT_EQ(h.downloadU32(0x6072, 0, 10, 2), 0u);  // and hardly any torque
    h.enable(1);
    // A move of 400000 counts with a following error window of 100 and a torque limit of 10 cannot
    // be followed, so the fault trips within the second that follows.
    ASSERT_EQ(h.downloadU32(0x607A, 0, 400000), 0u);
    ASSERT_EQ(h.downloadU32(0x6040, 0, 0x1F, 2), 0u);
    h.take();
    h.advanceMs(1000);
    // Exactly one emergency frame on 0x81, 0x80 plus node 1: the error code 0x8611 little-endian
    // in bytes 0 and 1, and the error register 1 in byte 2.
    const auto emcy = h.framesWithId(0x81);
    ASSERT_EQ(emcy.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(emcy[0].data, emcy[0].data + 8),
              (std::vector<uint8_t>{0x11, 0x86, 0x01, 0, 0, 0, 0, 0}));
    // With mask 0x4F, only bit 3 (fault) may be set.
    EXPECT_EQ(h.readInt(0x6041, 0) & 0x4F, 0x08);
    EXPECT_EQ(h.readInt(0x603F, 0), 0x8611);
    EXPECT_EQ(h.readInt(0x1003, 0), 1);
    EXPECT_EQ(h.readInt(0x1003, 1), 0x8611);
    EXPECT_EQ(h.upload(0x1003, 2).abortCode, abort_code::kNoData);  // past the history
    // The rising edge of bit 7 leaves the fault for switch on disabled and zeroes 0x603F, but
    // keeps the history in 0x1003; that is cleared only by writing 0 to sub-index 0, and any other
    // value, such as 1, aborts with value range.
    ASSERT_EQ(h.downloadU32(0x6040, 0, 0x80, 2), 0u);
    EXPECT_EQ(h.readInt(0x6041, 0) & kStateMask, 0x40);
    EXPECT_EQ(h.readInt(0x603F, 0), 0);
    EXPECT_EQ(h.downloadU32(0x1003, 0, 1, 1), abort_code::kValueRange);
    EXPECT_EQ(h.downloadU32(0x1003, 0, 0, 1), 0u);
    EXPECT_EQ(h.readInt(0x1003, 0), 0);
    EXPECT_EQ(h.upload(0x1003, 1).abortCode, abort_code::kNoData);
}

TEST(SimJointProfilePosition, ReachesTargetWithAcknowledgeAndTargetReached) {
    JointHarness h;
    h.enable(1);
    // Profile velocity 262144 toward target 131072; moving from 0x0F to 0x1F gives bit 4 a rising
    // edge, which takes the set-point.
    ASSERT_EQ(h.downloadU32(0x6081, 0, 262144), 0u);
    ASSERT_EQ(h.downloadU32(0x607A, 0, 131072), 0u);
    ASSERT_EQ(h.downloadU32(0x6040, 0, 0x0F, 2), 0u);
    ASSERT_EQ(h.downloadU32(0x6040, 0, 0x1F, 2), 0u);
    uint16_t sw = uint16_t(h.readInt(0x6041, 0));
    EXPECT_TRUE(sw & 0x1000) << "set-point acknowledged";
    EXPECT_FALSE(sw & 0x0400) << "not there yet";
    h.advanceMs(300);
    // At 300 ms the move is under way, strictly between the start and the target.
    const int64_t midway = h.readInt(0x6064, 0);
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 131072);
    ASSERT_EQ(h.downloadU32(0x6040, 0, 0x0F, 2), 0u);
    EXPECT_FALSE(h.readInt(0x6041, 0) & 0x1000) << "acknowledge follows bit 4 down";
    // 1.5 s later the position is within 500 counts of 131072 and target reached (bit 10) is set.
    h.advanceMs(1500);
    sw = uint16_t(h.readInt(0x6041, 0));
    EXPECT_TRUE(sw & 0x0400);
    EXPECT_NEAR(double(h.readInt(0x6064, 0)), 131072.0, 500.0);
    // Relative: 0x607A is added to the last target.
    ASSERT_EQ(h.downloadU32(0x607A, 0, uint32_t(-65536)), 0u);
    // 0x5F also sets bit 6, so the target is relative: 131072 + (-65536) = 65536.
    ASSERT_EQ(h.downloadU32(0x6040, 0, 0x5F, 2), 0u);
    h.advanceMs(1500);
    EXPECT_NEAR(double(h.readInt(0x6064, 0)), 65536.0, 500.0);
}

// A second set-point during a move: queued behind it (bit 5 clear) or taken at once (bit 5 set).
TEST(SimJointProfilePosition, SecondSetPointQueuedOrImmediate) {
    // Each run starts a move to 262144, clears bit 4 after 200 ms, then sends target -65536 with a
    // new rising edge of bit 4; 0x3F additionally sets bit 5.
    for (bool immediately : {false, true}) {
        JointHarness h;
        h.enable(1);
        ASSERT_EQ(h.downloadU32(0x607A, 0, 262144), 0u);
        ASSERT_EQ(h.downloadU32(0x6040, 0, 0x1F, 2), 0u);
        h.advanceMs(200);
        ASSERT_EQ(h.downloadU32(0x6040, 0, 0x0F, 2), 0u);
        ASSERT_EQ(h.downloadU32(0x607A, 0, uint32_t(-65536)), 0u);
        ASSERT_EQ(h.downloadU32(0x6040, 0, immediately ? 0x3F : 0x1F, 2), 0u);
        EXPECT_TRUE(h.readInt(0x6041, 0) & 0x1000);
        int64_t furthest = 0;
        // Sampling 0x6064 every 10 ms for 4 s keeps the furthest positive position, which tells
        // the two orders apart: at least 261000 when queued, below 200000 when taken at once.
        for (int i = 0; i < 400; ++i) {
            h.advanceMs(10);
            furthest = std::max(furthest, h.readInt(0x6064, 0));
        }
        EXPECT_NEAR(double(h.readInt(0x6064, 0)), -65536.0, 500.0) << "immediately " << immediately;
        if (immediately) {
            EXPECT_LT(furthest, 200000) << "turned back before the first target";
        } else {
            EXPECT_GT(furthest, 261000) << "reached the first target first";
        }
    }
}

TEST(SimJointProfileVelocity, RampsWithAccelerationAndReportsTargetReached) {
    JointHarness h;
    // Acceleration 524288 counts/s² toward 262144 counts/s takes 262144 / 524288 = 0.5 s, so at
    // 250 ms the demand in 0x606B is about 131072 and target reached is still clear.
    ASSERT_EQ(h.downloadU32(0x6083, 0, 524288), 0u);
    ASSERT_EQ(h.downloadU32(0x60FF, 0, 262144), 0u);
    h.enable(3);
    h.advanceMs(250);  // half the ramp time
    EXPECT_NEAR(double(h.readInt(0x606B, 0)), 131072.0, 2000.0);
    EXPECT_FALSE(h.readInt(0x6041, 0) & 0x0400);
    h.advanceMs(500);
    // By 750 ms the actual velocity in 0x606C has settled on the target and bit 10 is set.
    EXPECT_NEAR(double(h.readInt(0x606C, 0)), 262144.0, 2000.0);
    EXPECT_TRUE(h.readInt(0x6041, 0) & 0x0400);
}

TEST(SimJointProfileTorque, FollowsTheSlopeUpToTheTarget) {
    JointHarness h;
    // A slope of 1000 per mille per second toward 500 takes 0.5 s: about 250 in the torque demand
    // 0x6074 at 250 ms, exactly 500 at 750 ms, with the actual torque 0x6077 following and the
    // shaft turning.
    ASSERT_EQ(h.downloadU32(0x6087, 0, 1000), 0u);  // per mille per second
    ASSERT_EQ(h.downloadU32(0x6071, 0, 500, 2), 0u);
    h.enable(4);
    h.advanceMs(250);
    EXPECT_NEAR(double(h.readInt(0x6074, 0)), 250.0, 5.0);
    h.advanceMs(500);
    EXPECT_EQ(h.readInt(0x6074, 0), 500);
    EXPECT_NEAR(double(h.readInt(0x6077, 0)), 500.0, 5.0);
    EXPECT_TRUE(h.readInt(0x6041, 0) & 0x0400);
    EXPECT_GT(h.readInt(0x606C, 0), 0);
}

// RPDO1 streaming as the cyclic modes set it up: invalid, count 0, type, entry, count,
// reset node, start, valid; then set-points on 0x201, applied on receipt or at the next SYNC.
void streamingSetup(JointHarness& h, int8_t mode, uint32_t entry, uint8_t type) {
    // Sets the mode of operation before RPDO1 is changed.
    ASSERT_EQ(h.download(0x6060, 0, {uint8_t(mode)}), 0u);
    // Interpolation time period, sub-index 1, set to 1.
    ASSERT_EQ(h.downloadU32(0x60C2, 1, 1, 1), 0u);
    // A sync counter overflow of 0 makes SYNC frames carry no counter, matching the one-byte SYNC
    // the tests send on 0x80.
    ASSERT_EQ(h.downloadU32(0x1019, 0, 0, 1), 0u);
    // Bit 31 of the COB-ID marks RPDO1 invalid, so its type and mapping can be changed; the count
    // in 0x1600 goes to 0 before the entry is written and back to 1 after.
    ASSERT_EQ(h.downloadU32(0x1400, 1, 0x80000201), 0u);
    ASSERT_EQ(h.downloadU32(0x1600, 0, 0, 1), 0u);
    ASSERT_EQ(h.downloadU32(0x1400, 2, type, 1), 0u);
    ASSERT_EQ(h.downloadU32(0x1600, 1, entry), 0u);
    ASSERT_EQ(h.downloadU32(0x1600, 0, 1, 1), 0u);
    // NMT reset node, then start, both addressed to node 1.
    h.nmt(0x81, 1);
    h.nmt(0x01, 1);
    // Clearing bit 31 makes RPDO1 valid on 0x201.
    ASSERT_EQ(h.downloadU32(0x1400, 1, 0x201), 0u);
    ASSERT_EQ(h.download(0x6060, 0, {uint8_t(mode)}), 0u);
    // Shutdown, switch on and enable, one transition per write.
    ASSERT_EQ(h.downloadU32(0x6040, 0, 6, 2), 0u);
    ASSERT_EQ(h.downloadU32(0x6040, 0, 7, 2), 0u);
    ASSERT_EQ(h.downloadU32(0x6040, 0, 15, 2), 0u);
    if (mode == 7) {
        // In mode 7, bit 4 enables interpolation.
        ASSERT_EQ(h.downloadU32(0x6040, 0, 31, 2), 0u);  // interpolation enabled
    }
}

// One streamed object: entry is the mapping word, index << 16 | sub-index << 8 | bit length, so
// 0x60C10120 maps 0x60C1 sub-index 1 with 32 bits; size is the number of bytes sent, and value is
// the set-point.
struct StreamCase {
    const char* what;
    int8_t mode;
    uint32_t entry;
    uint16_t object;  // read back
    int size;
    int64_t value;
};

class SimJointStreaming : public ::testing::TestWithParam<StreamCase> {};

TEST_P(SimJointStreaming, SynchronousSetPointsWaitForSync) {
    const StreamCase c = GetParam();
    JointHarness h;
    // Transmission type 1 is synchronous: the frame is held for 1 ms without effect until SYNC on
    // 0x80 applies it. The sub-index comes from entry >> 8, truncated to 8 bits, for example
    // 0x607A0020 gives 0.
    streamingSetup(h, c.mode, c.entry, 1);
    h.sendData(0x201, le(uint64_t(c.value), c.size));
    h.advanceMs(1);
    EXPECT_EQ(h.readInt(c.object, uint8_t(c.entry >> 8)), 0) << c.what;
    h.sendData(0x80, {0});
    EXPECT_EQ(h.readInt(c.object, uint8_t(c.entry >> 8)), c.value) << c.what;
}

TEST_P(SimJointStreaming, AsynchronousSetPointsApplyOnReceiptAndMoveTheJoint) {
    const StreamCase c = GetParam();
    JointHarness h;
    // Type 255 applies each frame on receipt. Modes 7 and 8 ramp to the value over 200 frames, 1
    // ms apart (value * i / 200, so 20000 becomes 10000 at i = 100), while velocity and torque
    // send the full value each time.
    streamingSetup(h, c.mode, c.entry, 255);
    for (int i = 1; i <= 200; ++i) {
        h.sendData(0x201,
                   le(uint64_t(c.value * (c.mode == 8 || c.mode == 7 ? i : 200) / 200), c.size));
        h.advanceMs(1);
    }
    EXPECT_EQ(h.readInt(c.object, uint8_t(c.entry >> 8)), c.value) << c.what;
    EXPECT_GT(h.readInt(0x6064, 0), 100) << c.what;
    EXPECT_TRUE(h.readInt(0x6041, 0) & 0x1000) << c.what;
}

// The record a test reads the stream's smoothness from: the largest step between consecutive
// set-points of the streamed object, forgotten by a new mode of operation or by the control text.
TEST_P(SimJointStreaming, RecordsTheLargestStepBetweenConsecutiveSetPoints) {
    const StreamCase c = GetParam();
    JointHarness h;
    streamingSetup(h, c.mode, c.entry, 255);
    const uint8_t sub = uint8_t(c.entry >> 8);
    const auto record = [&] { return *h.joint().setpoints().of(c.object, sub); };
    EXPECT_EQ(record().count, 0u) << c.what;
    // For position the values are 5000, -20000 and 10000: the steps are 25000 and 30000, so the
    // largest is 30000 = value / 2 + value, with a last value of 10000 and a count of 3; torque
    // gives 75, -300, 150 and a largest step of 450.
    for (int64_t v : {c.value / 4, -c.value, c.value / 2}) {
        h.sendData(0x201, le(uint64_t(v), c.size));
        h.advanceMs(1);
    }
    EXPECT_EQ(record().count, 3u) << c.what;
    EXPECT_EQ(record().largestStep, uint64_t(c.value / 2 + c.value)) << c.what;
    EXPECT_EQ(record().last, c.value / 2) << c.what;
    EXPECT_EQ(SetpointRecord::text(record()),
              "largest-step=" + std::to_string(c.value / 2 + c.value) +
                  " count=3 last=" + std::to_string(c.value / 2))
        << c.what;
    // The other set-point objects heard nothing.
    for (uint16_t other : {0x607A, 0x60FF, 0x6071}) {
        if (other == c.object) continue;
        EXPECT_EQ(h.joint().setpoints().of(other, 0)->count, 0u) << c.what;
    }
    EXPECT_EQ(h.joint().setpoints().of(0x6064, 0), nullptr);

    // A control command returns an empty string when it succeeds; "setpoints reset" zeroes the
    // count and the largest step.
    ASSERT_EQ(h.joint().control("setpoints reset", h.now()), "") << c.what;
    EXPECT_EQ(record().count, 0u) << c.what;
    EXPECT_EQ(record().largestStep, 0u) << c.what;
    h.sendData(0x201, le(uint64_t(c.value), c.size));
    // A set-point received and then a new write of the mode of operation leaves the count at 0
    // again.
    ASSERT_EQ(h.download(0x6060, 0, {uint8_t(c.mode)}), 0u);
    EXPECT_EQ(record().count, 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimJointStreaming,
    ::testing::Values(StreamCase{"interpolated position", 7, 0x60C10120, 0x60C1, 4, 20000},
                      StreamCase{"cyclic position", 8, 0x607A0020, 0x607A, 4, 20000},
                      StreamCase{"cyclic velocity", 9, 0x60FF0020, 0x60FF, 4, 100000},
                      StreamCase{"cyclic torque", 10, 0x60710010, 0x6071, 2, 300}));

TEST(SimJointDrive, HomeOffsetShiftsTheActualPosition) {
    JointHarness h;
    const int64_t before = h.readInt(0x6064, 0);
    // -1000 travels as its 32-bit two's complement; the shift appears in 0x6064 with no time
    // advanced.
    ASSERT_EQ(h.downloadU32(0x607C, 0, uint32_t(-1000)), 0u);
    EXPECT_EQ(h.readInt(0x6064, 0), before - 1000);
    EXPECT_EQ(h.readInt(0x607C, 0), -1000);
}

struct ShaftCase {
    const char* preset;
    long long counts;
    // Expected 0x6064 after the shaft is set by hand to the given counts.
    int64_t expected;  // 0x6064 after "shaft <counts>" with home offset 0
};

class SimJointShaft : public ::testing::TestWithParam<ShaftCase> {};

// The shaft turned by hand reads back in counts whatever the resolution (0 counts as 65536).
TEST_P(SimJointShaft, TurnedByHandReadsItsPosition) {
    JointConfig config;
    ASSERT_TRUE(findPreset(GetParam().preset, config.preset));
    JointHarness h(config);
    // After 5 ms the position reads back as set; a command with no number, or with a number
    // followed by other characters, is refused with a non-empty message.
    EXPECT_EQ(h.joint().control("shaft " + std::to_string(GetParam().counts), h.now()), "");
    h.advanceMs(5);
    EXPECT_EQ(h.readInt(0x6064, 0), GetParam().expected);
    EXPECT_NE(h.joint().control("shaft", h.now()), "");
    EXPECT_NE(h.joint().control("shaft 12x", h.now()), "");
}

// The last row sets the shaft to -2^31, the lowest 32-bit value, which must read back unchanged.
INSTANTIATE_TEST_SUITE_P(Presets, SimJointShaft,
                         ::testing::Values(ShaftCase{"RJ08M", 40000, 40000},
                                           ShaftCase{"RJ08M-res65536", -40000, -40000},
                                           ShaftCase{"RJ08M-res0", 40000, 40000},
                                           ShaftCase{"RJ08M", -2147483648LL, -2147483648LL}));

// The presets beyond the default: named by model and gear ratio, identity and torque data of
// that model; the resolution, impedance and friction variants change only what their names say.
TEST(SimJointPresets, ModelAndVariantPresets) {
    JointPreset p;
    ASSERT_TRUE(findPreset("RJ11D-101", p));
    EXPECT_EQ(p.deviceName, "RJ11D Servo Joint");
    EXPECT_EQ(p.gearRatio, 101u);
    EXPECT_EQ(p.ratedTorque, 7600u);
    EXPECT_EQ(p.torqueFactor, 1200);
    EXPECT_EQ(p.maxTorque, 1650);
    EXPECT_EQ(p.stallTorque, 1000);
    ASSERT_TRUE(findPreset("RJ08M-res65536", p));
    EXPECT_EQ(p.countsPerTurn, 65536u);
    EXPECT_EQ(p.deviceName, defaultPreset().deviceName);
    ASSERT_TRUE(findPreset("RJ08M-mit-mismatch", p));
    EXPECT_FLOAT_EQ(p.mitLimits[1], 12.52f);
    ASSERT_TRUE(findPreset("RJ08M-freewheel", p));
    EXPECT_EQ(p.viscousNmsPerRad, 0.0);
    EXPECT_EQ(p.coulombNm, 0.0);
    EXPECT_EQ(p.inertiaKgm2, defaultPreset().inertiaKgm2);
    // A name that is not a preset makes findPreset return false.
    EXPECT_FALSE(findPreset("RJ08M-7", p));
    const auto names = presetNames();
    EXPECT_EQ(names.size(), 43u);
    // Turning the names into a set keeps the size at 43, so no name appears twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

// A device whose identity object holds the vendor id alone: its highest sub-index says so, and
// the product code, revision and serial number do not exist.
TEST(SimJointPresets, VendorOnlyIdentity) {
    JointConfig config;
    ASSERT_TRUE(findPreset("RJ08M-vendor-only", config.preset));
    JointHarness h(config);
    // Sub-index 0 of 0x1018 holds 1, and sub-index 1 holds the default vendor id; sub-indices 2 to
    // 4 abort with no sub-index.
    EXPECT_EQ(h.readInt(0x1018, 0), 1);
    EXPECT_EQ(h.readInt(0x1018, 1), int64_t(defaultPreset().vendorId));
    for (uint8_t sub = 2; sub <= 4; ++sub)
        EXPECT_EQ(h.upload(0x1018, sub).abortCode, abort_code::kNoSubindex) << int(sub);
}

// Older firmware comes back from a power cycle within one output turn, with the stored home
// offset; the current firmware keeps its whole turns.
TEST(SimJointPresets, OlderFirmwareForgetsWholeTurnsAtPowerOn) {
    for (const std::string name : {"RJ08M-V141", "RJ08M"}) {
        JointConfig config;
        ASSERT_TRUE(findPreset(name, config.preset));
        JointHarness h(config);
        // Counts per output turn, used to place the shaft three whole turns back.
        const int64_t turn = 524288;
        ASSERT_EQ(h.downloadU32(0x607C, 0, 7), 0u);
        // The signature written to 0x1010 sub-index 1 stores the home offset 7; the 9 written
        // after it is not stored.
        ASSERT_EQ(h.downloadU32(0x1010, 1, 0x65766173), 0u);
        ASSERT_EQ(h.downloadU32(0x607C, 0, 9), 0u);  // working value only
        // The shaft is set to -3 * 524288 + 1000 = -1571864, then "vanish 10" takes the joint off
        // the bus; after 20 ms it is back. V141 reads 1000 + 7 = 1007, the current firmware
        // -1571864 + 7 = -1571857, and both read back the stored offset 7, not 9.
        ASSERT_EQ(h.joint().control("shaft " + std::to_string(-3 * turn + 1000), h.now()), "");
        ASSERT_EQ(h.joint().control("vanish 10", h.now()), "");
        h.advanceMs(20);
        const int64_t raw = name == "RJ08M-V141" ? 1000 : -3 * turn + 1000;
        EXPECT_EQ(h.readInt(0x6064, 0), raw + 7) << name;
        EXPECT_EQ(h.readInt(0x607C, 0), 7) << name;
    }
}

TEST(SimJointDrive, DateCodeNeedsTheUnlockRightBefore) {
    JointHarness h;
    // A write to 0x2000 is refused with device state unless the unlock code was written to 0x210C
    // just before; the unlock serves one write only, since 1261215 is refused again right after.
    EXPECT_EQ(h.downloadU32(0x2000, 0, 1261214), abort_code::kDeviceState);
    ASSERT_EQ(h.downloadU32(0x210C, 0, kDateUnlockCode), 0u);
    EXPECT_EQ(h.downloadU32(0x2000, 0, 1261214), 0u);
    EXPECT_EQ(h.readInt(0x2000, 0), 1261214);
    EXPECT_EQ(h.downloadU32(0x2000, 0, 1261215), abort_code::kDeviceState);
    // The start code leaves kAlignedMark in the upper 16 bits of 0x210D, and the clear code makes
    // the whole value read 0.
    ASSERT_EQ(h.downloadU32(0x210D, 0, kAlignStartCode), 0u);
    EXPECT_EQ(uint32_t(h.readInt(0x210D, 0)) & 0xFFFF0000u, kAlignedMark);
    ASSERT_EQ(h.downloadU32(0x210D, 0, kAlignClearCode), 0u);
    EXPECT_EQ(h.readInt(0x210D, 0), 0);
}

}  // namespace
}  // namespace simjoint
