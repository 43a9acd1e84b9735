// The remote accessors of a joint's communication objects, against a simulated joint: every
// getter and setter sends the SDO request for its object with the value's bytes, and returns
// what the joint holds; channel, entry and subindex arguments address the right object at the
// edges; the string getters fill the caller's 64-byte buffer. The table is written from the
// list of communication objects, independently of the library's own tables.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "accessorbench.h"
#include "remoterows.h"
#include "revadida.h"

namespace {

using namespace accessortest;

// Node 5: its SDO requests go out on COB-ID 0x605, the identifier that sdoRequestsTo filters for.
constexpr uint8_t kNode = 5;

// The joint with a full error history, so that every entry of it can be read (an entry past the
// history's count has no data).
bool addTheJoint() { return addJoint(kNode, {}, {{objectKey(0x1003, 0), 10}}); }

// clang-format off
const std::vector<RemoteRow> kRows = {
    {kPlain, 0x1000, 0, kUInt32,
     bindGet(revadida_getDeviceType),
     {}},
    {kPlain, 0x1001, 0, kUInt8,
     bindGet(revadida_getErrorRegister),
     {}},
    {kPlain, 0x1003, 0, kUInt8,
     bindGet(revadida_getErrorFieldNumber),
     bindSet(revadida_setErrorFieldNumber)},
    {kSubIndex, 0x1003, 0, kUInt32,
     bindGet(revadida_getErrorField),
     {}},
    {kPlain, 0x1018, 0, kUInt8,
     bindGet(revadida_getIdentityObjectNumber),
     {}},
    {kPlain, 0x1018, 1, kUInt32,
     bindGet(revadida_getVendorID),
     {}},
    {kPlain, 0x1018, 2, kUInt32,
     bindGet(revadida_getProductCode),
     {}},
    {kPlain, 0x1018, 3, kUInt32,
     bindGet(revadida_getIdentityObjectRevisionNumber),
     {}},
    {kPlain, 0x1018, 4, kUInt32,
     bindGet(revadida_getSerialNumber),
     {}},
    {kPlain, 0x1010, 0, kUInt8,
     bindGet(revadida_getStoreParametersNumber),
     {}},
    {kPlain, 0x1010, 1, kUInt32,
     bindGet(revadida_getStoreParameters),
     bindSet(revadida_setStoreParameters)},
    {kPlain, 0x1011, 0, kUInt8,
     bindGet(revadida_getRestoreDefaultParametersNumber),
     {}},
    {kPlain, 0x1011, 1, kUInt32,
     bindGet(revadida_getRestoreDefaultParameters),
     bindSet(revadida_setRestoreDefaultParameters)},
    {kPlain, 0x1005, 0, kUInt32,
     bindGet(revadida_getSyncCobid),
     bindSet(revadida_setSyncCobid)},
    {kPlain, 0x1006, 0, kUInt32,
     bindGet(revadida_getSyncCycle),
     bindSet(revadida_setSyncCycle)},
    {kPlain, 0x1007, 0, kUInt32,
     bindGet(revadida_getSyncWindow),
     bindSet(revadida_setSyncWindow)},
    {kPlain, 0x1019, 0, kUInt8,
     bindGet(revadida_getSyncCounter),
     bindSet(revadida_setSyncCounter)},
    {kPlain, 0x1014, 0, kUInt32,
     bindGet(revadida_getEmergencyCobid),
     bindSet(revadida_setEmergencyCobid)},
    {kPlain, 0x1015, 0, kUInt16,
     bindGet(revadida_getEmergencyInhibitTime),
     bindSet(revadida_setEmergencyInhibitTime)},
    {kPlain, 0x100C, 0, kUInt16,
     bindGet(revadida_getGuardTime),
     bindSet(revadida_setGuardTime)},
    {kPlain, 0x100D, 0, kUInt8,
     bindGet(revadida_getLifeTimeFactor),
     bindSet(revadida_setLifeTimeFactor)},
    {kPlain, 0x1016, 0, kUInt8,
     bindGet(revadida_getHearbeatConsumerTimeParasNum),
     {}},
    {kSubIndex, 0x1016, 0, kUInt32,
     bindGet(revadida_getHearbeatConsumerTime),
     bindSet(revadida_setHearbeatConsumerTime)},
    {kPlain, 0x1017, 0, kUInt16,
     bindGet(revadida_getProducerHeartbeatTime),
     bindSet(revadida_setProducerHeartbeatTime)},
    {kChannel, 0x1200, 0, kUInt8,
     bindGet(revadida_getServerSDONumberOfEntries),
     bindSet(revadida_setServerSDONumberOfEntries)},
    {kChannel, 0x1200, 1, kUInt32,
     bindGet(revadida_getServerSDOCobIdClientToServer),
     bindSet(revadida_setServerSDOCobIdClientToServer)},
    {kChannel, 0x1200, 2, kUInt32,
     bindGet(revadida_getServerSDOCobIdServerToClient),
     bindSet(revadida_setServerSDOCobIdServerToClient)},
    {kChannel, 0x1200, 3, kUInt8,
     bindGet(revadida_getServerSDONodeIdOfClient),
     bindSet(revadida_setServerSDONodeIdOfClient)},
    {kChannel, 0x1280, 0, kUInt8,
     bindGet(revadida_getClientSDONumberOfEntries),
     bindSet(revadida_setClientSDONumberOfEntries)},
    {kChannel, 0x1280, 1, kUInt32,
     bindGet(revadida_getClientSDOCobIdClientToServer),
     bindSet(revadida_setClientSDOCobIdClientToServer)},
    {kChannel, 0x1280, 2, kUInt32,
     bindGet(revadida_getClientSDOCobIdServerToClient),
     bindSet(revadida_setClientSDOCobIdServerToClient)},
    {kChannel, 0x1280, 3, kUInt8,
     bindGet(revadida_getClientSDONodeIdOfSDOServer),
     bindSet(revadida_setClientSDONodeIdOfSDOServer)},
    {kChannel, 0x1400, 0, kUInt8,
     bindGet(revadida_getRPDOMaxParasCount),
     bindSet(revadida_setRPDOMaxParasCount)},
    {kChannel, 0x1400, 1, kUInt32,
     bindGet(revadida_getRPDOCobId),
     bindSet(revadida_setRPDOCobId)},
    {kChannel, 0x1400, 2, kUInt8,
     bindGet(revadida_getRPDOTransmitType),
     bindSet(revadida_setRPDOTransmitType)},
    {kChannel, 0x1400, 3, kUInt16,
     bindGet(revadida_getRPDOInhibitTime),
     bindSet(revadida_setRPDOInhibitTime)},
    {kChannel, 0x1400, 5, kUInt16,
     bindGet(revadida_getRPDOEventTimer),
     bindSet(revadida_setRPDOEventTimer)},
    {kChannel, 0x1400, 6, kUInt8,
     bindGet(revadida_getRPDOSYNCStartValue),
     bindSet(revadida_setRPDOSYNCStartValue)},
    {kChannel, 0x1600, 0, kUInt8,
     bindGet(revadida_getRPDOMaxMappedCount),
     bindSet(revadida_setRPDOMaxMappedCount)},
    {kMapping, 0x1600, 0, kUInt32,
     bindGet(revadida_getRPDOMapped),
     bindSet(revadida_setRPDOMapped)},
    {kChannel, 0x1800, 0, kUInt8,
     bindGet(revadida_getTPDOMaxParasCount),
     bindSet(revadida_setTPDOMaxParasCount)},
    {kChannel, 0x1800, 1, kUInt32,
     bindGet(revadida_getTPDOCobId),
     bindSet(revadida_setTPDOCobId)},
    {kChannel, 0x1800, 2, kUInt8,
     bindGet(revadida_getTPDOTransmitType),
     bindSet(revadida_setTPDOTransmitType)},
    {kChannel, 0x1800, 3, kUInt16,
     bindGet(revadida_getTPDOInhibitTime),
     bindSet(revadida_setTPDOInhibitTime)},
    {kChannel, 0x1800, 5, kUInt16,
     bindGet(revadida_getTPDOEventTimer),
     bindSet(revadida_setTPDOEventTimer)},
    {kChannel, 0x1800, 6, kUInt8,
     bindGet(revadida_getTPDOSYNCStartValue),
     bindSet(revadida_setTPDOSYNCStartValue)},
    {kChannel, 0x1A00, 0, kUInt8,
     bindGet(revadida_getTPDOMaxMappedCount),
     bindSet(revadida_setTPDOMaxMappedCount)},
    {kMapping, 0x1A00, 0, kUInt32,
     bindGet(revadida_getTPDOMapped),
     bindSet(revadida_setTPDOMapped)},
};
// clang-format on

JointBehaviour simulatedJoint() {
    JointBehaviour joint;
    // A cleared error history takes only 0; the joint's client parameter stays as it is.
    for (uint32_t key :
         {objectKey(0x1003, 0), objectKey(0x1280, 1), objectKey(0x1280, 2), objectKey(0x1280, 3)})
        joint.keepValue.insert(key);
    return joint;
}

// addJoint returns true only once the joint answers an SDO read of 0x1000, so checkRows starts
// against a joint that already answers.
TEST(CommunicationObjects, EveryAccessorReachesItsObjectOnTheJoint) {
    ASSERT_TRUE(addTheJoint());
    checkRows(kRows, kNode, simulatedJoint());
}

TEST(CommunicationObjects, DeviceThatIsNotOpenSendsNothing) {
    // Only the bench must be open here; no joint is added for this test.
    ASSERT_TRUE(openBench());
    checkClosedDevice(kRows);
}

// One call with its channel, entry or subindex argument at an edge, and the object its request
// must address.
struct AddressCase {
    // Suffix of the generated test name, handed back by the instantiation's name generator.
    const char* what;
    // Wraps one accessor call and returns its status; an accessor with a narrower type copies its
    // result into the uint32_t.
    std::function<int(uint32_t* value)> call;
    uint16_t index;
    uint8_t subIndex;
    // Expected return: 0 when the joint answers, 7 for the addresses it refuses, which end at
    // their time-out.
    int status;
};

class CommunicationAddressing : public ::testing::TestWithParam<AddressCase> {};

TEST_P(CommunicationAddressing, RequestAddressesTheComputedObject) {
    ASSERT_TRUE(addTheJoint());
    const AddressCase& c = GetParam();
    // Recording restarts here, so the first request to node 5 is this call's own.
    clearSentFrames();
    uint32_t value = 0;
    EXPECT_EQ(c.call(&value), c.status);
    const auto requests = sdoRequestsTo(kNode);
    // At least one request must have gone out, also for the refused cases.
    ASSERT_FALSE(requests.empty());
    // Bytes 1 and 2 of an SDO request carry the index, low byte first, and byte 3 the subindex:
    // for 0x1803 subindex 1 they are 0x03, 0x18, 0x01.
    EXPECT_EQ(requests.front().data[1], c.index & 0xFF);
    EXPECT_EQ(requests.front().data[2], c.index >> 8);
    EXPECT_EQ(requests.front().data[3], c.subIndex);
}

// 30 ms instead of kAnswerMs keeps the refused cases short; they return 7.
constexpr uint32_t kShort = 30;  // the cases the joint refuses end at the time-out

// The cases test the address sums at their edges. RPDO channel 16 of 0x1400 is 0x1410, and channel
// 0xFFFF wraps to 0x13FF. Mapping entry 8 is subindex 9, and TPDO channel 1 entry 255 wraps to
// 0x1A01 subindex 0. Nothing is range-checked before sending, so addresses the joint lacks still
// send a request and then fail with 7.
INSTANTIATE_TEST_SUITE_P(
    Edges, CommunicationAddressing,
    ::testing::Values(
        AddressCase{
            "tpdo_channel_3",
            [](uint32_t* v) { return revadida_getTPDOCobId(kDevice, kNode, 3, v, kAnswerMs); },
            0x1803, 1, 0},
        AddressCase{
            "rpdo_channel_16",
            [](uint32_t* v) { return revadida_getRPDOCobId(kDevice, kNode, 16, v, kShort); },
            0x1410, 1, 7},
        AddressCase{
            "rpdo_channel_wraps",
            [](uint32_t* v) { return revadida_getRPDOCobId(kDevice, kNode, 0xFFFF, v, kShort); },
            0x13FF, 1, 7},
        AddressCase{
            "mapping_entry_0",
            [](uint32_t* v) { return revadida_getRPDOMapped(kDevice, kNode, 0, 0, v, kAnswerMs); },
            0x1600, 1, 0},
        AddressCase{
            "mapping_entry_8",
            [](uint32_t* v) { return revadida_getRPDOMapped(kDevice, kNode, 0, 8, v, kShort); },
            0x1600, 9, 7},
        AddressCase{"mapping_entry_255",
                    [](uint32_t* v) {
                        return revadida_getTPDOMapped(kDevice, kNode, 1, 255, v, kAnswerMs);
                    },
                    0x1A01, 0, 0},
        AddressCase{
            "error_history_count",
            [](uint32_t* v) { return revadida_getErrorField(kDevice, kNode, 0, v, kAnswerMs); },
            0x1003, 0, 0},
        AddressCase{"heartbeat_consumer_4",
                    [](uint32_t* v) {
                        // This accessor passes its subindex argument through unchanged: 4
                        // addresses 0x1016 subindex 4, not 5.
                        return revadida_getHearbeatConsumerTime(kDevice, kNode, 4, v, kAnswerMs);
                    },
                    0x1016, 4, 0},
        AddressCase{"server_sdo_client_node_id",
                    [](uint32_t* v) {
                        // This accessor takes a uint8_t, so the case reads into its own variable
                        // and widens it.
                        uint8_t id = 0;
                        const int status =
                            revadida_getServerSDONodeIdOfClient(kDevice, kNode, 0, &id, kAnswerMs);
                        *v = id;
                        return status;
                    },
                    0x1200, 3, 0}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.what); });

TEST(CommunicationObjects, MappingEntry255ReadsTheNumberOfMappedObjects) {
    ASSERT_TRUE(addTheJoint());
    uint8_t count = 0;
    // Reads the count of mapped objects of TPDO channel 1 (0x1A01 subindex 0) directly, to compare
    // it with the same object read through entry 255.
    ASSERT_EQ(revadida_getTPDOMaxMappedCount(kDevice, kNode, 1, &count, kAnswerMs), 0);
    // The upper three bytes are preset to 0xEE and are not compared. Subindex 0 holds the 8-bit
    // count, so only the low byte of the uint32_t is checked.
    uint32_t viaEntry = 0xEEEEEE00;
    ASSERT_EQ(revadida_getTPDOMapped(kDevice, kNode, 1, 255, &viaEntry, kAnswerMs), 0);
    EXPECT_EQ(viaEntry & 0xFF, count);
}

TEST(CommunicationObjects, SetterOfEntryWritesTheMappingUnchanged) {
    ASSERT_TRUE(addTheJoint());
    uint32_t original = 0;
    // Entry 0 of TPDO channel 3 is 0x1A03 subindex 1. Its value is kept so the joint can be
    // restored, since the joint stays on the bus for the later tests.
    ASSERT_EQ(revadida_getTPDOMapped(kDevice, kNode, 3, 0, &original, kAnswerMs), 0);
    // The other object here is 0x1000, so the set below sends exactly one request.
    answerOfAnotherObjectLast(kNode, 0x1A03, 1);
    ASSERT_EQ(revadida_setTPDOMapped(kDevice, kNode, 3, 0, 0x60410010, kAnswerMs), 0);
    const auto requests = sdoRequestsTo(kNode);
    ASSERT_EQ(requests.size(), 1u);
    // 0x23 is the SDO command of an expedited 4-byte download. Then comes index 0x1A03 low byte
    // first, subindex 1, and 0x60410010 in little-endian order as 10 00 41 60.
    const uint8_t expected[8] = {0x23, 0x03, 0x1A, 0x01, 0x10, 0x00, 0x41, 0x60};
    EXPECT_EQ(std::memcmp(requests.front().data, expected, 8), 0);
    // Writes the original mapping back.
    EXPECT_EQ(revadida_setTPDOMapped(kDevice, kNode, 3, 0, original, kAnswerMs), 0);
}

// Device names of several lengths, each on a joint of its own.
struct NameCase {
    // Also the node id, so each length gets a joint of its own. addJoint configures a node id only
    // the first time, so a name could not change afterwards.
    uint8_t node;
    // Length of the device name put into 0x1008.
    size_t length;
};

class DeviceNames : public ::testing::TestWithParam<NameCase> {};

// Cycles through A to Z: length 28 gives A through Z followed by AB.
std::string nameOfLength(size_t length) {
    std::string name;
    for (size_t i = 0; i < length; ++i) name.push_back(char('A' + i % 26));
    return name;
}

TEST_P(DeviceNames, BufferHoldsTheBytesReceivedAndNothingBeyond64) {
    const NameCase& c = GetParam();
    const std::string name = nameOfLength(c.length);
    ASSERT_TRUE(addJoint(c.node, name));
    // 80 bytes pre-filled with '#', so that any write past the accessor's 64 bytes shows in bytes
    // 64 to 79.
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    const auto start = std::chrono::steady_clock::now();
    const int status = revadida_getDeviceName(kDevice, c.node, buffer, kAnswerMs);
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    for (size_t i = 64; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], '#') << "byte " << i << " beyond the 64-byte buffer was written";
    // A 65-byte name does not fit. The read must end in status 7 after at least kAnswerMs, with
    // the bytes past 64 left as they were.
    if (c.length > 64) {
        EXPECT_EQ(status, 7);
        EXPECT_GE(elapsedMs, kAnswerMs);
        return;
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(std::string(buffer, c.length), name);
    // Every byte from the end of the text up to byte 63 must be zero. A 64-byte name fills the
    // buffer with no zero byte after it, so this loop runs empty for it.
    for (size_t i = c.length; i < 64; ++i)
        EXPECT_EQ(buffer[i], 0) << "byte " << i << " after the text";
}

// Node ids 20, 64 and 65 hold names of the same lengths: below, at and above the 64-byte buffer.
INSTANTIATE_TEST_SUITE_P(Lengths, DeviceNames,
                         ::testing::Values(NameCase{20, 20}, NameCase{64, 64}, NameCase{65, 65}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return "length_" + std::to_string(info.param.length);
                         });

// Each string getter must read from its own object, 0x1008, 0x1009 or 0x100A, and must leave the
// buffer untouched when the device is not open.
TEST(CommunicationObjects, VersionStringsComeFromTheirOwnObjects) {
    ASSERT_TRUE(addTheJoint());
    using Getter = int (*)(uint8_t, uint8_t, char*, uint32_t);
    const struct {
        Getter get;
        uint16_t index;
    } cases[] = {{revadida_getDeviceName, 0x1008},
                 {revadida_getHardwareVersion, 0x1009},
                 {revadida_getSoftwareVersion, 0x100A}};
    for (const auto& c : cases) {
        SCOPED_TRACE("object 0x" + std::to_string(c.index));
        char buffer[64] = {};
        // The last answer is made to name another object, so the getter's own upload request is
        // the first one recorded.
        answerOfAnotherObjectLast(kNode, c.index, 0);
        EXPECT_EQ(c.get(kDevice, kNode, buffer, kAnswerMs), 0);
        EXPECT_NE(buffer[0], 0) << "no text received";
        const auto requests = sdoRequestsTo(kNode);
        ASSERT_FALSE(requests.empty());
        // 0x40 is the SDO command of an upload request, followed by the index low byte first and
        // subindex 0.
        const uint8_t expected[4] = {0x40, uint8_t(c.index & 0xFF), uint8_t(c.index >> 8), 0};
        EXPECT_EQ(std::memcmp(requests.front().data, expected, 4), 0);

        char closed[64];
        std::memset(closed, '#', sizeof closed);
        // kClosedDevice 7 is never opened: the getter returns 1, and the first byte keeps its '#'.
        EXPECT_EQ(c.get(kClosedDevice, kNode, closed, kAnswerMs), 1);
        EXPECT_EQ(closed[0], '#');
    }
}

TEST(CommunicationObjects, StoreSignatureIsSentUnchanged) {
    ASSERT_TRUE(addTheJoint());
    clearSentFrames();
    // The signature must reach the joint byte for byte. It goes as an expedited 4-byte download
    // (0x23) of 0x1010 subindex 1, with 0x65766173 in little-endian order as 73 61 76 65.
    EXPECT_EQ(revadida_setStoreParameters(kDevice, kNode, 0x65766173, kAnswerMs), 0);
    const auto requests = sdoRequestsTo(kNode);
    ASSERT_EQ(requests.size(), 1u);
    const uint8_t expected[8] = {0x23, 0x10, 0x10, 0x01, 0x73, 0x61, 0x76, 0x65};
    EXPECT_EQ(std::memcmp(requests.front().data, expected, 8), 0);
}

}  // namespace
