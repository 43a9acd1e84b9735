// For the tests of both ends of the boot-loader protocol (the upgrade library and the simulated
// joint's boot loader): the data bytes of its frames, written out from the protocol's
// description, independently of either end's own code. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "bootprotocol.h"

namespace protocolframes {

using Bytes = std::vector<uint8_t>;

// A single-frame request: address, length 6, service, sub-function, the value big-endian.
inline Bytes request(uint8_t service, uint8_t sub, uint32_t value = 0xFFFFFFFF) {
    return {0xFE,
            0x06,
            service,
            sub,
            uint8_t(value >> 24),
            uint8_t(value >> 16),
            uint8_t(value >> 8),
            uint8_t(value)};
}

inline Bytes checksum(uint16_t crc) {
    return {0xFE, 0x06, 0xB4, 0x85, uint8_t(crc >> 8), uint8_t(crc), 0xFF, 0xFF};
}

inline Bytes switchToBootLoader(const char* word = bootprotocol::kSwitchWord) {
    return {0xFE,
            0x06,
            0xB3,
            0xC1,
            uint8_t(word[0]),
            uint8_t(word[1]),
            uint8_t(word[2]),
            uint8_t(word[3])};
}

inline Bytes startApplication() {
    const char* word = bootprotocol::kStartWord;
    return {0xFE, 0x06, 0xB4, 0x06, uint8_t(word[0]), uint8_t(word[1]), uint8_t(word[2]), 0xFF};
}

// The data frames of one chunk: a single frame up to 4 bytes, else a first frame with the 12-bit
// length (data + 2) and 3 bytes, then consecutive frames of 6 bytes with sequence numbers 1..15,
// 0, 1, ...; the last one padded with FF.
inline std::vector<Bytes> chunkFrames(const Bytes& chunk) {
    const unsigned len = unsigned(chunk.size());
    std::vector<Bytes> frames;
    if (len <= 4) {
        frames.push_back({0xFE, uint8_t(len + 2), 0xB4, 0xC4});
        frames.back().insert(frames.back().end(), chunk.begin(), chunk.end());
    } else {
        frames.push_back({0xFE, uint8_t(0x10 | ((len + 2) >> 8)), uint8_t(len + 2), 0xB4, 0xC4,
                          chunk[0], chunk[1], chunk[2]});
        for (unsigned at = 3, n = 1; at < len; at += 6, ++n) {
            frames.push_back({0xFE, uint8_t(0x20 | (n % 16))});
            for (unsigned i = at; i < at + 6 && i < len; ++i) frames.back().push_back(chunk[i]);
        }
    }
    for (Bytes& f : frames) f.resize(8, 0xFF);
    return frames;
}

}  // namespace protocolframes
