/*
 * Checks each accessor row against the library's generic directory read and write of the same
 * object on a joint on the bench. checkRows first checks that each row's getter and setter take
 * the value type its code names, then expands the row into one or two addresses by its shape. For
 * each address checkGetter matches the read request, the status and the bytes against
 * readDirectory, and checkSetter matches the write request, the readback and the status against
 * writeDirectory, then puts the joint back to its earlier value. checkClosedDevice calls every
 * accessor on a device that was never opened and expects no frame.
 */
#include "remoterows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "accessorbench.h"

namespace accessortest {

namespace {

// A write that the joint refuses ends only at the time-out; short, yet long enough for a
// joint on a loaded machine (sanitizers, parallel tests) to answer one that it takes.
constexpr uint32_t kWriteTimeoutMs = 400;

std::vector<Address> addresses(const RemoteRow& row) {
    switch (row.shape) {
        case kPlain:
            return {{0, 0, row.index, row.subIndex}};
        case kChannel:
            if (!isPdoSet(row.index)) return {{0, 0, row.index, row.subIndex}};
            return {{0, 0, row.index, row.subIndex}, {3, 0, uint16_t(row.index + 3), row.subIndex}};
        case kMapping:
            return {{0, 0, row.index, 1}, {3, 7, uint16_t(row.index + 3), 8}};
        case kSubIndex:
            return {{1, 0, row.index, 1}, {4, 0, row.index, 4}};
    }
    // Reached only for a shape value outside the enum; the row then checks nothing.
    return {};
}

std::string describe(const Address& at) {
    // Long enough for the format at its widest: four hex digits, a three-digit subindex and two
    // ten-digit arguments.
    char text[80];
    std::snprintf(text, sizeof text, "object 0x%04X:%u (arguments %u, %u)", at.index,
                  unsigned(at.subIndex), at.a, at.b);
    return text;
}

// An SDO request: command byte, index little-endian, subindex, then up to four data bytes.
void expectRequest(const std::vector<_revadida_CanMsg>& requests, uint8_t command,
                   const Address& at, const uint8_t* data, size_t width) {
    // A failed ASSERT here returns only from expectRequest; the calling check goes on.
    ASSERT_EQ(requests.size(), 1u) << "one SDO request expected";
    const _revadida_CanMsg& frame = requests.back();
    EXPECT_EQ(frame.len, 8);
    EXPECT_EQ(frame.data[0], command);
    EXPECT_EQ(frame.data[1], at.index & 0xFF);
    EXPECT_EQ(frame.data[2], at.index >> 8);
    EXPECT_EQ(frame.data[3], at.subIndex);
    // Only width data bytes are compared; bytes after the value are not checked.
    for (size_t i = 0; i < width; ++i) EXPECT_EQ(frame.data[4 + i], data[i]) << "data byte " << i;
}

// Four distinct non-zero bytes, so a swapped, shifted or dropped byte changes the result.
const uint8_t kPattern[4] = {0x5A, 0xC3, 0x3C, 0x25};

void checkGetter(const RemoteRow& row, uint8_t node, const Address& at,
                 const JointBehaviour& joint) {
    const size_t width = widthOf(row.code);
    const uint32_t key = objectKey(at.index, at.subIndex);
    answerOfAnotherObjectLast(node, at.index, at.subIndex);
    // Filled with 0xEE so that any byte the getter writes beyond the width of the value shows.
    uint8_t value[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const int status = row.get.call(kDevice, node, at.a, at.b, value, kAnswerMs);
    const uint8_t none[4] = {0, 0, 0, 0};
    // The read request carries four zero data bytes after the subindex.
    expectRequest(sdoRequestsTo(node), 0x40, at, none, 4);
    EXPECT_EQ(status, 0);

    uint8_t expected[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The generic read must end with the getter's status; only then are the bytes comparable.
    EXPECT_EQ(revadida_readDirectory(kDevice, node, at.index, at.subIndex,
                                     revadida_DataType(row.code), expected, kAnswerMs),
              status)
        << "the generic read of the same object ended otherwise";
    if (joint.changesByItself.count(key) == 0) {
        EXPECT_EQ(std::memcmp(value, expected, width), 0) << "getter and generic read differ";
    }
    // For a kUInt16 value the width is 2, so bytes 2 and 3 must still be 0xEE.
    for (size_t i = width; i < 4; ++i)
        EXPECT_EQ(value[i], 0xEE) << "byte " << i << " beyond the value was written";
}

// The joint decides which writes it takes (access, ranges, PDO states); the setter must end as
// the library's generic write of the same object and bytes does, so the same write is made that
// way afterwards and the two statuses compared.
void checkSetter(const RemoteRow& row, uint8_t node, const Address& at,
                 const JointBehaviour& joint) {
    const size_t width = widthOf(row.code);
    const auto type = revadida_DataType(row.code);
    const uint32_t key = objectKey(at.index, at.subIndex);
    uint8_t before[4] = {0, 0, 0, 0};
    // If the object cannot be read beforehand, there is no value to restore, so restore does
    // nothing.
    const bool readable =
        revadida_readDirectory(kDevice, node, at.index, at.subIndex, type, before, kAnswerMs) == 0;
    // For keepValue objects the write reuses the value just read, so the joint ends in the state
    // it was in.
    const uint8_t* value = joint.keepValue.count(key) != 0 ? before : kPattern;
    const auto restore = [&] {
        if (readable) {
            EXPECT_EQ(revadida_writeDirectory(kDevice, node, at.index, at.subIndex, type, before,
                                              kAnswerMs),
                      0);
        }
    };

    answerOfAnotherObjectLast(node, at.index, at.subIndex);
    const int status = row.set.call(kDevice, node, at.a, at.b, value, kWriteTimeoutMs);
    // The command byte encodes the width: 0x23 | ((4 - width) << 2) gives 0x23 for four bytes,
    // 0x2B for two and 0x2F for one.
    expectRequest(sdoRequestsTo(node), uint8_t(0x23 | ((4 - width) << 2)), at, value, width);
    // 0 when the joint takes the write, 8 when it refuses it; a refusal takes the full
    // kWriteTimeoutMs.
    EXPECT_TRUE(status == 0 || status == 8) << "status " << status;
    if (status == 0 && readable) {
        uint8_t after[4] = {0, 0, 0, 0};
        EXPECT_EQ(
            revadida_readDirectory(kDevice, node, at.index, at.subIndex, type, after, kAnswerMs),
            0);
        if (joint.changesByItself.count(key) == 0) {
            EXPECT_EQ(std::memcmp(after, value, width), 0) << "value did not stay on the joint";
        }
        // Restores before the generic write below, so both writes start from the same joint state.
        restore();
    }

    const int generic =
        revadida_writeDirectory(kDevice, node, at.index, at.subIndex, type, value, kWriteTimeoutMs);
    EXPECT_EQ(status, generic) << "the generic write of the same bytes ended otherwise";
    // Restores a second time only when the generic write took effect.
    if (generic == 0) restore();
}

}  // namespace

void checkRows(const std::vector<RemoteRow>& rows, uint8_t nodeId, const JointBehaviour& joint) {
    for (const RemoteRow& row : rows) {
        // An empty std::function converts to false, so rows without a getter or setter skip its
        // type check and its calls.
        if (row.get.call) {
            EXPECT_EQ(row.get.code, row.code) << "getter value type of 0x" << std::hex << row.index;
        }
        if (row.set.call) {
            EXPECT_EQ(row.set.code, row.code) << "setter value type of 0x" << std::hex << row.index;
        }
        for (const Address& at : addresses(row)) {
            // Each failure inside the loop is reported with the address text from describe.
            SCOPED_TRACE(describe(at));
            if (row.get.call) checkGetter(row, nodeId, at, joint);
            if (row.set.call) checkSetter(row, nodeId, at, joint);
        }
    }
}

void checkClosedDevice(const std::vector<RemoteRow>& rows) {
    clearSentFrames();
    for (const RemoteRow& row : rows) {
        // std::to_string prints the index in decimal, so object 0x2016 appears here as object
        // 8214.
        SCOPED_TRACE("object 0x" + std::to_string(row.index));
        uint8_t value[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        if (row.get.call) {
            // Status 1 with all four bytes still 0xEE: the getter fails before writing the
            // variable.
            EXPECT_EQ(row.get.call(kClosedDevice, 1, 0, 0, value, kAnswerMs), 1);
            for (uint8_t byte : value) EXPECT_EQ(byte, 0xEE);
        }
        if (row.set.call) {
            EXPECT_EQ(row.set.call(kClosedDevice, 1, 0, 0, kPattern, kAnswerMs), 1);
        }
    }
    // One check covers every call, since the frame log was cleared before the loop.
    EXPECT_TRUE(sentFrames().empty()) << "a frame went out for a device that is not open";
}

}  // namespace accessortest
