// The master's dictionary against values transcribed from its description:
// entry count and order, quick index, callbacks arrays, sub-entry counts,
// types, access and a sample of defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "stackharness.h"

using canopentest::StackHarness;

namespace {

// Looks the index up through the master's own scan function and throws away its error code and
// callbacks array. It returns null for an absent index, so every caller asserts on the result
// before dereferencing it.
const CO_ObjdictEntry* find(uint16_t index) {
    uint32_t code = 0;
    CO_WriteCallback* callbacks = nullptr;
    return TestMaster_scanIndexOD(index, &code, &callbacks);
}

// The size is checked with ASSERT first, so reading element 184 stays in bounds. Strictly
// ascending order also rules out duplicate indexes.
TEST(TestMasterDictionary, HasTheIndexesInAscendingOrder) {
    ASSERT_EQ(TestMaster_ObjdictSize, 185);
    EXPECT_EQ(TestMaster_objdict[0].index, 0x1000);
    EXPECT_EQ(TestMaster_objdict[184].index, 0x60FF);
    for (int i = 1; i < TestMaster_ObjdictSize; ++i)
        EXPECT_LT(TestMaster_objdict[i - 1].index, TestMaster_objdict[i].index) << i;
}

// The quick index stores positions in TestMaster_objdict, not object indexes. Each row pairs the
// first and last positions of one range with the objects expected there: rpdoParam spans positions
// 21 to 36, sixteen entries from 0x1400 to 0x140F.
TEST(TestMasterDictionary, QuickIndexPointsAtTheCommunicationRanges) {
    const struct {
        uint16_t CO_QuickIndex::*field;
        uint16_t first, last, firstIndex, lastIndex;
    } ranges[] = {
        {&CO_QuickIndex::sdoServer, 19, 19, 0x1200, 0x1200},
        {&CO_QuickIndex::sdoClient, 20, 20, 0x1280, 0x1280},
        {&CO_QuickIndex::rpdoParam, 21, 36, 0x1400, 0x140F},
        {&CO_QuickIndex::rpdoMap, 37, 52, 0x1600, 0x160F},
        {&CO_QuickIndex::tpdoParam, 53, 68, 0x1800, 0x180F},
        {&CO_QuickIndex::tpdoMap, 69, 84, 0x1A00, 0x1A0F},
    };
    // Going through a pointer to member lets one loop check the same field in both firstIndex and
    // lastIndex.
    for (const auto& r : ranges) {
        EXPECT_EQ(TestMaster_firstIndex.*r.field, r.first);
        EXPECT_EQ(TestMaster_lastIndex.*r.field, r.last);
        EXPECT_EQ(TestMaster_objdict[r.first].index, r.firstIndex);
        EXPECT_EQ(TestMaster_objdict[r.last].index, r.lastIndex);
    }
}

// The check runs both ways. An entry must have a callbacks array if and only if its index is one
// of these four objects or one of the sixteen TPDO parameter records 0x1800 to 0x180F.
TEST(TestMasterDictionary, CallbacksArraysOnlyWhereTheServicesRegister) {
    std::set<uint16_t> withCallbacks = {0x1003, 0x1005, 0x1006, 0x1017};
    for (uint16_t i = 0; i < 16; ++i) withCallbacks.insert(static_cast<uint16_t>(0x1800 + i));
    for (const CO_ObjdictEntry& e : TestMaster_objdict)
        EXPECT_EQ(e.callbacks != nullptr, withCallbacks.count(e.index) == 1) << std::hex << e.index;
}

struct SubCountCase {
    uint16_t index;
    uint8_t subCount;
};

// subCount includes sub-index 0. So 0x5000 with 101 sub-entries holds its count byte plus 100
// elements, which matches its sub 0 default of 100 in kDefaults.
TEST(TestMasterDictionary, SubEntryCounts) {
    const SubCountCase cases[] = {
        {0x1000, 1}, {0x1003, 9},   {0x1010, 2},   {0x1016, 5}, {0x1018, 5}, {0x1200, 3},
        {0x1280, 4}, {0x1400, 7},   {0x160F, 9},   {0x180A, 7}, {0x1A0F, 9}, {0x2001, 3},
        {0x210F, 4}, {0x5000, 101}, {0x500D, 101}, {0x607D, 3}, {0x60C1, 2}, {0x60C2, 3},
    };
    for (const SubCountCase& c : cases) {
        const CO_ObjdictEntry* e = find(c.index);
        // ASSERT ends the test before a null entry would be dereferenced.
        ASSERT_NE(e, nullptr) << std::hex << c.index;
        EXPECT_EQ(e->subCount, c.subCount) << std::hex << c.index;
    }
}

// Expected type, access, byte size and value of one sub-entry. The value is int64_t, so both the
// INTEGER32 minimum and any UNSIGNED32 value fit without sign trouble.
struct DefaultCase {
    uint16_t index;
    uint8_t subIndex;
    uint8_t dataType;
    uint8_t access;
    uint32_t size;
    int64_t value;
};

// Reads the variable behind a sub-entry as a signed 64-bit number, choosing the width from its
// declared type. Any type not listed, including UNSIGNED8 and CO_VALUE_RANGE_U8, is read as one
// unsigned byte.
int64_t readNumber(const CO_SubIndexEntry& s) {
    switch (s.dataType) {
        case CO_INTEGER8:
            return *static_cast<int8_t*>(s.data);
        case CO_INTEGER16:
            return *static_cast<int16_t*>(s.data);
        case CO_INTEGER32:
            return *static_cast<int32_t*>(s.data);
        case CO_UNSIGNED16:
            return *static_cast<uint16_t*>(s.data);
        case CO_UNSIGNED32:
            return *static_cast<uint32_t*>(s.data);
        case CO_REAL32:
            // The conversion truncates toward zero, so only whole-valued floats compare exactly
            // against the table.
            return static_cast<int64_t>(*static_cast<float*>(s.data));
        default:
            return *static_cast<uint8_t*>(s.data);
    }
}

// Each row is checked only after StackHarness has reloaded the defaults, so the values are the
// dictionary's initial ones, not whatever an earlier test wrote.
const DefaultCase kDefaults[] = {
    {0x1000, 0, CO_UNSIGNED32, CO_ACCESS_RO, 4, 0x04020192},
    {0x1001, 0, CO_UNSIGNED8, CO_ACCESS_RO, 1, 0},
    {0x1003, 0, CO_VALUE_RANGE_U8, CO_ACCESS_RW, 1, 0},
    {0x1003, 8, CO_UNSIGNED32, CO_ACCESS_RO, 4, 0},
    {0x1005, 0, CO_UNSIGNED32, CO_ACCESS_RW, 4, 0x80},
    {0x100C, 0, CO_UNSIGNED16, CO_ACCESS_RW, 2, 0},
    {0x100D, 0, CO_UNSIGNED8, CO_ACCESS_RW, 1, 0},
    {0x1010, 0, CO_UNSIGNED8, CO_ACCESS_RO, 1, 1},
    {0x1014, 0, CO_UNSIGNED32, CO_ACCESS_RW, 4, 0x80},
    {0x1016, 0, CO_UNSIGNED8, CO_ACCESS_RO, 1, 4},
    {0x1016, 4, CO_UNSIGNED32, CO_ACCESS_RW, 4, 0},
    {0x1017, 0, CO_UNSIGNED16, CO_ACCESS_RW, 2, 0},
    {0x1018, 1, CO_UNSIGNED32, CO_ACCESS_RO, 4, 0xEEEE},
    {0x1018, 2, CO_UNSIGNED32, CO_ACCESS_RO, 4, 0x1234},
    {0x1018, 3, CO_UNSIGNED32, CO_ACCESS_RO, 4, 0x10001},
    {0x1200, 1, CO_UNSIGNED32, CO_ACCESS_RO, 4, 0x600},
    {0x1200, 2, CO_UNSIGNED32, CO_ACCESS_RO, 4, 0x580},
    {0x1280, 1, CO_UNSIGNED32, CO_ACCESS_RW, 4, 0x600},
    {0x1280, 3, CO_UNSIGNED8, CO_ACCESS_RW, 1, 0},
    {0x1400, 0, CO_UNSIGNED8, CO_ACCESS_RO, 1, 6},
    {0x1403, 1, CO_UNSIGNED32, CO_ACCESS_RW, 4, 0x500},
    {0x1404, 1, CO_UNSIGNED32, CO_ACCESS_RW, 4, 0},
    {0x1400, 3, CO_UNSIGNED16, CO_ACCESS_RW, 2, 0},
    {0x1400, 5, CO_UNSIGNED16, CO_ACCESS_RW, 2, 0},
    {0x1600, 0, CO_UNSIGNED8, CO_ACCESS_RW, 1, 8},
    {0x1600, 8, CO_UNSIGNED32, CO_ACCESS_RW, 4, 0},
    {0x1801, 1, CO_UNSIGNED32, CO_ACCESS_RW, 4, 0x280},
    {0x180F, 6, CO_UNSIGNED8, CO_ACCESS_RW, 1, 0},
    {0x1A00, 0, CO_UNSIGNED8, CO_ACCESS_RW, 1, 8},
    {0x2001, 0, CO_UNSIGNED8, CO_ACCESS_RW, 1, 3},
    {0x2001, 2, CO_UNSIGNED16, CO_ACCESS_RW, 2, 0},
    {0x2010, 1, CO_UNSIGNED16, CO_ACCESS_RO, 2, 0},
    {0x2016, 1, CO_INTEGER8, CO_ACCESS_RO, 1, 0},
    {0x202A, 0, CO_INTEGER32, CO_ACCESS_RO, 4, 0},
    {0x210F, 0, CO_UNSIGNED8, CO_ACCESS_RO, 1, 0},
    {0x2149, 0, CO_REAL32, CO_ACCESS_RW, 4, 0},
    {0x5000, 0, CO_UNSIGNED8, CO_ACCESS_RO, 1, 100},
    {0x5002, 100, CO_INTEGER16, CO_ACCESS_RW, 2, 0},
    {0x500D, 1, CO_REAL32, CO_ACCESS_RW, 4, 0},
    {0x6041, 0, CO_UNSIGNED16, CO_ACCESS_RO, 2, 0},
    {0x605A, 0, CO_INTEGER16, CO_ACCESS_RW, 2, 2},
    {0x605C, 0, CO_INTEGER16, CO_ACCESS_RW, 2, 1},
    {0x6060, 0, CO_INTEGER8, CO_ACCESS_RW, 1, 0},
    {0x6065, 0, CO_UNSIGNED32, CO_ACCESS_RW, 4, 0xB6},
    {0x606D, 0, CO_UNSIGNED16, CO_ACCESS_RW, 2, 0x8000},
    {0x6072, 0, CO_INTEGER16, CO_ACCESS_RW, 2, 3000},
    {0x607D, 1, CO_INTEGER32, CO_ACCESS_RW, 4, -2147483648LL},
    {0x607D, 2, CO_INTEGER32, CO_ACCESS_RW, 4, 2147483647},
    {0x607F, 0, CO_UNSIGNED32, CO_ACCESS_RW, 4, 3276800},
    {0x6081, 0, CO_UNSIGNED32, CO_ACCESS_RW, 4, 655360},
    {0x6087, 0, CO_UNSIGNED32, CO_ACCESS_RW, 4, 3000},
    {0x6091, 2, CO_UNSIGNED32, CO_ACCESS_RW, 4, 1},
    {0x60C1, 1, CO_INTEGER32, CO_ACCESS_RW, 4, 0},
    {0x60C2, 1, CO_UNSIGNED8, CO_ACCESS_RW, 1, 1},
    {0x60C2, 2, CO_INTEGER8, CO_ACCESS_RW, 1, 3},
    {0x60FF, 0, CO_INTEGER32, CO_ACCESS_RW, 4, 0},
};

TEST(TestMasterDictionary, SampleOfTypesAccessAndDefaults) {
    StackHarness h;  // reloads the defaults
    for (const DefaultCase& c : kDefaults) {
        const CO_ObjdictEntry* e = find(c.index);
        ASSERT_NE(e, nullptr) << std::hex << c.index;
        // This keeps subEntries[c.subIndex] from reading past the entry's array when a row names a
        // sub-index the object lacks.
        ASSERT_LT(c.subIndex, e->subCount) << std::hex << c.index;
        const CO_SubIndexEntry& s = e->subEntries[c.subIndex];
        EXPECT_EQ(s.dataType, c.dataType) << std::hex << c.index << " " << int(c.subIndex);
        EXPECT_EQ(s.access, c.access) << std::hex << c.index << " " << int(c.subIndex);
        EXPECT_EQ(s.size, c.size) << std::hex << c.index << " " << int(c.subIndex);
        EXPECT_EQ(readNumber(s), c.value) << std::hex << c.index << " " << int(c.subIndex);
    }
}

// The 0x1008 name fills all 20 bytes of its size, so it is compared with memcmp over exactly 20
// bytes rather than relying on a terminator. 0x1009 has room for 10 bytes and holds a shorter,
// terminated string, so STREQ applies.
TEST(TestMasterDictionary, StringsAndNamedVariables) {
    StackHarness h;
    EXPECT_EQ(find(0x1008)->subEntries[0].size, 20u);
    EXPECT_EQ(std::memcmp(TestMaster_obj1008, "Quorlen Servo Driver", 20), 0);
    EXPECT_EQ(find(0x1009)->subEntries[0].size, 10u);
    EXPECT_STREQ(TestMaster_obj1009, "1.00");
    EXPECT_STREQ(TestMaster_obj100A, "1.00");
    // Sub-entries lead to the variables of their names.
    EXPECT_EQ(find(0x2001)->subEntries[1].data, &ServoID);
    EXPECT_EQ(find(0x1280)->subEntries[3].data, &TestMaster_obj1280_Node_ID_of_the_SDO_Server);
    // Sub-index 100 reaches element 99 because sub-index 0 is taken by the count.
    EXPECT_EQ(find(0x5008)->subEntries[100].data, &multi_Mit_Motor_GetPos[99]);
    EXPECT_EQ(find(0x140F)->subEntries[1].data, &TestMaster_obj140F_COB_ID_used_by_PDO);
    // This is the same variable the node record uses as errorCount, as checked in
    // NodeRecordIsBoundToTheDictionary.
    EXPECT_EQ(find(0x1003)->subEntries[0].data, &TestMaster_highestSubIndex_obj1003);
}

// Overwrites a number, an identity value and one string byte, then loadDefaults must restore all
// three. 0xEEEE is the 0x1018 sub 1 default in kDefaults, and 'Q' is the first byte of the 0x1008
// name.
TEST(TestMasterDictionary, DefaultsComeBackAfterWrites) {
    StackHarness h;
    Max_torque = 1;
    TestMaster_obj1018_Vendor_ID = 2;
    TestMaster_obj1008[0] = 'X';
    TestMaster_loadDefaults();
    EXPECT_EQ(Max_torque, 3000);
    EXPECT_EQ(TestMaster_obj1018_Vendor_ID, 0xEEEEu);
    EXPECT_EQ(TestMaster_obj1008[0], 'Q');
}

// errorHistorySize 8 matches the eight history sub-entries of 0x1003, whose subCount is 9 counting
// sub 0.
TEST(TestMasterDictionary, NodeRecordIsBoundToTheDictionary) {
    EXPECT_EQ(TestMaster_Data.objdict, TestMaster_objdict);
    EXPECT_EQ(TestMaster_Data.scanIndexOD, &TestMaster_scanIndexOD);
    EXPECT_EQ(TestMaster_Data.errorCount, &TestMaster_highestSubIndex_obj1003);
    EXPECT_EQ(TestMaster_Data.producerHeartbeatTime, &TestMaster_obj1017);
    EXPECT_EQ(TestMaster_Data.nodeState, CO_STATE_NO_ANSWER);
    EXPECT_EQ(TestMaster_Data.errorHistorySize, 8);
    EXPECT_STREQ(TestMaster_Data.lss.bitRate, "none");
}

}  // namespace
