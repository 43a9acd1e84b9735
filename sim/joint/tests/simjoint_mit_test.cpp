// The impedance (MIT) frames: both layouts against worked vectors, and a joint driven by them
// end to end (RPDO1 words, a raw frame on 0x200 + id, 29-bit frames) with its replies.
#include <gtest/gtest.h>

#include <cmath>

#include "jointharness.h"
#include "mitframes.h"

namespace simjoint {
namespace {

constexpr double kPi = 3.141592653589793;

// The limits of the worked vectors: position +-12.5, velocity +-45, KP 0..500, KD 0..5, torque
// +-18.
MitLimits vectorLimits() {
    MitLimits l;
    l.pMin = -12.5f;
    l.pMax = 12.5f;
    l.vMin = -45;
    l.vMax = 45;
    l.kpMin = 0;
    l.kpMax = 500;
    l.kdMin = 0;
    l.kdMax = 5;
    l.tMin = -18;
    l.tMax = 18;
    return l;
}

struct CommandVector {
    const char* what;
    uint8_t data[8];
    MitSetpoint expected;
};

// A raw 8-byte command in the CANopen layout and the setpoint it must decode to under
// vectorLimits(). `what` names the case in failure messages.
TEST(MitFrames, CanopenLayoutCommandVectors) {
    const CommandVector vectors[] = {
        {"centre", {0x7F, 0xFF, 0x7F, 0xF0, 0x00, 0x00, 0x07, 0xFF}, {0, 0, 0, 0, 0}},
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {12.5f, 45, 500, 5, 18}},
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}, {-12.5f, -45, 0, 0, -18}},
    };
    for (const auto& v : vectors) {
        const MitSetpoint s = decodeCanopenCommand(v.data, vectorLimits());
        EXPECT_NEAR(s.pos, v.expected.pos, 2e-4) << v.what;
        // The 12-bit velocity step is 90/4095 ≈ 0.022, so a looser bound than for position.
        EXPECT_NEAR(s.vel, v.expected.vel, 0.02) << v.what;
        EXPECT_NEAR(s.kp, v.expected.kp, 1e-3) << v.what;
        EXPECT_NEAR(s.kd, v.expected.kd, 1e-3) << v.what;
        EXPECT_NEAR(s.tor, v.expected.tor, 0.01) << v.what;
    }
}

// The 29-bit identifier 0x017FFF03 carries 0x01 in its top byte, the 16-bit torque field 0x7FFF in
// bits 8..23, and node 3 in its low byte. This is the same packing customCommand() builds below.
TEST(MitFrames, CustomLayoutCommandVector) {
    JointFrame f;
    f.id = 0x017FFF03;
    f.extended = true;
    f.length = 8;
    const uint8_t data[8] = {0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0x00, 0x00};
    std::copy(data, data + 8, f.data);
    // The frame is a custom command only for its own node and only as an extended frame.
    ASSERT_TRUE(isCustomCommand(f, 3));
    EXPECT_FALSE(isCustomCommand(f, 4));
    f.extended = false;
    EXPECT_FALSE(isCustomCommand(f, 3));
    f.extended = true;
    const MitSetpoint s = decodeCustomCommand(f, vectorLimits());
    EXPECT_NEAR(s.pos, 0, 2e-4);
    EXPECT_NEAR(s.vel, 0, 1e-3);
    EXPECT_NEAR(s.tor, 0, 1e-3);
    // Raw 0 of a 0-based range decodes to exactly 0, so an equality check is used here.
    EXPECT_EQ(s.kp, 0);
    EXPECT_EQ(s.kd, 0);
}

// Checks both reply layouts. The CANopen one is node in byte 0, 16-bit position in bytes 1..2, and
// 12-bit velocity across byte 3 and the high nibble of byte 4. Then 12-bit torque across the low
// nibble of byte 4 and byte 5, and temperature in byte 6.
TEST(MitFrames, RepliesDecodeAsTheMasterReadsThem) {
    MitFeedback fb;
    fb.pos = 1.25f;
    fb.vel = -3.5f;
    fb.tor = 7.0f;
    fb.temperatureC = 41;
    uint8_t d[8];
    encodeCanopenReply(5, fb, vectorLimits(), d);
    EXPECT_EQ(d[0], 5);
    EXPECT_EQ(d[6], 41);
    const MitLimits l = vectorLimits();
    // A position step is 25/65535 ≈ 3.8e-4, hence 4e-4.
    EXPECT_NEAR(mitFromRaw(uint32_t(d[1] << 8 | d[2]), l.pMin, l.pMax, 65535), 1.25, 4e-4);
    EXPECT_NEAR(mitFromRaw(uint32_t(d[3] << 4 | d[4] >> 4), l.vMin, l.vMax, 4095), -3.5, 0.03);
    EXPECT_NEAR(mitFromRaw(uint32_t((d[4] & 0x0F) << 8 | d[5]), l.tMin, l.tMax, 4095), 7.0, 0.01);

    // The custom reply carries 0x01 in its identifier's low byte, the node in the next byte, and
    // its fields at 16 bits.
    const JointFrame r = encodeCustomReply(5, fb, vectorLimits());
    EXPECT_TRUE(r.extended);
    EXPECT_EQ(r.id & 0xFF, 0x01u);
    EXPECT_EQ((r.id >> 8) & 0xFF, 5u);
    EXPECT_NEAR(mitFromRaw(uint32_t(r.data[0] << 8 | r.data[1]), l.pMin, l.pMax, 65535), 1.25,
                4e-4);
    EXPECT_NEAR(mitFromRaw(uint32_t(r.data[4] << 8 | r.data[5]), l.tMin, l.tMax, 65535), 7.0, 1e-3);
    // Beyond the limits the reply saturates instead of wrapping around.
    fb.pos = 100;
    // 100 is far above pMax 12.5, so the position field must read 0xFFFF rather than a wrapped
    // value.
    encodeCanopenReply(5, fb, vectorLimits(), d);
    EXPECT_EQ(d[1], 0xFF);
    EXPECT_EQ(d[2], 0xFF);
}

// Command frame of the CANopen layout for the joint's default limits.
std::vector<uint8_t> command(float pos, float vel, float kp, float kd, float tor) {
    // These limits differ from vectorLimits(): velocity is ±30 and torque ±32. The fields are
    // packed in the same nibble layout that the first test decodes.
    const uint32_t p = mitToRaw(pos, -12.5f, 12.5f, 65535);
    const uint32_t v = mitToRaw(vel, -30, 30, 4095);
    const uint32_t k = mitToRaw(kp, 0, 500, 4095);
    const uint32_t d = mitToRaw(kd, 0, 5, 4095);
    const uint32_t t = mitToRaw(tor, -32, 32, 4095);
    return {uint8_t(p >> 8),
            uint8_t(p),
            uint8_t(v >> 4),
            uint8_t((v & 0xF) << 4 | k >> 8),
            uint8_t(k),
            uint8_t(d >> 4),
            uint8_t((d & 0xF) << 4 | t >> 8),
            uint8_t(t)};
}

// Command frame of the custom layout (29-bit identifier) to node 1 for the joint's default limits,
// its fields at 16 bits.
JointFrame customCommand(float pos, float kp, float kd) {
    JointFrame f;
    f.extended = true;
    f.length = 8;
    const uint32_t t = mitToRaw(0, -32, 32, 65535);
    f.id = 0x01000000u | t << 8 | 1;
    const uint32_t fields[4] = {mitToRaw(pos, -12.5f, 12.5f, 65535), mitToRaw(0, -30, 30, 65535),
                                mitToRaw(kp, 0, 500, 65535), mitToRaw(kd, 0, 5, 65535)};
    for (size_t k = 0; k < 4; ++k) {
        f.data[2 * k] = uint8_t(fields[k] >> 8);
        f.data[2 * k + 1] = uint8_t(fields[k]);
    }
    return f;
}

// Reads 0x6064 and treats 524288 counts as one turn, converting to radians.
double positionRad(JointHarness& h) { return double(h.readInt(0x6064, 0)) / 524288.0 * 2 * kPi; }

// Writes 11 to 0x6060, then optionally maps RPDO1 (COB-ID 0x201) to two 32-bit words, 0x2130 and
// 0x2131. It always maps TPDO1 (0x181) to 0x2132 and 0x2133. Each PDO is first invalidated with
// bit 31 of its COB-ID and has its mapping count zeroed. Only then are the entries written, and
// last the count and valid COB-ID restored, since the mapping may only change while the PDO is
// invalid.
void mitSetup(JointHarness& h, bool mapRpdo1) {
    ASSERT_EQ(h.download(0x6060, 0, {11}), 0u);
    if (mapRpdo1) {
        ASSERT_EQ(h.downloadU32(0x1400, 1, 0x80000201), 0u);
        ASSERT_EQ(h.downloadU32(0x1600, 0, 0, 1), 0u);
        ASSERT_EQ(h.downloadU32(0x1600, 1, 0x21300020), 0u);
        ASSERT_EQ(h.downloadU32(0x1600, 2, 0x21310020), 0u);
        ASSERT_EQ(h.downloadU32(0x1600, 0, 2, 1), 0u);
        ASSERT_EQ(h.downloadU32(0x1400, 1, 0x201), 0u);
    }
    ASSERT_EQ(h.downloadU32(0x1800, 1, 0x80000181), 0u);
    ASSERT_EQ(h.downloadU32(0x1A00, 0, 0, 1), 0u);
    ASSERT_EQ(h.downloadU32(0x1A00, 1, 0x21320020), 0u);
    ASSERT_EQ(h.downloadU32(0x1A00, 2, 0x21330020), 0u);
    ASSERT_EQ(h.downloadU32(0x1A00, 0, 2, 1), 0u);
    ASSERT_EQ(h.downloadU32(0x1800, 1, 0x181), 0u);
    // NMT command 0x01 starts node 1 so its PDOs are exchanged.
    h.nmt(0x01, 1);
    // Control words 6, 7 and 15 step the CiA 402 state machine to operation enabled. Word 31 also
    // sets bit 4.
    for (uint16_t cw : {6, 7, 15, 31}) ASSERT_EQ(h.downloadU32(0x6040, 0, cw, 2), 0u);
}

TEST(SimJointMit, CanopenLayoutDrivesTheJointAndRepliesInTpdo1) {
    // Without the RPDO1 mapping the same 8 bytes on 0x201 must still be accepted as a raw frame.
    for (bool mapRpdo1 : {true, false}) {
        JointHarness h;
        mitSetup(h, mapRpdo1);
        h.take();
        for (int i = 0; i < 1000; ++i) {
            h.sendData(0x201, command(1.0f, 0, 50, 2, 0));
            h.advanceMs(1);
        }
        const auto replies = h.framesWithId(0x181);
        // At least one reply per 1 ms command is expected over the 1000 commands.
        EXPECT_GE(replies.size(), 1000u) << "rpdo " << mapRpdo1;
        ASSERT_FALSE(replies.empty());
        const JointFrame& last = replies.back();
        EXPECT_EQ(last.data[0], 1);
        EXPECT_NEAR(mitFromRaw(uint32_t(last.data[1] << 8 | last.data[2]), -12.5f, 12.5f, 65535),
                    1.0, 0.02);
        EXPECT_NEAR(positionRad(h), 1.0, 0.02) << "rpdo " << mapRpdo1;
        // Status word bits under mask 0x6F equal to 0x27 means operation enabled. The commands
        // must not have changed it.
        EXPECT_EQ(h.readInt(0x6041, 0) & 0x6F, 0x27) << "the control word was not touched";
    }
}

TEST(SimJointMit, CustomLayoutRepliesOn29BitIdentifier) {
    JointHarness h;
    mitSetup(h, true);
    h.take();
    for (int i = 0; i < 1000; ++i) {
        h.send(customCommand(-0.5f, 40, 2));
        h.advanceMs(1);
    }
    // 0x02000101 has 0x01 in its low byte and node 1 in bits 8..15, the same reply packing checked
    // in the reply test.
    const auto replies = h.framesWithId(0x02000101);
    ASSERT_EQ(replies.size(), 1000u);
    EXPECT_TRUE(replies.back().extended);
    EXPECT_NEAR(mitFromRaw(uint32_t(replies.back().data[0] << 8 | replies.back().data[1]), -12.5f,
                           12.5f, 65535),
                -0.5, 0.02);
    EXPECT_NEAR(positionRad(h), -0.5, 0.02);
}

// The record a test reads an impedance stream's smoothness from: the position fields of the
// commands in either layout and the largest step between consecutive ones, forgotten by a new mode
// of operation.
TEST(SimJointMit, RecordsTheStepsBetweenTheCommandedPositions) {
    for (const bool custom : {false, true}) {
        JointHarness h;
        mitSetup(h, true);
        const auto record = [&] { return h.joint().setpoints().impedancePositions(); };
        EXPECT_EQ(record().count, 0u) << "custom " << custom;
        const float positions[] = {0.5f, -1.0f, 0.25f};
        for (const float pos : positions) {
            if (custom)
                h.send(customCommand(pos, 40, 2));
            else
                h.sendData(0x201, command(pos, 0, 50, 2, 0));
            h.advanceMs(1);
        }
        const auto field = [](float pos) { return int64_t(mitToRaw(pos, -12.5f, 12.5f, 65535)); };
        EXPECT_EQ(record().count, 3u) << "custom " << custom;
        EXPECT_EQ(record().last, field(0.25f)) << "custom " << custom;
        EXPECT_EQ(record().largestStep, uint64_t(field(0.5f) - field(-1.0f)))
            << "custom " << custom;
        // Writing the same mode 11 again still clears the record.
        ASSERT_EQ(h.download(0x6060, 0, {11}), 0u);
        EXPECT_EQ(record().count, 0u) << "custom " << custom;
    }
}

}  // namespace
}  // namespace simjoint
