// Dictionary access: the checks of a read and a write in their order, with
// their abort codes, strings, size-0 writes, write callbacks and the hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stackharness.h"

using canopentest::StackHarness;
using canopentest::Write;

namespace {

// Picks which of _getODentry or _setODentry a row of kAccessCases drives in ReturnsCodeAndSize.
enum class Op { Read, Write };

// One row of the table-driven access test: the call, its arguments, and the code and size expected
// back. The size goes in by pointer and may come back changed. For example, read_small_buffer
// offers capacity 2 and expects 4 back, which is the entry's own size.
struct AccessCase {
    const char* name;
    Op op;
    uint16_t index;
    uint8_t subIndex;
    uint32_t size;  // capacity (read) or bytes given (write)
    // Non-zero makes the call enforce the entry's access bits. write_read_only_unchecked shows
    // that with zero, a write to a read-only entry succeeds.
    uint8_t checkAccess;
    uint32_t value;  // bytes written (little-endian), for writes
    // 0 means success. Any other value is the abort code the call must return.
    uint32_t expectedCode;
    // On an absent index or subindex the size given in comes back unchanged. On a length refusal
    // it comes back as the entry's size: write_too_long gives 4 and gets 2.
    uint32_t expectedSize;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

// Some rows fix the order of the checks. access_before_length gives a wrong length to a read-only
// entry and still gets the read-only code, so access is checked first. length_before_range gives a
// 2-byte write to a 1-byte entry whose range also refuses 5, and gets the length code, so length
// comes before range.
const AccessCase kAccessCases[] = {
    {"read_absent_index", Op::Read, 0x1002, 0, 4, 1, 0, 0x06020000, 4},
    {"read_absent_1201", Op::Read, 0x1201, 0, 4, 1, 0, 0x06020000, 4},
    {"read_absent_1410", Op::Read, 0x1410, 0, 4, 1, 0, 0x06020000, 4},
    {"read_sub_equal_count", Op::Read, 0x5000, 101, 4, 1, 0, 0x06090011, 4},
    {"read_last_array_element", Op::Read, 0x5000, 100, 4, 1, 0, 0, 4},
    {"read_sub_beyond_record", Op::Read, 0x2001, 3, 4, 1, 0, 0x06090011, 4},
    {"read_sub_behind_zero_count", Op::Read, 0x210F, 3, 2, 1, 0, 0, 2},
    {"read_small_buffer", Op::Read, 0x1000, 0, 2, 1, 0, 0x05040005, 4},
    {"read_zero_buffer", Op::Read, 0x1000, 0, 0, 1, 0, 0x05040005, 4},
    {"read_large_buffer", Op::Read, 0x6041, 0, 8, 1, 0, 0, 2},
    {"write_absent_index", Op::Write, 0x1002, 0, 4, 1, 1, 0x06020000, 4},
    {"write_sub_equal_count", Op::Write, 0x2001, 3, 1, 0, 1, 0x06090011, 1},
    {"write_read_only_checked", Op::Write, 0x6041, 0, 2, 1, 7, 0x06010002, 2},
    {"write_read_only_unchecked", Op::Write, 0x6041, 0, 2, 0, 7, 0, 2},
    {"access_before_length", Op::Write, 0x6041, 0, 4, 1, 7, 0x06010002, 4},
    {"write_too_long", Op::Write, 0x6040, 0, 4, 0, 7, 0x06070010, 2},
    {"write_too_short", Op::Write, 0x6064, 0, 2, 0, 7, 0x06070010, 4},
    {"length_before_range", Op::Write, 0x1003, 0, 2, 1, 5, 0x06070010, 1},
    {"range_refuses_nonzero", Op::Write, 0x1003, 0, 1, 1, 5, 0x06090030, 1},
    {"range_accepts_zero", Op::Write, 0x1003, 0, 1, 1, 0, 0, 1},
    {"string_read_only_checked", Op::Write, 0x1008, 0, 2, 1, 0x4142, 0x06010002, 2},
};

// gtest builds a new fixture for each row, so each case runs on its own StackHarness.
class DictionaryAccess : public ::testing::TestWithParam<AccessCase> {
protected:
    StackHarness h;
};

TEST_P(DictionaryAccess, ReturnsCodeAndSize) {
    const AccessCase& c = GetParam();
    // Eight bytes hold the largest capacity in the table, read_large_buffer.
    uint8_t buffer[8] = {};
    uint32_t size = c.size;
    uint32_t code = 0;
    if (c.op == Op::Read) {
        uint8_t type = 0;
        code = _getODentry(h.d(), c.index, c.subIndex, buffer, &size, &type, c.checkAccess, 0);
    } else {
        // Copies the value in host byte order. On a little-endian host the low byte comes first,
        // so a 1-byte write of 5 passes the byte 5.
        std::memcpy(buffer, &c.value, sizeof(c.value));
        code = _setODentry(h.d(), c.index, c.subIndex, buffer, &size, c.checkAccess, 0);
    }
    EXPECT_EQ(code, c.expectedCode);
    EXPECT_EQ(size, c.expectedSize);
    // Only a successful write reaches the dictionary-write hook.
    const bool reported = !h.takeWrites().empty();
    EXPECT_EQ(reported, c.op == Op::Write && c.expectedCode == 0);
}

// Names each instance after its row, e.g.
// Checks/DictionaryAccess.ReturnsCodeAndSize/write_too_long.
INSTANTIATE_TEST_SUITE_P(Checks, DictionaryAccess, ::testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused write must leave storage untouched. Neither the 4 bytes offered to the 2-byte
// Controlword entry nor the count 3 refused by 0x1003's range leaves a trace.
TEST(DictionaryValues, RefusedWritesLeaveTheVariable) {
    StackHarness h;
    uint32_t four = 0x12345678;
    uint32_t size = 4;
    EXPECT_EQ(_setODentry(h.d(), 0x6040, 0, &four, &size, 0, 0), 0x06070010u);
    EXPECT_EQ(Controlword, 0);
    uint8_t count = 3;
    size = 1;
    EXPECT_EQ(_setODentry(h.d(), 0x1003, 0, &count, &size, 1, 0), 0x06090030u);
    EXPECT_EQ(TestMaster_highestSubIndex_obj1003, 0);
}

// Integers pass in and out as native values with no byte swapping. The type reported back comes
// from the entry itself.
TEST(DictionaryValues, NumbersRoundTripInHostOrder) {
    StackHarness h;
    const int32_t pos = -123456;
    uint32_t size = sizeof(pos);
    ASSERT_EQ(_setODentry(h.d(), 0x607A, 0, &pos, &size, 0, 0), 0u);
    EXPECT_EQ(Target_position, pos);
    int32_t back = 0;
    uint8_t type = 0;
    size = sizeof(back);
    ASSERT_EQ(_getODentry(h.d(), 0x607A, 0, &back, &size, &type, 1, 0), 0u);
    EXPECT_EQ(back, pos);
    EXPECT_EQ(type, CO_INTEGER32);
    const uint16_t element = 0xBEEF;
    size = sizeof(element);
    // Subindex 100 lands in element 99, because subindex 0 holds the count and the array elements
    // start at subindex 1.
    ASSERT_EQ(_setODentry(h.d(), 0x5006, 100, &element, &size, 0, 0), 0u);
    EXPECT_EQ(multi_Motor_StatusWord[99], 0xBEEF);
}

// A null destination is refused with the general code, even though the size offered would be large
// enough.
TEST(DictionaryValues, ReadWithNullDestination) {
    StackHarness h;
    uint32_t size = 4;
    uint8_t type = 0;
    EXPECT_EQ(_getODentry(h.d(), 0x1000, 0, nullptr, &size, &type, 1, 0), 0x08000000u);
}

// Reading a 20-character string into a 64-byte buffer sets size to 20 and copies no terminator.
// The '#' fill shows that byte 20 was never written.
TEST(DictionaryStrings, FullStringReadsWithoutTerminator) {
    StackHarness h;
    char out[64];
    std::memset(out, '#', sizeof(out));
    uint32_t size = sizeof(out);
    uint8_t type = 0;
    ASSERT_EQ(_getODentry(h.d(), 0x1008, 0, out, &size, &type, 1, 0), 0u);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(type, CO_VISIBLE_STRING);
    EXPECT_EQ(std::string(out, 20), "Quorlen Servo Driver");
    EXPECT_EQ(out[20], '#');
}

// A 2-byte write into a 10-byte string reports the entry's capacity 10 back in size and stores a
// terminator. A later read reports 2 and copies only those two bytes, as the '#' in the third
// position shows.
TEST(DictionaryStrings, ShortWriteIsTerminatedAndReadsBackItsLength) {
    StackHarness h;
    uint32_t size = 2;
    ASSERT_EQ(_setODentry(h.d(), 0x1009, 0, "ab", &size, 0, 0), 0u);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string(TestMaster_obj1009), "ab");
    char out[64];
    std::memset(out, '#', sizeof(out));
    size = sizeof(out);
    uint8_t type = 0;
    ASSERT_EQ(_getODentry(h.d(), 0x1009, 0, out, &size, &type, 1, 0), 0u);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::string(out, 3), "ab#");
}

// A write that fills all 10 bytes leaves no room for a terminator, and the read returns exactly 10
// bytes. One byte more is refused with the length code.
TEST(DictionaryStrings, CapacityLongWriteIsStoredWithoutTerminator) {
    StackHarness h;
    uint32_t size = 10;
    ASSERT_EQ(_setODentry(h.d(), 0x100A, 0, "0123456789", &size, 0, 0), 0u);
    char out[16] = {};
    size = sizeof(out);
    uint8_t type = 0;
    ASSERT_EQ(_getODentry(h.d(), 0x100A, 0, out, &size, &type, 1, 0), 0u);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string(out, size), "0123456789");
    size = 11;
    EXPECT_EQ(_setODentry(h.d(), 0x100A, 0, "0123456789A", &size, 0, 0), 0x06070010u);
}

// Write callbacks, store hook and dictionary-write hook.
struct CallbackLog {
    int calls = 0;
    uint16_t index = 0;
    uint8_t subIndex = 0;
    uint32_t result = 0;
};
// Global because a CO_WriteCallback receives no user pointer, only the data record, the entry and
// the subindex.
CallbackLog callbackLog;

// Counts each call and returns callbackLog.result as the write's result.
// RefusingCallbackKeepsValueAndSkipsHook shows that a non-zero result becomes the write's return
// code.
uint32_t recordingCallback(struct_CO_Data*, const CO_ObjdictEntry* entry, uint8_t subIndex) {
    ++callbackLog.calls;
    callbackLog.index = entry->index;
    callbackLog.subIndex = subIndex;
    return callbackLog.result;
}

class DictionaryCallbacks : public ::testing::Test {
protected:
    // callbackLog is global and outlives the fixture, so each test starts from a zeroed log.
    void SetUp() override { callbackLog = {}; }
    StackHarness h;
};

// A registration covers one subindex. The write to (0x1800, 2) runs the callback once, and the
// hook then records that pair.
TEST_F(DictionaryCallbacks, SuccessfulWriteRunsCallbackThenHook) {
    ASSERT_EQ(RegisterSetODentryCallBack(h.d(), 0x1800, 2, recordingCallback), 0u);
    const uint8_t type = 0xFE;
    uint32_t size = 1;
    ASSERT_EQ(_setODentry(h.d(), 0x1800, 2, &type, &size, 1, 0), 0u);
    EXPECT_EQ(callbackLog.calls, 1);
    EXPECT_EQ(callbackLog.index, 0x1800);
    EXPECT_EQ(callbackLog.subIndex, 2);
    EXPECT_EQ(h.takeWrites(), (std::vector<Write>{{0x1800, 2}}));
    // Other subindexes of the same index have their own (empty) slots.
    size = 2;
    const uint16_t inhibit = 10;
    ASSERT_EQ(_setODentry(h.d(), 0x1800, 3, &inhibit, &size, 1, 0), 0u);
    EXPECT_EQ(callbackLog.calls, 1);
}

// The value is stored before the callback runs. The refusal returns its code, yet
// TestMaster_obj1017 already holds 250, and the dictionary-write hook is skipped.
TEST_F(DictionaryCallbacks, RefusingCallbackKeepsValueAndSkipsHook) {
    callbackLog.result = 0x06090030;
    ASSERT_EQ(RegisterSetODentryCallBack(h.d(), 0x1017, 0, recordingCallback), 0u);
    const uint16_t period = 250;
    uint32_t size = 2;
    EXPECT_EQ(_setODentry(h.d(), 0x1017, 0, &period, &size, 1, 0), 0x06090030u);
    EXPECT_EQ(TestMaster_obj1017, 250);
    EXPECT_TRUE(h.takeWrites().empty());
}

// A size-0 write copies nothing, so obj1005 keeps 0x80. It still returns success, sets size to the
// entry's 4, and runs both the callback and the hook.
TEST_F(DictionaryCallbacks, SizeZeroWriteCopiesNothingButRunsCallbackAndHook) {
    ASSERT_EQ(RegisterSetODentryCallBack(h.d(), 0x1005, 0, recordingCallback), 0u);
    uint32_t size = 0;
    const uint32_t ignored = 0xFFFFFFFF;
    ASSERT_EQ(_setODentry(h.d(), 0x1005, 0, &ignored, &size, 1, 0), 0u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(TestMaster_obj1005, 0x80u);
    EXPECT_EQ(callbackLog.calls, 1);
    EXPECT_EQ(h.takeWrites(), (std::vector<Write>{{0x1005, 0}}));
}

TEST_F(DictionaryCallbacks, RegistrationResults) {
    EXPECT_EQ(RegisterSetODentryCallBack(h.d(), 0x1002, 0, recordingCallback), 0x06020000u);
    // No callbacks array: accepted, nothing stored.
    EXPECT_EQ(RegisterSetODentryCallBack(h.d(), 0x100C, 0, recordingCallback), 0u);
    // Subindex out of range: accepted, nothing stored.
    EXPECT_EQ(RegisterSetODentryCallBack(h.d(), 0x1005, 1, recordingCallback), 0u);
    // This write shows that the accepted registration on 0x100C stored nothing, because the
    // callback count stays 0.
    const uint16_t guard = 100;
    uint32_t size = 2;
    ASSERT_EQ(_setODentry(h.d(), 0x100C, 0, &guard, &size, 1, 0), 0u);
    EXPECT_EQ(callbackLog.calls, 0);
    // Null clears a slot.
    ASSERT_EQ(RegisterSetODentryCallBack(h.d(), 0x1006, 0, recordingCallback), 0u);
    // Registering null over the slot empties it, so the later write to 0x1006 reaches no callback.
    ASSERT_EQ(RegisterSetODentryCallBack(h.d(), 0x1006, 0, nullptr), 0u);
    const uint32_t period = 1000;
    size = 4;
    ASSERT_EQ(_setODentry(h.d(), 0x1006, 0, &period, &size, 1, 0), 0u);
    EXPECT_EQ(callbackLog.calls, 0);
}

// A dictionary of two entries with write-only and read-only-with-store access,
// which the master's dictionary does not have.
uint32_t wo = 0;
uint16_t roStored = 0;
// Each row reads {access, type, size, variable}. Here it is a 4-byte write-only entry backed by
// wo.
CO_SubIndexEntry woSub[] = {{CO_ACCESS_WO, CO_UNSIGNED32, 4, &wo}};
// Read-only with the store bit added, which must still refuse a checked write.
CO_SubIndexEntry roStoredSub[] = {{CO_ACCESS_RO | CO_ACCESS_STORE, CO_UNSIGNED16, 2, &roStored}};
// Shares wo with 0x3000. This is the only writable entry with the store bit, so it is the one
// expected to reach storeODSubIndex.
CO_SubIndexEntry rwStoredSub[] = {{CO_ACCESS_RW | CO_ACCESS_STORE, CO_UNSIGNED32, 4, &wo}};
// Rows read {subindex array, count, index, callbacks}. Null callbacks means no write callback can
// be attached.
CO_ObjdictEntry smallDict[] = {{woSub, 1, 0x3000, nullptr},
                               {roStoredSub, 1, 0x3001, nullptr},
                               {rwStoredSub, 1, 0x3002, nullptr}};
// Counts calls of the store hook installed by WriteOnlyAndStoreBit.
int stores = 0;

// Takes the place of the dictionary lookup with a linear search of smallDict. A match sets
// errorCode to 0 and hands back the entry's callbacks array; a miss sets the absent-index code and
// returns null.
CO_ObjdictEntry* smallScan(uint16_t index, uint32_t* errorCode, CO_WriteCallback** callbacks) {
    for (CO_ObjdictEntry& e : smallDict)
        if (e.index == index) {
            *errorCode = 0;
            *callbacks = e.callbacks;
            return &e;
        }
    *errorCode = 0x06020000;
    return nullptr;
}

void countStore(struct_CO_Data*, uint16_t, uint8_t) { ++stores; }

// A write-only entry refuses a read only when access is checked. The read-only entry with the
// store bit refuses the write and is neither changed nor stored. The read-write store entry
// triggers exactly one store call.
TEST(DictionaryAccessBits, WriteOnlyAndStoreBit) {
    StackHarness h;
    h.d()->scanIndexOD = smallScan;
    h.d()->storeODSubIndex = countStore;
    stores = 0;
    uint32_t value = 0;
    uint32_t size = 4;
    uint8_t type = 0;
    EXPECT_EQ(_getODentry(h.d(), 0x3000, 0, &value, &size, &type, 1, 0), 0x06010001u);
    size = 4;
    EXPECT_EQ(_getODentry(h.d(), 0x3000, 0, &value, &size, &type, 0, 0), 0u);
    // Read-only stays read-only with the store bit added.
    const uint16_t v16 = 9;
    size = 2;
    EXPECT_EQ(_setODentry(h.d(), 0x3001, 0, &v16, &size, 1, 0), 0x06010002u);
    EXPECT_EQ(roStored, 0);
    EXPECT_EQ(stores, 0);
    value = 5;
    size = 4;
    EXPECT_EQ(_setODentry(h.d(), 0x3002, 0, &value, &size, 1, 0), 0u);
    EXPECT_EQ(stores, 1);
}

}  // namespace
