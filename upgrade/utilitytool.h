// Checksums of the boot-loader protocol. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace upgrade {

class UtilityTool {
public:
    // CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
    static uint16_t xModemCrc16(const uint8_t* data, size_t len);
};

}  // namespace upgrade
