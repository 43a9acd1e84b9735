// The remote accessors of a joint's manufacturer objects, against a simulated joint: every
// getter and setter sends the SDO request for its object with the value's bytes and returns
// what the joint holds; signed, narrow and float values keep their exact bytes on the bus. The
// table is written from the list of manufacturer objects, independently of the library's own
// tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "accessorbench.h"
#include "remoterows.h"
#include "revadida.h"

namespace {

using namespace accessortest;

// Node id of the one simulated joint on the bench; addJoint registers it, and every request check
// looks only at SDO frames sent to this node.
constexpr uint8_t kNode = 5;

// clang-format off
const std::vector<RemoteRow> kRows = {
    {kPlain, 0x2001, 0, kUInt8,
     bindGet(revadida_getServoParametersNumber),
     bindSet(revadida_setServoParametersNumber)},
    {kPlain, 0x2001, 1, kUInt8,
     bindGet(revadida_getServoID),
     bindSet(revadida_setServoID)},
    {kPlain, 0x2001, 2, kUInt16,
     bindGet(revadida_getServoCanBaudrate),
     bindSet(revadida_setServoCanBaudrate)},
    {kPlain, 0x2004, 0, kUInt8,
     bindGet(revadida_getServoCommunicationMode),
     bindSet(revadida_setServoCommunicationMode)},
    {kPlain, 0x2010, 0, kUInt8,
     bindGet(revadida_getServoCurrentLoopPINum),
     {}},
    {kPlain, 0x2010, 1, kUInt16,
     bindGet(revadida_getDefaultServoCurrentLoopKP),
     bindSet(revadida_setDefaultServoCurrentLoopKP)},
    {kPlain, 0x2010, 2, kUInt16,
     bindGet(revadida_getDefaultServoCurrentLoopKI),
     bindSet(revadida_setDefaultServoCurrentLoopKI)},
    {kPlain, 0x2010, 3, kUInt16,
     bindGet(revadida_getServoCurrentLoopKP),
     bindSet(revadida_setServoCurrentLoopKP)},
    {kPlain, 0x2010, 4, kUInt16,
     bindGet(revadida_getServoCurrentLoopKI),
     bindSet(revadida_setServoCurrentLoopKI)},
    {kPlain, 0x2012, 0, kUInt8,
     bindGet(revadida_getServoVelocityLoopPINum),
     {}},
    {kPlain, 0x2012, 1, kUInt16,
     bindGet(revadida_getDefaultServoVelocityLoopKP),
     bindSet(revadida_setDefaultServoVelocityLoopKP)},
    {kPlain, 0x2012, 2, kUInt16,
     bindGet(revadida_getDefaultServoVelocityLoopKI),
     bindSet(revadida_setDefaultServoVelocityLoopKI)},
    {kPlain, 0x2012, 3, kUInt16,
     bindGet(revadida_getServoVelocityLoopKP),
     bindSet(revadida_setServoVelocityLoopKP)},
    {kPlain, 0x2012, 4, kUInt16,
     bindGet(revadida_getServoVelocityLoopKI),
     bindSet(revadida_setServoVelocityLoopKI)},
    {kPlain, 0x2013, 0, kUInt8,
     bindGet(revadida_getServoPositionLoopPINum),
     {}},
    {kPlain, 0x2013, 1, kUInt16,
     bindGet(revadida_getDefaultServoPositionLoopKP),
     bindSet(revadida_setDefaultServoPositionLoopKP)},
    {kPlain, 0x2013, 2, kUInt16,
     bindGet(revadida_getDefaultServoPositionLoopKI),
     bindSet(revadida_setDefaultServoPositionLoopKI)},
    {kPlain, 0x2013, 3, kUInt16,
     bindGet(revadida_getServoPositionLoopKP),
     bindSet(revadida_setServoPositionLoopKP)},
    {kPlain, 0x2013, 4, kUInt16,
     bindGet(revadida_getServoPositionLoopKI),
     bindSet(revadida_setServoPositionLoopKI)},
    {kPlain, 0x2017, 0, kUInt16,
     bindGet(revadida_getServoVelocityIntLimit),
     bindSet(revadida_setServoVelocityIntLimit)},
    {kPlain, 0x2014, 0, kUInt8,
     bindGet(revadida_getServoBrakeParaNum),
     {}},
    {kPlain, 0x2014, 1, kUInt8,
     bindGet(revadida_getServoBrakeControl),
     bindSet(revadida_setServoBrakeControl)},
    {kPlain, 0x2014, 2, kUInt8,
     bindGet(revadida_getBrakeState),
     bindSet(revadida_setBrakeState)},
    {kPlain, 0x2026, 0, kUInt8,
     bindGet(revadida_getServoBrakeDelayTime),
     bindSet(revadida_setServoBrakeDelayTime)},
    {kPlain, 0x2016, 0, kUInt8,
     bindGet(revadida_getServoTemperatureParasNum),
     {}},
    {kPlain, 0x2016, 1, kInt8,
     bindGet(revadida_getServoTemperature),
     {}},
    {kPlain, 0x2016, 2, kInt8,
     bindGet(revadida_getServoTemperatureLimit),
     bindSet(revadida_setServoTemperatureLimit)},
    {kPlain, 0x2016, 3, kUInt16,
     bindGet(revadida_getServoTemperatureLimitTime),
     bindSet(revadida_setServoTemperatureLimitTime)},
    {kPlain, 0x2003, 0, kUInt32,
     bindGet(revadida_getServoSoftwareLimitState),
     bindSet(revadida_setServoSoftwareLimitState)},
    {kPlain, 0x2020, 0, kUInt8,
     bindGet(revadida_getServoBlockParasNum),
     {}},
    {kPlain, 0x2020, 1, kUInt16,
     bindGet(revadida_getServoBlockTorque),
     bindSet(revadida_setServoBlockTorque)},
    {kPlain, 0x2020, 2, kUInt16,
     bindGet(revadida_getServoBlockTime),
     bindSet(revadida_setServoBlockTime)},
    {kPlain, 0x2020, 3, kUInt32,
     bindGet(revadida_getServoBlockVelocity),
     bindSet(revadida_setServoBlockVelocity)},
    {kPlain, 0x2021, 0, kUInt8,
     bindGet(revadida_getServoVelocityFlowingErrorParasNum),
     {}},
    {kPlain, 0x2021, 1, kUInt32,
     bindGet(revadida_getServoVelocityFlowingErrorWindows),
     bindSet(revadida_setServoVelocityFlowingErrorWindows)},
    {kPlain, 0x2021, 2, kUInt16,
     bindGet(revadida_getServoVelocityFlowingErrorTime),
     bindSet(revadida_setServoVelocityFlowingErrorTime)},
    {kPlain, 0x2022, 0, kUInt16,
     bindGet(revadida_getServoTorqueWindow),
     bindSet(revadida_setServoTorqueWindow)},
    {kPlain, 0x2023, 0, kUInt16,
     bindGet(revadida_getServoTorqueWindowTime),
     bindSet(revadida_setServoTorqueWindowTime)},
    {kPlain, 0x2024, 0, kUInt32,
     bindGet(revadida_getServoOverSpeedThreshold),
     bindSet(revadida_setServoOverSpeedThreshold)},
    {kPlain, 0x2025, 0, kUInt16,
     bindGet(revadida_getServoOverSpeedTime),
     bindSet(revadida_setServoOverSpeedTime)},
    {kPlain, 0x2028, 0, kUInt16,
     bindGet(revadida_getI2tOverLoadLimit),
     bindSet(revadida_setI2tOverLoadLimit)},
    {kPlain, 0x2029, 0, kUInt16,
     bindGet(revadida_getI2tOverLoadValue),
     {}},
    {kPlain, 0x202D, 0, kUInt8,
     bindGet(revadida_getDCVolageProtectionParasNumber),
     {}},
    {kPlain, 0x202D, 1, kUInt32,
     bindGet(revadida_getDCUnderVoltageThreshold),
     bindSet(revadida_setDCUnderVoltageThreshold)},
    {kPlain, 0x202D, 2, kUInt32,
     bindGet(revadida_getDCUnderVoltageTime),
     bindSet(revadida_setDCUnderVoltageTime)},
    {kPlain, 0x202D, 3, kUInt32,
     bindGet(revadida_getDCOverVoltageThreshold),
     bindSet(revadida_setDCOverVoltageThreshold)},
    {kPlain, 0x202D, 4, kUInt32,
     bindGet(revadida_getDCOverVoltageTime),
     bindSet(revadida_setDCOverVoltageTime)},
    {kPlain, 0x202A, 0, kInt32,
     bindGet(revadida_getServoFirstEncoderValue),
     {}},
    {kPlain, 0x202B, 0, kInt32,
     bindGet(revadida_getServoSecondEncoderValue),
     {}},
    {kPlain, 0x202C, 0, kInt32,
     bindGet(revadida_getServoThetaBiasValue),
     {}},
    {kPlain, 0x2030, 0, kReal32,
     bindGet(revadida_getTorqueSensorValue),
     {}},
    {kPlain, 0x2110, 0, kUInt16,
     bindGet(revadida_getTorqueFactor),
     bindSet(revadida_setTorqueFactor)},
    {kPlain, 0x2101, 0, kUInt32,
     bindGet(revadida_getFindPointDoneFlag),
     bindSet(revadida_setFindPointDoneFlag)},
    {kPlain, 0x2102, 0, kUInt32,
     bindGet(revadida_getFindPointStart),
     bindSet(revadida_setFindPointStart)},
    {kPlain, 0x2105, 0, kUInt32,
     bindGet(revadida_getFindPointMoveMax),
     bindSet(revadida_setFindPointMoveMax)},
    {kPlain, 0x2106, 0, kUInt32,
     bindGet(revadida_getFindPointMoveAcc),
     bindSet(revadida_setFindPointMoveAcc)},
    {kPlain, 0x2107, 0, kUInt32,
     bindGet(revadida_getFindPointMoveDec),
     bindSet(revadida_setFindPointMoveDec)},
    {kPlain, 0x2108, 0, kUInt32,
     bindGet(revadida_getFindPointMoveVelocity),
     bindSet(revadida_setFindPointMoveVelocity)},
    {kPlain, 0x2130, 0, kUInt32,
     bindGet(revadida_getMitCtrlCobcmd1),
     bindSet(revadida_setMitCtrlCobcmd1)},
    {kPlain, 0x2131, 0, kUInt32,
     bindGet(revadida_getMitCtrlCobcmd2),
     bindSet(revadida_setMitCtrlCobcmd2)},
    {kPlain, 0x2132, 0, kUInt32,
     bindGet(revadida_getMitReplyCobdat1),
     bindSet(revadida_setMitReplyCobdat1)},
    {kPlain, 0x2133, 0, kUInt32,
     bindGet(revadida_getMitReplyCobdat2),
     bindSet(revadida_setMitReplyCobdat2)},
    {kPlain, 0x2140, 0, kReal32,
     bindGet(revadida_getMitPMin),
     bindSet(revadida_setMitPMin)},
    {kPlain, 0x2141, 0, kReal32,
     bindGet(revadida_getMitPMax),
     bindSet(revadida_setMitPMax)},
    {kPlain, 0x2142, 0, kReal32,
     bindGet(revadida_getMitVMin),
     bindSet(revadida_setMitVMin)},
    {kPlain, 0x2143, 0, kReal32,
     bindGet(revadida_getMitVMax),
     bindSet(revadida_setMitVMax)},
    {kPlain, 0x2144, 0, kReal32,
     bindGet(revadida_getMitKPMin),
     bindSet(revadida_setMitKPMin)},
    {kPlain, 0x2145, 0, kReal32,
     bindGet(revadida_getMitKPMax),
     bindSet(revadida_setMitKPMax)},
    {kPlain, 0x2146, 0, kReal32,
     bindGet(revadida_getMitKDMin),
     bindSet(revadida_setMitKDMin)},
    {kPlain, 0x2147, 0, kReal32,
     bindGet(revadida_getMitKDMax),
     bindSet(revadida_setMitKDMax)},
    {kPlain, 0x2148, 0, kReal32,
     bindGet(revadida_getMitTMin),
     bindSet(revadida_setMitTMin)},
    {kPlain, 0x2149, 0, kReal32,
     bindGet(revadida_getMitTMax),
     bindSet(revadida_setMitTMax)},
};
// clang-format on

JointBehaviour simulatedJoint() {
    // The behaviour handed to checkRows is keyed by objectKey, which shifts the index left eight
    // bits and puts the subindex in the low byte, so 0x2014:2 becomes 0x201402; objects in neither
    // set are written with the test pattern and must read back unchanged.
    JointBehaviour joint;
    // Node id, bit rate and communication mode would take the joint off this bench; the find
    // point start and the MIT command words would set it moving.
    for (uint32_t key : {objectKey(0x2001, 1), objectKey(0x2001, 2), objectKey(0x2004, 0),
                         objectKey(0x2102, 0), objectKey(0x2130, 0), objectKey(0x2131, 0)})
        joint.keepValue.insert(key);
    // Readings of the joint's sensors, its brake and its MIT reply.
    for (uint32_t key : {objectKey(0x2014, 2), objectKey(0x2016, 1), objectKey(0x2029, 0),
                         objectKey(0x202A, 0), objectKey(0x202B, 0), objectKey(0x202C, 0),
                         objectKey(0x2030, 0), objectKey(0x2132, 0), objectKey(0x2133, 0)})
        joint.changesByItself.insert(key);
    return joint;
}

// Every row in kRows has the kPlain shape, so each accessor is checked once at its own index and
// subindex with arguments 0 and 0; rows whose setter is {} (entry counts and readings) get only
// the getter check.
TEST(ManufacturerObjects, EveryAccessorReachesItsObjectOnTheJoint) {
    // ASSERT rather than EXPECT, so checkRows never runs against a node that no joint answers,
    // where each call would wait out its full time-out.
    ASSERT_TRUE(addJoint(kNode));
    // The type code check inside checkRows also catches a row whose declared code disagrees with
    // the parameter type of the bound getter or setter.
    checkRows(kRows, kNode, simulatedJoint());
}

// Only the bench is opened and no joint is added; each accessor, called with the never-opened
// device index, must return 1 without putting a frame on the bus.
TEST(ManufacturerObjects, DeviceThatIsNotOpenSendsNothing) {
    ASSERT_TRUE(openBench());
    checkClosedDevice(kRows);
}

// A setter call with the exact request it must send, and how the value reads back.
struct WriteCase {
    // Becomes the test name through the name generator at the end of the instantiation, so it must
    // hold only letters, digits and underscores and be unique among the cases.
    const char* what;
    // Makes the one setter call; its return value is compared with status.
    std::function<int()> set;
    // Leading bytes of the single SDO request; only request.size() bytes of the eight-byte frame
    // are compared, so the trailing padding is not checked.
    std::vector<uint8_t> request;
    // Expected return of set: 0 where the joint takes the write, 8 where it refuses it, as the
    // default gain case does.
    int status;
    // Runs only after the setter has returned; it must return true when the getter succeeds and
    // yields the value that was written.
    std::function<bool()> readsBack;  // null: not read back
};

// Holds no state; it exists only so TEST_P can take a WriteCase as its parameter.
class ManufacturerValues : public ::testing::TestWithParam<WriteCase> {};

// Command byte and value bytes follow the write encoding: 0x2F for one byte, 0x2B for two and 0x23
// for four, then the index low byte first, the subindex and the value little-endian, so -10 as
// int8 goes out as 0xF6.
TEST_P(ManufacturerValues, ValueKeepsItsBytesOnTheBus) {
    ASSERT_TRUE(addJoint(kNode));
    const WriteCase& c = GetParam();
    // Frames sent while addJoint set up the joint are dropped here, so the single request counted
    // below is the setter's own.
    clearSentFrames();
    EXPECT_EQ(c.set(), c.status);
    const auto requests = sdoRequestsTo(kNode);
    // ASSERT keeps front() from being read on an empty list when the setter sent nothing.
    ASSERT_EQ(requests.size(), 1u);
    // A request that is one byte short in width shows up here as a different command byte and a
    // shifted value.
    EXPECT_EQ(std::vector<uint8_t>(requests.front().data, requests.front().data + c.request.size()),
              c.request);
    // Cases with a null readsBack check only the request and the status.
    if (c.readsBack) {
        EXPECT_TRUE(c.readsBack());
    }
}

// The last argument names each instance after its what field, so a failure reports, for example,
// Values/ManufacturerValues.ValueKeepsItsBytesOnTheBus/int8_minus_10.
INSTANTIATE_TEST_SUITE_P(
    Values, ManufacturerValues,
    ::testing::Values(
        WriteCase{"int8_minus_10",
                  [] { return revadida_setServoTemperatureLimit(kDevice, kNode, -10, kAnswerMs); },
                  {0x2F, 0x16, 0x20, 0x02, 0xF6},
                  0,
                  [] {
                      // Starts at 0 rather than -10, so a getter that returns 0 without filling
                      // the variable cannot pass.
                      int8_t v = 0;
                      return revadida_getServoTemperatureLimit(kDevice, kNode, &v, kAnswerMs) ==
                                 0 &&
                             v == -10;
                  }},
        WriteCase{"uint16_300_default_gain",
                  [] { return revadida_setDefaultServoCurrentLoopKP(kDevice, kNode, 300, 40); },
                  {0x2B, 0x10, 0x20, 0x01, 0x2C, 0x01},
                  8,
                  nullptr},
        WriteCase{"uint16_300_gain",
                  [] { return revadida_setServoCurrentLoopKP(kDevice, kNode, 300, kAnswerMs); },
                  {0x2B, 0x10, 0x20, 0x03, 0x2C, 0x01},
                  0,
                  [] {
                      // 300 is 0x012C, sent above as 0x2C, 0x01; reading it back through the
                      // getter of 0x2010:3 checks that the joint stored both bytes in that order.
                      uint16_t v = 0;
                      return revadida_getServoCurrentLoopKP(kDevice, kNode, &v, kAnswerMs) == 0 &&
                             v == 300;
                  }},
        WriteCase{"real32_12_5",
                  [] { return revadida_setMitPMin(kDevice, kNode, 12.5f, kAnswerMs); },
                  {0x23, 0x40, 0x21, 0x00, 0x00, 0x00, 0x48, 0x41},
                  0,
                  [] {
                      // 12.5f is 0x41480000 in IEEE single precision (sign 0, exponent 130,
                      // fraction 0.5625), sent as 00 00 48 41; exact equality holds because the
                      // bytes travel unchanged.
                      float v = 0;
                      return revadida_getMitPMin(kDevice, kNode, &v, kAnswerMs) == 0 && v == 12.5f;
                  }},
        WriteCase{"brake_open",
                  [] { return revadida_setServoBrakeControl(kDevice, kNode, 1, kAnswerMs); },
                  {0x2F, 0x14, 0x20, 0x01, 0x01},
                  0,
                  nullptr},
        WriteCase{"entry_count_of_the_record",
                  [] { return revadida_setServoParametersNumber(kDevice, kNode, 2, kAnswerMs); },
                  {0x2F, 0x01, 0x20, 0x00, 0x02},
                  0,
                  nullptr},
        WriteCase{"torque_window",
                  [] { return revadida_setServoTorqueWindow(kDevice, kNode, 0x1234, kAnswerMs); },
                  {0x2B, 0x22, 0x20, 0x00, 0x34, 0x12},
                  0,
                  [] {
                      // 0x1234 goes out as 0x34, 0x12; reading it back through the getter of
                      // 0x2022 checks that the setter wrote its own object and in that byte order.
                      uint16_t v = 0;
                      return revadida_getServoTorqueWindow(kDevice, kNode, &v, kAnswerMs) == 0 &&
                             v == 0x1234;
                  }},
        WriteCase{
            "torque_window_time",
            [] { return revadida_setServoTorqueWindowTime(kDevice, kNode, 0x4321, kAnswerMs); },
            {0x2B, 0x23, 0x20, 0x00, 0x21, 0x43},
            0,
            [] {
                // Pairs with the case above: the neighbouring object 0x2023 gets a different
                // value, 0x4321, and must read back as written.
                uint16_t v = 0;
                return revadida_getServoTorqueWindowTime(kDevice, kNode, &v, kAnswerMs) == 0 &&
                       v == 0x4321;
            }}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.what); });

// An upload request carries command 0x40, index 0x2030 low byte first and subindex 0; the value
// itself is not compared, since 0x2030 is listed among the objects that change by themselves.
TEST(ManufacturerObjects, TorqueSensorIsReadAsFourBytesOf0x2030) {
    ASSERT_TRUE(addJoint(kNode));
    // Clears the frames from addJoint, so front() below is the getter's request.
    clearSentFrames();
    // Starts at -1.0f but is never checked afterwards; only the status and the request bytes are
    // compared.
    float value = -1.0f;
    EXPECT_EQ(revadida_getTorqueSensorValue(kDevice, kNode, &value, kAnswerMs), 0);
    const auto requests = sdoRequestsTo(kNode);
    ASSERT_FALSE(requests.empty());
    const uint8_t expected[4] = {0x40, 0x30, 0x20, 0x00};
    // Only the first four bytes are compared; the data bytes of a read request are not checked
    // here.
    EXPECT_EQ(std::memcmp(requests.front().data, expected, 4), 0);
}

TEST(ManufacturerObjects, FailedReadLeavesTheVariable) {
    // Opens the bench without adding a joint, so node 99 below has no joint to answer it.
    ASSERT_TRUE(openBench());
    // No joint answers as node 99.
    int8_t temperature = 42;
    // The 20 ms time-out keeps the test short, since an unanswered read waits that long before
    // returning 7.
    EXPECT_EQ(revadida_getServoTemperature(kDevice, 99, &temperature, 20), 7);
    // The failed read must not write to the variable, so the preset 42 survives; the float case
    // below checks the same for a four-byte value.
    EXPECT_EQ(temperature, 42);
    float limit = 1.5f;
    EXPECT_EQ(revadida_getMitTMax(kDevice, 99, &limit, 20), 7);
    EXPECT_EQ(limit, 1.5f);
}

}  // namespace
