/*
 * Builds the 8 data bytes of each boot-loader request and splits one image chunk into segmented
 * data frames. Every request starts from request(), which pads the frame with filler and writes
 * the address, a single-frame control byte with length 6, the service and the sub-function. The
 * requests that carry a value then put a big-endian word, a CRC or a command word from byte 4 on.
 * Data frames are built independently per index, so frames can be produced in any order.
 */
#include "bootframes.h"

#include <algorithm>

#include "bootprotocol.h"

namespace upgrade::bootframes {

namespace bp = bootprotocol;

namespace {

FrameBytes request(uint8_t service, uint8_t sub) {
    FrameBytes f;
    f.fill(bp::kFiller);
    f[0] = bp::kAddress;
    f[1] = bp::kPciSingle | bp::kSingleLength;
    f[2] = service;
    f[3] = sub;
    return f;
}

FrameBytes withBigEndian(FrameBytes f, uint32_t value) {
    // Byte 4 gets bits 31..24 and byte 7 gets bits 7..0; for example, 0x00012345 gives 00 01 23
    // 45.
    for (int i = 0; i < 4; ++i) f[4 + i] = uint8_t(value >> (24 - 8 * i));
    return f;
}

}  // namespace

FrameBytes query() { return request(bp::kServiceQuery, bp::kSubQuery); }

FrameBytes switchToBootLoader() {
    FrameBytes f = request(bp::kServiceSwitch, bp::kSubSwitch);
    std::copy(std::begin(bp::kSwitchWord), std::end(bp::kSwitchWord), f.begin() + 4);
    return f;
}

FrameBytes startApplication() {
    FrameBytes f = request(bp::kServiceFlash, bp::kSubStartApplication);
    std::copy(std::begin(bp::kStartWord), std::end(bp::kStartWord), f.begin() + 4);
    return f;
}

FrameBytes erase(uint32_t imageBytes) {
    return withBigEndian(request(bp::kServiceFlash, bp::kSubErase), imageBytes);
}

FrameBytes prepare(uint32_t offset) {
    return withBigEndian(request(bp::kServiceFlash, bp::kSubPrepare), offset);
}

FrameBytes checksum(uint16_t crc) {
    FrameBytes f = request(bp::kServiceFlash, bp::kSubChecksum);
    // The CRC goes high byte first into bytes 4 and 5; bytes 6 and 7 stay filler.
    f[4] = uint8_t(crc >> 8);
    f[5] = uint8_t(crc);
    return f;
}

unsigned dataFrameCount(unsigned len) {
    if (len <= bp::kSingleDataBytes) return 1;
    const unsigned rest = len - bp::kFirstDataBytes;
    // This is a ceiling division over the consecutive frames. For len 1024, rest is 1021, which
    // needs 171 frames of 6, giving 172 frames in all. For len 4 the result is 1 (single frame),
    // and for len 5 it is 1 + 1 = 2.
    return 1 + (rest + bp::kConsecutiveDataBytes - 1) / bp::kConsecutiveDataBytes;
}

bool isFullConsecutiveFrame(unsigned len, unsigned index) {
    if (index == 0 || len <= bp::kSingleDataBytes) return false;
    // Frame i carries data up to byte 3 + 6*i. It is full when that end does not pass len. For len
    // 10, frame 1 ends at 9 (full), and frame 2 would end at 15, so it is the padded last one.
    return bp::kFirstDataBytes + index * bp::kConsecutiveDataBytes <= len;
}

FrameBytes dataFrame(const uint8_t* chunk, unsigned len, unsigned index) {
    FrameBytes f;
    f.fill(bp::kFiller);
    f[0] = bp::kAddress;
    const unsigned length = len + 2;  // the service byte and its sub-function count
    if (len <= bp::kSingleDataBytes) {
        f[1] = uint8_t(bp::kPciSingle | length);
        f[2] = bp::kServiceFlash;
        f[3] = bp::kSubData;
        std::copy(chunk, chunk + len, f.begin() + 4);
    } else if (index == 0) {
        // Length is a 12-bit value. For len 1024 it is 1026 = 0x402, so byte 1 is 0x14 and byte 2
        // is 0x02.
        f[1] = uint8_t(bp::kPciFirst | ((length >> 8) & 0x0F));
        f[2] = uint8_t(length & 0xFF);
        f[3] = bp::kServiceFlash;
        f[4] = bp::kSubData;
        std::copy(chunk, chunk + bp::kFirstDataBytes, f.begin() + 5);
    } else {
        // The sequence number is the low 4 bits of the index, so index 16 is sent as 0 and index
        // 17 as 1.
        f[1] = uint8_t(bp::kPciConsecutive | (index & bp::kSequenceMask));
        const unsigned from = bp::kFirstDataBytes + (index - 1) * bp::kConsecutiveDataBytes;
        // The last consecutive frame copies only the bytes that remain, and the rest of it stays
        // filler. Callers must keep index below dataFrameCount(len), or from exceeds len.
        const unsigned count = std::min(bp::kConsecutiveDataBytes, len - from);
        std::copy(chunk + from, chunk + from + count, f.begin() + 2);
    }
    return f;
}

}  // namespace upgrade::bootframes
