// The remote accessors of a joint's drive-profile objects, against a simulated joint: every
// plain getter and setter sends the SDO request for its object with the value's bytes and
// returns what the joint holds; the option codes (two bytes) and the modes (one byte) widen
// with their sign into the 32-bit enumerations, and values that do not fit their bytes are
// refused before anything is sent. The table is written from the list of drive-profile objects,
// independently of the library's own tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "accessorbench.h"
#include "remoterows.h"
#include "revadida.h"

namespace {

using namespace accessortest;

// Node number that the ordinary simulated joint is added as with addJoint; every test that uses a
// joint other than kModeFiveNode addresses this node.
constexpr uint8_t kNode = 5;
constexpr uint8_t kModeFiveNode = 8;  // reports the mode 5, which the enumeration does not hold

// clang-format off
const std::vector<RemoteRow> kRows = {
    {kPlain, 0x603F, 0, kUInt16,
     bindGet(revadida_getServoErrorCode),
     {}},
    {kPlain, 0x6040, 0, kUInt16,
     bindGet(revadida_getControlword),
     bindSet(revadida_setControlword)},
    {kPlain, 0x6041, 0, kUInt16,
     bindGet(revadida_getStatusWord),
     {}},
    {kPlain, 0x6062, 0, kInt32,
     bindGet(revadida_getDemandPos),
     bindSet(revadida_setDemandPos)},
    {kPlain, 0x6064, 0, kInt32,
     bindGet(revadida_getActualPos),
     {}},
    {kPlain, 0x6065, 0, kUInt32,
     bindGet(revadida_getFollowingErrorWindow),
     bindSet(revadida_setFollowingErrorWindow)},
    {kPlain, 0x6067, 0, kUInt32,
     bindGet(revadida_getPositionWindow),
     bindSet(revadida_setPositionWindow)},
    {kPlain, 0x6068, 0, kUInt16,
     bindGet(revadida_getPositionWindowTime),
     bindSet(revadida_setPositionWindowTime)},
    {kPlain, 0x607A, 0, kInt32,
     bindGet(revadida_getTargetPos),
     bindSet(revadida_setTargetPos)},
    {kPlain, 0x607C, 0, kInt32,
     bindGet(revadida_getHomeOffset),
     bindSet(revadida_setHomeOffset)},
    {kPlain, 0x607D, 1, kInt32,
     bindGet(revadida_getSoftwareMinimumPosition),
     bindSet(revadida_setSoftwareMinimumPosition)},
    {kPlain, 0x607D, 2, kInt32,
     bindGet(revadida_getSoftwareMaxmumPosition),
     bindSet(revadida_setSoftwareMaxmumPosition)},
    {kPlain, 0x6091, 1, kUInt32,
     bindGet(revadida_getGearRatioMotorRevolutions),
     bindSet(revadida_setGearRatioMotorRevolutions)},
    {kPlain, 0x6091, 2, kUInt32,
     bindGet(revadida_getGearRatioShaftRevolutions),
     bindSet(revadida_setGearRatioShaftRevolutions)},
    {kPlain, 0x60F4, 0, kInt32,
     bindGet(revadida_getActualFollowingError),
     bindSet(revadida_setActualFollowingError)},
    {kPlain, 0x606B, 0, kInt32,
     bindGet(revadida_getDemandVelocity),
     bindSet(revadida_setDemandVelocity)},
    {kPlain, 0x606C, 0, kInt32,
     bindGet(revadida_getActualVelocity),
     {}},
    {kPlain, 0x606D, 0, kUInt16,
     bindGet(revadida_getVelocityWindow),
     bindSet(revadida_setVelocityWindow)},
    {kPlain, 0x606E, 0, kUInt16,
     bindGet(revadida_getVelocityWindowTime),
     bindSet(revadida_setVelocityWindowTime)},
    {kPlain, 0x606F, 0, kUInt16,
     bindGet(revadida_getVelocityThreshold),
     bindSet(revadida_setVelocityThreshold)},
    {kPlain, 0x6070, 0, kUInt16,
     bindGet(revadida_getVelocityThresholdTime),
     bindSet(revadida_setVelocityThresholdTime)},
    {kPlain, 0x60FF, 0, kInt32,
     bindGet(revadida_getTargetVelocity),
     bindSet(revadida_setTargetVelocity)},
    {kPlain, 0x6071, 0, kInt16,
     bindGet(revadida_getTargetTorque),
     bindSet(revadida_setTargetTorque)},
    {kPlain, 0x6072, 0, kInt16,
     bindGet(revadida_getTorqueLimit),
     bindSet(revadida_setTorqueLimit)},
    {kPlain, 0x6074, 0, kInt16,
     bindGet(revadida_getDemandTorque),
     bindSet(revadida_setDemandTorque)},
    {kPlain, 0x6075, 0, kUInt32,
     bindGet(revadida_getRatedCurrent),
     bindSet(revadida_setRatedCurrent)},
    {kPlain, 0x6076, 0, kUInt32,
     bindGet(revadida_getMotorRatedTorque),
     bindSet(revadida_setMotorRatedTorque)},
    {kPlain, 0x6077, 0, kInt16,
     bindGet(revadida_getActualTorque),
     {}},
    {kPlain, 0x6078, 0, kInt16,
     bindGet(revadida_getActualCurrent),
     {}},
    {kPlain, 0x6079, 0, kUInt32,
     bindGet(revadida_getDCLinkCircuitVoltage),
     bindSet(revadida_setDCLinkCircuitVoltage)},
    {kPlain, 0x6087, 0, kUInt32,
     bindGet(revadida_getTorqueSlope),
     bindSet(revadida_setTorqueSlope)},
    {kPlain, 0x607F, 0, kUInt32,
     bindGet(revadida_getMaxProfileVelocity),
     bindSet(revadida_setMaxProfileVelocity)},
    {kPlain, 0x6081, 0, kUInt32,
     bindGet(revadida_getProfileVelocity),
     bindSet(revadida_setProfileVelocity)},
    {kPlain, 0x6083, 0, kUInt32,
     bindGet(revadida_getProfileAcceleration),
     bindSet(revadida_setProfileAcceleration)},
    {kPlain, 0x6084, 0, kUInt32,
     bindGet(revadida_getProfileDeceleration),
     bindSet(revadida_setProfileDeceleration)},
    {kPlain, 0x6085, 0, kUInt32,
     bindGet(revadida_getQuickStopDeceleration),
     bindSet(revadida_setQuickStopDeceleration)},
    {kPlain, 0x60C1, 1, kInt32,
     bindGet(revadida_getInterpolationDataRecord),
     bindSet(revadida_setInterpolationDataRecord)},
    {kPlain, 0x60C2, 1, kUInt8,
     bindGet(revadida_getInterpolationTimePeriodValue),
     bindSet(revadida_setInterpolationTimePeriodValue)},
    {kPlain, 0x6502, 0, kUInt32,
     bindGet(revadida_getSupportedDriveModes),
     {}},
};
// clang-format on

JointBehaviour simulatedJoint() {
    // Entries are keyed by objectKey(index, subindex), and only subindex 0 of each listed index is
    // marked. The subindexed rows 0x607D, 0x6091, 0x60C1 and 0x60C2 are therefore left to the
    // default behaviour that checkRows applies.
    JointBehaviour joint;
    // A control word would switch the drive on.
    joint.keepValue.insert(objectKey(0x6040, 0));
    // Values of the motor model and the drive.
    for (uint16_t index :
         {0x603F, 0x6041, 0x6062, 0x6064, 0x606B, 0x606C, 0x6074, 0x6077, 0x6078, 0x6079, 0x60F4})
        joint.changesByItself.insert(objectKey(index, 0));
    // Returned by value, so each caller gets its own sets and one test cannot change the behaviour
    // that another test sees.
    return joint;
}

// The joint has to be added before checkRows runs. The table is checked against node 5, and rows
// with an empty setter ({}) are checked as getter-only.
TEST(DriveProfileObjects, EveryAccessorReachesItsObjectOnTheJoint) {
    ASSERT_TRUE(addJoint(kNode));
    checkRows(kRows, kNode, simulatedJoint());
}

// Here the bench is opened but no joint is added, and the same table is run through
// checkClosedDevice.
TEST(DriveProfileObjects, DeviceThatIsNotOpenSendsNothing) {
    ASSERT_TRUE(openBench());
    checkClosedDevice(kRows);
}

// The five option codes, as getter and setter over one 32-bit variable.
struct OptionAccess {
    // The object index is used both to build the expected SDO frame and in the scoped trace.
    uint16_t index;
    // The getter seen through an int32_t, whatever the enumeration type of the wrapped accessor.
    std::function<int(uint8_t dev, uint8_t node, int32_t* value, uint32_t timeoutMs)> get;
    // The setter seen through an int32_t. The value is converted unchecked, so out-of-range values
    // reach the library's own range check.
    std::function<int(uint8_t dev, uint8_t node, int32_t value, uint32_t timeoutMs)> set;
};

// Wraps one typed getter and setter pair so that all five option objects can be driven by one loop
// over int32_t values.
template <class E>
OptionAccess option(uint16_t index, int (*get)(uint8_t, uint8_t, E*, uint32_t),
                    int (*set)(uint8_t, uint8_t, E, uint32_t)) {
    // Makes int32_t exactly as wide as the enumeration, so the casts in both lambdas keep all 32
    // bits in either direction.
    static_assert(sizeof(E) == 4, "the option enumerations are 4 bytes wide");
    return {index,
            [get](uint8_t d, uint8_t n, int32_t* v, uint32_t t) {
                // Seeds the enumeration from the caller's variable. If get fails without writing,
                // the copy back returns the same value, which FailedReadLeavesTheVariable relies
                // on.
                E e = static_cast<E>(*v);
                const int status = get(d, n, &e, t);
                *v = static_cast<int32_t>(e);
                // The library's status is passed through unchanged, with 0 meaning success.
                return status;
            },
            [set](uint8_t d, uint8_t n, int32_t v, uint32_t t) {
                // A value such as 0x10002 is passed on whole here, so the refusal seen in
                // ValueBeyondSixteenBitsIsRefusedUnsent comes from the library.
                return set(d, n, static_cast<E>(v), t);
            }};
}

// The five option objects 0x605A to 0x605E. A fresh vector is built on every call.
std::vector<OptionAccess> options() {
    return {option(0x605A, revadida_getQuickStopOption, revadida_setQuickStopOption),
            option(0x605B, revadida_getShutdownOptionCode, revadida_setShutdownOptionCode),
            option(0x605C, revadida_getDisableOperationOptionCode,
                   revadida_setDisableOperationOptionCode),
            option(0x605D, revadida_getHaltOption, revadida_setHaltOption),
            option(0x605E, revadida_getFaultReactionOption, revadida_setFaultReactionOption)};
}

// For each option object, checks the two-byte SDO frame of each write and that reading the value
// back restores its sign across all 32 bits.
TEST(DriveProfileOptions, CodesTravelAsTwoBytesAndWidenWithTheirSign) {
    ASSERT_TRUE(addJoint(kNode));
    for (const OptionAccess& o : options()) {
        SCOPED_TRACE("object 0x" + std::to_string(o.index));
        // The joint's current value is read first so that it can be written back after the loop.
        int32_t original = 0;
        ASSERT_EQ(o.get(kDevice, kNode, &original, kAnswerMs), 0);
        // 6 is an ordinary code. -1 goes out as FF FF, -32768 as 00 80 and 32767 as FF 7F, which
        // are the two ends of the signed 16-bit range.
        for (int32_t value : {6, -1, -32768, 32767}) {
            SCOPED_TRACE("value " + std::to_string(value));
            answerOfAnotherObjectLast(kNode, o.index, 0);
            EXPECT_EQ(o.set(kDevice, kNode, value, kAnswerMs), 0);
            // Exactly one SDO request to the node is expected per set.
            const auto requests = sdoRequestsTo(kNode);
            ASSERT_EQ(requests.size(), 1u);
            // 0x2B is the CANopen expedited-download command for two data bytes. It is followed by
            // the index low byte first, subindex 0 and the value low byte first. For 0x605A and -1
            // the frame is 2B 5A 60 00 FF FF.
            const uint8_t expected[6] = {
                0x2B, uint8_t(o.index & 0xFF), uint8_t(o.index >> 8),
                0,    uint8_t(value & 0xFF),   uint8_t((value >> 8) & 0xFF)};
            // Only the first six bytes are compared. The frame's last two bytes are not checked.
            EXPECT_EQ(std::memcmp(requests.front().data, expected, 6), 0);
            // The read variable is seeded with a value unlike every test value. For example, -1
            // must come back as 0xFFFFFFFF and not 0x0000FFFF, which shows that the two bytes were
            // widened with their sign.
            int32_t read = 0x12345678;
            EXPECT_EQ(o.get(kDevice, kNode, &read, kAnswerMs), 0);
            EXPECT_EQ(read, value);
        }
        // Puts the joint's original code back.
        EXPECT_EQ(o.set(kDevice, kNode, original, kAnswerMs), 0);
    }
}

// 0x10002 is above 0xFFFF and -32769 is one below the smallest int16. Both must return 100 without
// any frame being sent, and clearSentFrames makes sure only these two calls are counted.
TEST(DriveProfileOptions, ValueBeyondSixteenBitsIsRefusedUnsent) {
    ASSERT_TRUE(addJoint(kNode));
    for (const OptionAccess& o : options()) {
        SCOPED_TRACE("object 0x" + std::to_string(o.index));
        clearSentFrames();
        EXPECT_EQ(o.set(kDevice, kNode, 0x10002, kAnswerMs), 100);
        EXPECT_EQ(o.set(kDevice, kNode, -32769, kAnswerMs), 100);
        EXPECT_TRUE(sdoRequestsTo(kNode).empty());
    }
}

// Only the bench is opened, so node 99 never answers within the 20 ms timeout (status 7) and
// kClosedDevice gives status 1. In both cases the option() wrapper's seeding must leave the 4
// unchanged.
TEST(DriveProfileOptions, FailedReadLeavesTheVariable) {
    ASSERT_TRUE(openBench());
    for (const OptionAccess& o : options()) {
        SCOPED_TRACE("object 0x" + std::to_string(o.index));
        int32_t value = 4;
        EXPECT_EQ(o.get(kDevice, 99, &value, 20), 7);  // no joint answers as node 99
        EXPECT_EQ(value, 4);
        EXPECT_EQ(o.get(kClosedDevice, kNode, &value, 20), 1);
        EXPECT_EQ(value, 4);
    }
}

// Same check as for the option codes, but for the one-byte operating mode at 0x6060 and its
// display.
TEST(DriveProfileModes, ModeTravelsAsOneByteAndWidensWithItsSign) {
    ASSERT_TRUE(addJoint(kNode));
    revadida_OperateMode original = REVADIDA_MODE_NONE;
    // The original mode is read first and restored after the loop.
    ASSERT_EQ(revadida_getOperateMode(kDevice, kNode, &original, kAnswerMs), 0);
    for (revadida_OperateMode mode : {REVADIDA_MODE_INL_CALIBRATION, REVADIDA_MODE_ROTOR_ALIGNING,
                                      REVADIDA_MODE_CYCLIC_SYNC_POSITION}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        answerOfAnotherObjectLast(kNode, 0x6060, 0);
        EXPECT_EQ(revadida_setOperateMode(kDevice, kNode, mode, kAnswerMs), 0);
        const auto requests = sdoRequestsTo(kNode);
        ASSERT_EQ(requests.size(), 1u);
        // 0x2F is the expedited download of one byte, followed by index 0x6060 low byte first and
        // subindex 0. The mode is cast through int8_t, so a negative mode goes out as its
        // two's-complement byte.
        const uint8_t expected[5] = {0x2F, 0x60, 0x60, 0x00, uint8_t(int8_t(mode))};
        EXPECT_EQ(std::memcmp(requests.front().data, expected, 5), 0);

        revadida_OperateMode read = REVADIDA_MODE_HOMING;
        EXPECT_EQ(revadida_getOperateMode(kDevice, kNode, &read, kAnswerMs), 0);
        EXPECT_EQ(read, mode);
        // The joint reports the mode it was given.
        revadida_OperateMode shown = REVADIDA_MODE_HOMING;
        // The display getter has to report the same enumeration value that was set, so it is
        // widened in the same way.
        EXPECT_EQ(revadida_getDisplayOperateMode(kDevice, kNode, &shown, kAnswerMs), 0);
        EXPECT_EQ(shown, mode);
    }
    // Puts the joint's original mode back.
    EXPECT_EQ(revadida_setOperateMode(kDevice, kNode, original, kAnswerMs), 0);
}

// The extra argument seeds the joint's 0x6061:0 entry (key written as index << 8 | subindex) with
// 5. The getter must hand 5 through as it came, without mapping or rejecting it.
TEST(DriveProfileModes, ModeOutsideTheEnumerationIsStoredAsItCame) {
    ASSERT_TRUE(addJoint(kModeFiveNode, std::string(), {{0x606100, 5}}));
    revadida_OperateMode shown = REVADIDA_MODE_NONE;
    EXPECT_EQ(revadida_getDisplayOperateMode(kDevice, kModeFiveNode, &shown, kAnswerMs), 0);
    EXPECT_EQ(static_cast<int32_t>(shown), 5);
}

// 128 is one above the int8 maximum and -129 is one below its minimum. 0x108 (264) would become 8
// if it were cut to one byte. All three must return 100 before anything is sent.
TEST(DriveProfileModes, ModeBeyondOneByteIsRefusedUnsent) {
    ASSERT_TRUE(addJoint(kNode));
    clearSentFrames();
    EXPECT_EQ(
        revadida_setOperateMode(kDevice, kNode, static_cast<revadida_OperateMode>(128), kAnswerMs),
        100);
    EXPECT_EQ(
        revadida_setOperateMode(kDevice, kNode, static_cast<revadida_OperateMode>(-129), kAnswerMs),
        100);
    EXPECT_EQ(revadida_setOperateMode(kDevice, kNode, static_cast<revadida_OperateMode>(0x108),
                                      kAnswerMs),
              100);
    EXPECT_TRUE(sdoRequestsTo(kNode).empty());
    // -128 still fits: it goes out as 0x80 (a mode the joint refuses).
    EXPECT_EQ(revadida_setOperateMode(kDevice, kNode, static_cast<revadida_OperateMode>(-128), 40),
              8);
    const auto requests = sdoRequestsTo(kNode);
    ASSERT_EQ(requests.size(), 1u);
    // Byte 4 follows the command byte, the two index bytes and the subindex, so it is the mode
    // byte.
    EXPECT_EQ(requests.front().data[4], 0x80);
}

// The mode accessors must also leave the variable unchanged on failure: status 7 for the silent
// node 99 and status 1 for the closed device.
TEST(DriveProfileModes, FailedReadLeavesTheVariable) {
    ASSERT_TRUE(openBench());
    revadida_OperateMode mode = REVADIDA_MODE_HOMING;
    EXPECT_EQ(revadida_getOperateMode(kDevice, 99, &mode, 20), 7);
    EXPECT_EQ(mode, REVADIDA_MODE_HOMING);
    EXPECT_EQ(revadida_getDisplayOperateMode(kClosedDevice, kNode, &mode, 20), 1);
    EXPECT_EQ(mode, REVADIDA_MODE_HOMING);
}

}  // namespace
