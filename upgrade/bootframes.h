// The data bytes of the boot-loader requests (always 8, on the node's own identifier) and the
// segmentation of one chunk of the image into data frames. Pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>

namespace upgrade {

using FrameBytes = std::array<uint8_t, 8>;

namespace bootframes {

FrameBytes query();
FrameBytes switchToBootLoader();
FrameBytes startApplication();
FrameBytes erase(uint32_t imageBytes);
FrameBytes prepare(uint32_t offset);
FrameBytes checksum(uint16_t crc);

// A chunk of len bytes (1 to the protocol's chunk size) goes out in dataFrameCount(len) frames:
// a single frame up to 4 bytes, else a first frame and consecutive frames of 6 bytes, the last
// one padded. dataFrame(chunk, len, i) is frame i of them.
unsigned dataFrameCount(unsigned len);
FrameBytes dataFrame(const uint8_t* chunk, unsigned len, unsigned index);
// True when frame i is a consecutive frame with all 6 data bytes (the sender may pause after it).
bool isFullConsecutiveFrame(unsigned len, unsigned index);

}  // namespace bootframes

}  // namespace upgrade
