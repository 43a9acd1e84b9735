// The accessors of the master's own dictionary: every named getter and setter reaches its object
// with the object's type, every write is reported to the PDO callback, and addresses that the
// dictionary does not hold are refused without a change. The table below is written from the
// list of local objects, independently of the library's own tables.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "accessorbench.h"
#include "revadida.h"
#include "valuecodes.h"

namespace {

using namespace accessortest;

// An accessor with its channel, entry or motor argument given at call time (a, b); code is the
// type code of the accessor's own value type, 0 where the object has no such accessor.
struct Getter {
    // Compared with the row's code, so a row bound to an accessor of the wrong value type fails
    // the first test.
    uint8_t code = 0;
    // The arguments are always taken as unsigned and narrowed by the binding, so callers can pass
    // values such as 0xFFFF or 255 that exercise wrap-around.
    std::function<int(unsigned a, unsigned b, void* value)> call;
};
// Same as Getter, but the value is read from the pointed-to bytes rather than written into them.
struct Setter {
    uint8_t code = 0;
    std::function<int(unsigned a, unsigned b, const void* value)> call;
};

// There is one bindGet overload per argument shape: none, a uint16_t channel, a channel plus a
// uint8_t entry, or a uint8_t motor. Arguments the accessor does not take are ignored.
template <class T>
Getter bindGet(int (*fn)(T*)) {
    return {CodeOf<T>::value, [fn](unsigned, unsigned, void* v) { return fn(static_cast<T*>(v)); }};
}
template <class T>
Getter bindGet(int (*fn)(uint16_t, T*)) {
    return {CodeOf<T>::value,
            [fn](unsigned a, unsigned, void* v) { return fn(uint16_t(a), static_cast<T*>(v)); }};
}
// In the mapping form, a is the channel and b is the entry, as in heldAddresses and
// outsideArguments.
template <class T>
Getter bindGet(int (*fn)(uint16_t, uint8_t, T*)) {
    return {CodeOf<T>::value, [fn](unsigned a, unsigned b, void* v) {
                return fn(uint16_t(a), uint8_t(b), static_cast<T*>(v));
            }};
}
// In the motor form, a is narrowed to uint8_t, so 255 reaches the accessor as 255.
template <class T>
Getter bindGet(int (*fn)(uint8_t, T*)) {
    return {CodeOf<T>::value,
            [fn](unsigned a, unsigned, void* v) { return fn(uint8_t(a), static_cast<T*>(v)); }};
}
// The setter's value is built with load<T> from the raw bytes, so one four-byte pattern can feed
// accessors of every width.
template <class T>
Setter bindSet(int (*fn)(T)) {
    return {CodeOf<T>::value, [fn](unsigned, unsigned, const void* v) { return fn(load<T>(v)); }};
}
template <class T>
Setter bindSet(int (*fn)(uint16_t, T)) {
    return {CodeOf<T>::value,
            [fn](unsigned a, unsigned, const void* v) { return fn(uint16_t(a), load<T>(v)); }};
}
template <class T>
Setter bindSet(int (*fn)(uint16_t, uint8_t, T)) {
    return {CodeOf<T>::value, [fn](unsigned a, unsigned b, const void* v) {
                return fn(uint16_t(a), uint8_t(b), load<T>(v));
            }};
}
template <class T>
Setter bindSet(int (*fn)(uint8_t, T)) {
    return {CodeOf<T>::value,
            [fn](unsigned a, unsigned, const void* v) { return fn(uint8_t(a), load<T>(v)); }};
}

// How the row's arguments map to an object: kPlain takes none, kChannel adds the channel to the
// index, kMapping adds the channel to the index with subindex entry + 1, and kMotor uses subindex
// motor + 1.
enum Shape { kPlain, kChannel, kMapping, kMotor };

// index is the base index for channel and mapping rows; subIndex is unused for mapping and
// motor rows, whose subindex is entry + 1 or motor + 1.
struct Row {
    Shape shape;
    uint16_t index;
    uint8_t subIndex;
    // The expected type code. It is used as the width of the compared bytes and as the type passed
    // to the generic directory calls.
    uint8_t code;
    Getter get;
    Setter set;
};

// clang-format off
const Row kRows[] = {
    {kPlain, 0x1005, 0, kUInt32, bindGet(revadida_getLocalSyncCOBID), bindSet(revadida_setLocalSyncCOBID)},
    {kPlain, 0x1006, 0, kUInt32, bindGet(revadida_getLocalSyncCycle), bindSet(revadida_setLocalSyncCycle)},
    {kPlain, 0x1007, 0, kUInt32, bindGet(revadida_getLocalSyncWindow), bindSet(revadida_setLocalSyncWindow)},
    {kChannel, 0x1200, 0, kUInt8, bindGet(revadida_getLocalServerSDONumberOfEntries), bindSet(revadida_setLocalServerSDONumberOfEntries)},
    {kChannel, 0x1200, 1, kUInt32, bindGet(revadida_getLocalServerSDOCobIdClientToServer), bindSet(revadida_setLocalServerSDOCobIdClientToServer)},
    {kChannel, 0x1200, 2, kUInt32, bindGet(revadida_getLocalServerSDOCobIdServerToClient), bindSet(revadida_setLocalServerSDOCobIdServerToClient)},
    {kChannel, 0x1200, 3, kUInt8, bindGet(revadida_getLocalServerSDONodeIdOfClient), bindSet(revadida_setLocalServerSDONodeIdOfClient)},
    {kChannel, 0x1280, 0, kUInt8, bindGet(revadida_getLocalClientSDONumberOfEntries), bindSet(revadida_setLocalClientSDONumberOfEntries)},
    {kChannel, 0x1280, 1, kUInt32, bindGet(revadida_getLocalClientSDOCobIdClientToServer), bindSet(revadida_setLocalClientSDOCobIdClientToServer)},
    {kChannel, 0x1280, 2, kUInt32, bindGet(revadida_getLocalClientSDOCobIdServerToClient), bindSet(revadida_setLocalClientSDOCobIdServerToClient)},
    {kChannel, 0x1280, 3, kUInt8, bindGet(revadida_getLocalClientSDONodeIdOfSDOServer), bindSet(revadida_setLocalClientSDONodeIdOfSDOServer)},
    {kChannel, 0x1400, 0, kUInt8, bindGet(revadida_getLocalRPDOMaxParasCount), bindSet(revadida_setLocalRPDOMaxParasCount)},
    {kChannel, 0x1400, 1, kUInt32, bindGet(revadida_getLocalRPDOCobId), bindSet(revadida_setLocalRPDOCobId)},
    {kChannel, 0x1400, 2, kUInt8, bindGet(revadida_getLocalRPDOTransmitType), bindSet(revadida_setLocalRPDOTransmitType)},
    {kChannel, 0x1400, 3, kUInt16, bindGet(revadida_getLocalRPDOInhibitTime), bindSet(revadida_setLocalRPDOInhibitTime)},
    {kChannel, 0x1400, 5, kUInt16, bindGet(revadida_getLocalRPDOEventTimer), bindSet(revadida_setLocalRPDOEventTimer)},
    {kChannel, 0x1400, 6, kUInt8, bindGet(revadida_getLocalRPDOSYNCStartValue), bindSet(revadida_setLocalRPDOSYNCStartValue)},
    {kChannel, 0x1600, 0, kUInt8, bindGet(revadida_getLocalRPDOMaxMappedCount), bindSet(revadida_setLocalRPDOMaxMappedCount)},
    {kMapping, 0x1600, 0, kUInt32, bindGet(revadida_getLocalRPDOMapped), bindSet(revadida_setLocalRPDOMapped)},
    {kChannel, 0x1800, 0, kUInt8, bindGet(revadida_getLocalTPDOMaxParasCount), bindSet(revadida_setLocalTPDOMaxParasCount)},
    {kChannel, 0x1800, 1, kUInt32, bindGet(revadida_getLocalTPDOCobId), bindSet(revadida_setLocalTPDOCobId)},
    {kChannel, 0x1800, 2, kUInt8, bindGet(revadida_getLocalTPDOTransmitType), bindSet(revadida_setLocalTPDOTransmitType)},
    {kChannel, 0x1800, 3, kUInt16, bindGet(revadida_getLocalTPDOInhibitTime), bindSet(revadida_setLocalTPDOInhibitTime)},
    {kChannel, 0x1800, 5, kUInt16, bindGet(revadida_getLocalTPDOEventTimer), bindSet(revadida_setLocalTPDOEventTimer)},
    {kChannel, 0x1800, 6, kUInt8, bindGet(revadida_getLocalTPDOSYNCStartValue), bindSet(revadida_setLocalTPDOSYNCStartValue)},
    {kChannel, 0x1A00, 0, kUInt8, bindGet(revadida_getLocalTPDOMaxMappedCount), bindSet(revadida_setLocalTPDOMaxMappedCount)},
    {kMapping, 0x1A00, 0, kUInt32, bindGet(revadida_getLocalTPDOMapped), bindSet(revadida_setLocalTPDOMapped)},
    {kPlain, 0x2016, 1, kInt8, bindGet(revadida_getLocalServoTemperature), {}},
    {kPlain, 0x2130, 0, kUInt32, bindGet(revadida_getLocalMitCtrlCobcmd1), bindSet(revadida_setLocalMitCtrlCobcmd1)},
    {kPlain, 0x2131, 0, kUInt32, bindGet(revadida_getLocalMitCtrlCobcmd2), bindSet(revadida_setLocalMitCtrlCobcmd2)},
    {kPlain, 0x2132, 0, kUInt32, bindGet(revadida_getLocalMitReplyCobdat1), bindSet(revadida_setLocalMitReplyCobdat1)},
    {kPlain, 0x2133, 0, kUInt32, bindGet(revadida_getLocalMitReplyCobdat2), bindSet(revadida_setLocalMitReplyCobdat2)},
    {kMotor, 0x5000, 0, kInt32, bindGet(revadida_getLocalMutiMotorPos), {}},
    {kMotor, 0x5001, 0, kInt32, bindGet(revadida_getLocalMutiMotorVel), {}},
    {kMotor, 0x5002, 0, kInt16, bindGet(revadida_getLocalMutiMotorTorque), {}},
    {kMotor, 0x5003, 0, kInt32, {}, bindSet(revadida_setLocalMutiMotorSetPos)},
    {kMotor, 0x5004, 0, kInt32, {}, bindSet(revadida_setLocalMutiMotorSetVel)},
    {kMotor, 0x5005, 0, kInt16, {}, bindSet(revadida_setLocalMutiMotorSetTorque)},
    {kMotor, 0x5006, 0, kUInt16, bindGet(revadida_getLocalMutiMotorStatusWord), {}},
    {kMotor, 0x5007, 0, kUInt16, bindGet(revadida_getLocalMutiMotorErrorCode), {}},
    {kMotor, 0x5008, 0, kReal32, bindGet(revadida_getLocalMitMutiMotorGetPos), bindSet(revadida_setLocalMitMutiMotorGetPos)},
    {kMotor, 0x5009, 0, kReal32, bindGet(revadida_getLocalMitMutiMotorGetVel), bindSet(revadida_setLocalMitMutiMotorGetVel)},
    {kMotor, 0x500A, 0, kReal32, bindGet(revadida_getLocalMitMutiMotorGetTor), bindSet(revadida_setLocalMitMutiMotorGetTor)},
    {kMotor, 0x500B, 0, kReal32, bindGet(revadida_getLocalMitMutiMotorSetPos), bindSet(revadida_setLocalMitMutiMotorSetPos)},
    {kMotor, 0x500C, 0, kReal32, bindGet(revadida_getLocalMitMutiMotorSetVel), bindSet(revadida_setLocalMitMutiMotorSetVel)},
    {kMotor, 0x500D, 0, kReal32, bindGet(revadida_getLocalMitMutiMotorSetTor), bindSet(revadida_setLocalMitMutiMotorSetTor)},
    {kPlain, 0x603F, 0, kUInt16, bindGet(revadida_getLocalServoErrorCode), {}},
    {kPlain, 0x6040, 0, kUInt16, bindGet(revadida_getLocalControlword), bindSet(revadida_setLocalControlword)},
    {kPlain, 0x6041, 0, kUInt16, bindGet(revadida_getLocalStatusWord), {}},
    {kPlain, 0x6064, 0, kInt32, bindGet(revadida_getLocalActualPos), {}},
    {kPlain, 0x606C, 0, kInt32, bindGet(revadida_getLocalActualVelocity), {}},
    {kPlain, 0x6071, 0, kInt16, bindGet(revadida_getLocalTargetTorque), bindSet(revadida_setLocalTargetTorque)},
    {kPlain, 0x6077, 0, kInt16, bindGet(revadida_getLocalActualTorque), {}},
    {kPlain, 0x6079, 0, kUInt32, bindGet(revadida_getLocalDCLinkCircuitVoltage), {}},
    {kPlain, 0x607A, 0, kInt32, bindGet(revadida_getLocalTargetPos), bindSet(revadida_setLocalTargetPos)},
    {kPlain, 0x60C1, 1, kInt32, bindGet(revadida_getLocalInterpolationDataRecord), bindSet(revadida_setLocalInterpolationDataRecord)},
    {kPlain, 0x60C2, 1, kUInt8, bindGet(revadida_getLocalInterpolationTimePeriodValue), bindSet(revadida_setLocalInterpolationTimePeriodValue)},
    {kPlain, 0x60FF, 0, kInt32, bindGet(revadida_getLocalTargetVelocity), bindSet(revadida_setLocalTargetVelocity)},
};
// clang-format on

// The first and the last element that the master's dictionary holds.
std::vector<Address> heldAddresses(const Row& row) {
    // Each Address holds the arguments a and b, then index and subindex. Where the dictionary
    // holds a range, both of its ends are returned, so an off-by-one in either the base or the
    // last channel shows.
    switch (row.shape) {
        case kPlain:
            return {{0, 0, row.index, row.subIndex}};
        case kChannel: {
            // For bases where isPdoSet holds there are 16 channels. For example, 0x1400:1 gives
            // (0,0,0x1400,1) and (15,0,0x140F,1). Other channel bases have only channel 0.
            const unsigned last = isPdoSet(row.index) ? 15 : 0;
            return {{0, 0, row.index, row.subIndex},
                    {last, 0, uint16_t(row.index + last), row.subIndex}};
        }
        case kMapping:
            // Channel 0, entry 0 is 0x1600:1, and channel 15, entry 7 is 0x160F:8, because the
            // subindex is entry + 1.
            return {{0, 0, row.index, 1}, {15, 7, uint16_t(row.index + 15), 8}};
        case kMotor:
            // Motor 0 is subindex 1 and motor 99 is subindex 100, both at the row's own index.
            return {{0, 0, row.index, 1}, {99, 0, row.index, 100}};
    }
    return {};
}

// Arguments just past the end of what the dictionary holds.
std::vector<std::pair<unsigned, unsigned>> outsideArguments(const Row& row) {
    // Each pair is (a, b). For example, 0x1400 with channel 16 would be 0x1410, and mapping entry
    // 8 would be subindex 9.
    switch (row.shape) {
        case kPlain:
            return {};
        case kChannel:
            // For a non-PDO base, channel 1 is already outside the dictionary, for example 0x1201
            // or 0x1281.
            return {{isPdoSet(row.index) ? 16u : 1u, 0}};
        case kMapping:
            return {{16, 0}, {0, 8}};
        case kMotor:
            // Motor 100 would be subindex 101, one past the 100 held elements.
            return {{100, 0}};
    }
    return {};
}

// The master's SDO server parameter has no subindex 3.
bool isHeld(const Row& row) { return !(row.index == 0x1200 && row.subIndex == 3); }

// One call of the PDO callback. bytes stays zero unless the type code lies between kInt8 and
// kReal32.
struct Report {
    uint16_t index;
    uint8_t subIndex;
    int32_t dataType;
    uint8_t bytes[4];
};

// Makes the callback's appends and the test's reads and clears exclusive.
std::mutex reportsMutex;
std::vector<Report> reports;  // guarded by reportsMutex

void recordReport(uint16_t index, uint8_t subIndex, revadida_DataType dataType, void* data) {
    Report report{index, subIndex, dataType, {}};
    // Only as many bytes as the type is wide are copied, so a one-byte report leaves bytes[1..3]
    // at zero.
    if (int32_t(dataType) >= kInt8 && int32_t(dataType) <= kReal32)
        std::memcpy(report.bytes, data, widthOf(uint8_t(dataType)));
    std::lock_guard<std::mutex> lock(reportsMutex);
    reports.push_back(report);
}

void clearReports() {
    std::lock_guard<std::mutex> lock(reportsMutex);
    reports.clear();
}

// Searches from newest to oldest, so the latest write to the entry wins. Returns nullopt if the
// entry was never reported.
std::optional<Report> lastReport(uint16_t index, uint8_t subIndex) {
    std::lock_guard<std::mutex> lock(reportsMutex);
    for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
        if (it->index == index && it->subIndex == subIndex) return *it;
    }
    return std::nullopt;
}

class LocalAccessors : public ::testing::Test {
protected:
    // The callback is installed before the reports are cleared, so every write in the test body
    // gets recorded.
    void SetUp() override {
        ASSERT_TRUE(openBench());
        _revadida_setReceivePDOCallback(recordReport);
        clearReports();
    }
    // Uninstalls the callback so that writes after the fixture ends are not appended to reports.
    void TearDown() override { _revadida_setReceivePDOCallback(nullptr); }
};

std::string describe(const Address& at) {
    // snprintf cuts the text at 63 characters rather than overflowing.
    char text[64];
    std::snprintf(text, sizeof text, "object 0x%04X:%u (arguments %u, %u)", at.index,
                  unsigned(at.subIndex), at.a, at.b);
    return text;
}

// Four distinct bytes that are not symmetric, so a byte-swapped, shifted or partial copy cannot
// match.
const uint8_t kPattern[4] = {0x5A, 0xC3, 0x3C, 0xA5};
// COB-ID entries take identifiers only: 0x800002A5 (not valid, identifier 0x2A5) fits them all.
const uint8_t kCobIdPattern[4] = {0xA5, 0x02, 0x00, 0x80};

// True for the COB-ID entries: 0x1005:0, 0x1014:0, subindexes 1 and 2 of 0x1200 to 0x12FF, and
// subindex 1 of the receive and transmit PDO parameters.
bool holdsCobId(const Address& at) {
    const uint16_t i = at.index;
    if (i == 0x1005 || i == 0x1014) return at.subIndex == 0;
    if (i >= 0x1200 && i <= 0x12FF) return at.subIndex == 1 || at.subIndex == 2;
    return ((i >= 0x1400 && i <= 0x15FF) || (i >= 0x1800 && i <= 0x19FF)) && at.subIndex == 1;
}

// For each row, first checks that the bound accessors have the row's type. Then, at each held
// address, it writes a pattern, checks the report, reads the pattern back and restores the
// original value.
TEST_F(LocalAccessors, EveryAccessorReachesItsObjectWithItsType) {
    for (const Row& row : kRows) {
        if (row.get.call) {
            EXPECT_EQ(row.get.code, row.code) << "getter value type of 0x" << std::hex << row.index;
        }
        if (row.set.call) {
            EXPECT_EQ(row.set.code, row.code) << "setter value type of 0x" << std::hex << row.index;
        }
        // Unheld rows have still had their types checked above.
        if (!isHeld(row)) continue;
        const size_t width = widthOf(row.code);
        const auto type = revadida_DataType(row.code);
        for (const Address& at : heldAddresses(row)) {
            SCOPED_TRACE(describe(at));
            uint8_t original[4] = {};
            // The original value is kept so that it can be written back at the end of the address
            // loop.
            ASSERT_EQ(revadida_readLocalDirectory(at.index, at.subIndex, type, original), 0);

            const uint8_t* pattern = holdsCobId(at) ? kCobIdPattern : kPattern;
            clearReports();
            // Getter-only rows are written through the generic call, so the read-back below still
            // tests their getter.
            if (row.set.call) {
                EXPECT_EQ(row.set.call(at.a, at.b, pattern), 0);
            } else {
                EXPECT_EQ(revadida_writeLocalDirectory(at.index, at.subIndex, type, pattern), 0);
            }
            const auto report = lastReport(at.index, at.subIndex);
            ASSERT_TRUE(report.has_value()) << "write not reported to the PDO callback";
            EXPECT_EQ(report->dataType, row.code);
            EXPECT_EQ(std::memcmp(report->bytes, pattern, width), 0);

            // 0xEE sentinels show any byte written beyond the value's width.
            uint8_t read[4] = {0xEE, 0xEE, 0xEE, 0xEE};
            if (row.get.call) {
                EXPECT_EQ(row.get.call(at.a, at.b, read), 0);
            } else {
                EXPECT_EQ(revadida_readLocalDirectory(at.index, at.subIndex, type, read), 0);
            }
            EXPECT_EQ(std::memcmp(read, pattern, width), 0);
            // For a kUInt8 row the width is 1, so bytes 1 to 3 must still hold 0xEE.
            for (size_t i = width; i < sizeof read; ++i)
                EXPECT_EQ(read[i], 0xEE) << "byte " << i << " beyond the value was written";

            // The default 0 of an unused PDO's COB-ID is no identifier a write may set: such an
            // entry is left not valid.
            const bool unusedPdo = holdsCobId(at) && std::memcmp(original, "\0\0\0\0", 4) == 0;
            if (!unusedPdo) {
                EXPECT_EQ(revadida_writeLocalDirectory(at.index, at.subIndex, type, original), 0);
            }
        }
    }
}

// At every address just outside the dictionary, the getter must return 5 without touching the
// buffer, the setter must return 6, and neither may produce a report.
TEST_F(LocalAccessors, AddressesOutsideTheDictionaryAreRefusedUnchanged) {
    for (const Row& row : kRows) {
        std::vector<std::pair<unsigned, unsigned>> outside = outsideArguments(row);
        // 0x1200:3 is not held at all, so its accessors are also tried at channel 0.
        if (!isHeld(row)) outside.emplace_back(0, 0);
        for (const auto& [a, b] : outside) {
            char trace[64];
            std::snprintf(trace, sizeof trace, "row 0x%04X arguments %u, %u", row.index, a, b);
            SCOPED_TRACE(trace);
            clearReports();
            if (row.get.call) {
                uint8_t value[4] = {0xEE, 0xEE, 0xEE, 0xEE};
                EXPECT_EQ(row.get.call(a, b, value), 5);
                for (uint8_t byte : value) EXPECT_EQ(byte, 0xEE);
            }
            if (row.set.call) {
                EXPECT_EQ(row.set.call(a, b, kPattern), 6);
            }
            // The mutex is held while inspecting the reports, because the callback appends under
            // the same lock.
            std::lock_guard<std::mutex> lock(reportsMutex);
            EXPECT_TRUE(reports.empty()) << "a refused write was reported";
        }
    }
}

TEST_F(LocalAccessors, ChannelSumWrapsAtSixteenBits) {
    // 0x1400 + 0xFFFF wraps to 0x13FF, which the master's dictionary does not hold.
    uint32_t value = 0xEEEEEEEE;
    EXPECT_EQ(revadida_getLocalRPDOCobId(0xFFFF, &value), 5);
    EXPECT_EQ(value, 0xEEEEEEEEu);
    // 0x1200 + 0x80 is 0x1280: the client entry, reached through a server accessor.
    uint32_t server = 0;
    uint32_t client = 0;
    EXPECT_EQ(revadida_getLocalServerSDOCobIdClientToServer(0x80, &server), 0);
    EXPECT_EQ(revadida_getLocalClientSDOCobIdClientToServer(0, &client), 0);
    // Equal values show that both calls read the same entry.
    EXPECT_EQ(server, client);
}

TEST_F(LocalAccessors, MappingEntry255AddressesTheNumberOfMappedObjects) {
    uint8_t count = 0;
    ASSERT_EQ(revadida_getLocalRPDOMaxMappedCount(2, &count), 0);
    // The one-byte count arrives in the lowest byte of the 32-bit variable.
    uint32_t viaEntry = 0xEEEEEE00;
    // Entry 255 gives subindex 255 + 1, which wraps to 0 in a uint8_t, so the read reaches the
    // count at 0x1600 + 2, subindex 0.
    EXPECT_EQ(revadida_getLocalRPDOMapped(2, 255, &viaEntry), 0);
    EXPECT_EQ(viaEntry, 0xEEEEEE00u | count);
    // A 4-byte write does not fit the one-byte count.
    EXPECT_EQ(revadida_setLocalRPDOMapped(2, 255, 1), 6);
    uint8_t after = 0;
    // Reading the count again proves the refused write changed nothing.
    ASSERT_EQ(revadida_getLocalRPDOMaxMappedCount(2, &after), 0);
    EXPECT_EQ(after, count);
}

TEST_F(LocalAccessors, Motor255WrapsToTheArraySize) {
    // Subindex 0 of a per-motor array holds its number of elements, 100, in one byte.
    int32_t position = int32_t(0xEEEEEE00);
    // Motor 255 gives subindex 255 + 1, which wraps to 0.
    EXPECT_EQ(revadida_getLocalMutiMotorPos(255, &position), 0);
    EXPECT_EQ(uint32_t(position), 0xEEEEEE00u | 100u);
    // A four-byte write to the one-byte element count is refused in the same way.
    EXPECT_EQ(revadida_setLocalMutiMotorSetPos(255, 1), 6);
}

// Channel 2, entry 0 is entry 0x1602:1, so that is where the setter's report must appear.
TEST_F(LocalAccessors, MappingSetterReportsTheStoredEntry) {
    uint32_t original = 0;
    ASSERT_EQ(revadida_getLocalRPDOMapped(2, 0, &original), 0);
    // In the usual PDO mapping layout this is index 0x6041, subindex 0x00, length 0x10 bits.
    const uint32_t mapping = 0x60410010;
    ASSERT_EQ(revadida_setLocalRPDOMapped(2, 0, mapping), 0);
    const auto report = lastReport(0x1602, 1);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->dataType, kUInt32);
    EXPECT_EQ(load<uint32_t>(report->bytes), mapping);
    // Restores the channel's first mapping entry.
    EXPECT_EQ(revadida_setLocalRPDOMapped(2, 0, original), 0);
}

TEST_F(LocalAccessors, FirstReceivePdoFollowsTheMasterNodeId) {
    uint32_t cobId = 0;
    // 0x27F is 0x200 plus 0x7F, so the first receive PDO's identifier follows the master's node id
    // 0x7F on this bench.
    EXPECT_EQ(revadida_getLocalRPDOCobId(0, &cobId), 0);
    EXPECT_EQ(cobId, 0x27Fu);
}

struct GenericCase {
    const char* what;
    bool write;
    uint16_t index;
    uint8_t subIndex;
    // Held as a plain int32_t so that codes outside the enumeration, such as 9 and 1, can be
    // passed through a cast.
    int32_t type;
    // The status the generic call must return: 0, 5, 6 or 100.
    int status;
};

class LocalGenericAccess : public LocalAccessors,
                           public ::testing::WithParamInterface<GenericCase> {};

// The status word is read first, both to compare against and to restore after writes.
TEST_P(LocalGenericAccess, TypeGivesOnlyTheWidth) {
    const GenericCase& c = GetParam();
    uint16_t statusWord = 0;
    ASSERT_EQ(revadida_getLocalStatusWord(&statusWord), 0);
    // The first two bytes form 0x4321 when read little-endian. The 0xEE bytes show whether more
    // than two bytes were read or written.
    uint8_t value[4] = {0x21, 0x43, 0xEE, 0xEE};
    const auto type = revadida_DataType(c.type);
    if (c.write) {
        EXPECT_EQ(revadida_writeLocalDirectory(c.index, c.subIndex, type, value), c.status);
        uint16_t after = 0;
        ASSERT_EQ(revadida_getLocalStatusWord(&after), 0);
        // A successful write must store exactly 0x4321. A refused one must leave the status word
        // as it was.
        EXPECT_EQ(after, c.status == 0 ? 0x4321 : statusWord);
        // The status word is restored through the generic write, which accepts this entry.
        ASSERT_EQ(revadida_writeLocalDirectory(0x6041, 0, REVADIDA_UINT16, &statusWord), 0);
    } else {
        EXPECT_EQ(revadida_readLocalDirectory(c.index, c.subIndex, type, value), c.status);
        if (c.status == 0) {
            EXPECT_EQ(load<uint16_t>(value), statusWord);
            // Even with a kUInt32 buffer, only the entry's two bytes are written.
            EXPECT_EQ(value[2], 0xEE);
            EXPECT_EQ(value[3], 0xEE);
        } else {
            // A refused read has to leave the buffer alone.
            EXPECT_EQ(value[0], 0x21);
        }
    }
}

// A buffer wider than the entry is accepted and a narrower one is refused with 5. A wider write is
// refused with 6. Type codes 9 and 1 give 100. The generic write accepts 0x6041 even though it is
// the read-only entry.
INSTANTIATE_TEST_SUITE_P(
    StatusWord, LocalGenericAccess,
    ::testing::Values(GenericCase{"read into a wider buffer", false, 0x6041, 0, kUInt32, 0},
                      GenericCase{"read as its own type", false, 0x6041, 0, kUInt16, 0},
                      GenericCase{"read into a narrower buffer", false, 0x6041, 0, kUInt8, 5},
                      GenericCase{"read with no value type", false, 0x6041, 0, 9, 100},
                      GenericCase{"read with type 1", false, 0x6041, 0, 1, 100},
                      GenericCase{"write of a read-only entry", true, 0x6041, 0, kUInt16, 0},
                      GenericCase{"write with another 2-byte type", true, 0x6041, 0, kInt16, 0},
                      GenericCase{"write wider than the entry", true, 0x6041, 0, kUInt32, 6},
                      GenericCase{"write with no value type", true, 0x6041, 0, 9, 100},
                      GenericCase{"write to an absent index", true, 0x6042, 0, kUInt16, 6}),
    [](const ::testing::TestParamInfo<GenericCase>& info) {
        std::string name = info.param.what;
        // gtest parameter names may hold only letters, digits and underscores, so "read into a
        // wider buffer" becomes read_into_a_wider_buffer.
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(LocalAccessors, GenericWriteWithRefusedTypeDoesNotReadTheValue) {
    // The null value pointer only stays harmless because the type is refused with 100 before the
    // value is read.
    EXPECT_EQ(revadida_writeLocalDirectory(0x6040, 0, revadida_DataType(9), nullptr), 100);
    EXPECT_EQ(revadida_writeLocalDirectory(0x6040, 0, revadida_DataType(0), nullptr), 100);
}

}  // namespace
