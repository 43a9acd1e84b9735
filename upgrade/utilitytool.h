// Checksums of the boot-loader protocol. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace upgrade {

class UtilityTool {
public:
    // CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
    static uint16_t xModemCrc16(const uint8_t* data, size_t len);
    // CRC-16/MODBUS: reflected polynomial 0xA001 (0x8005), initial value 0xFFFF, no final XOR;
    // 0xFFFF for no bytes. Not used by the upgrade.
    static uint16_t modBusCrc16(const uint8_t* data, uint8_t len);
    // True when the last two of len bytes hold the MODBUS CRC of the bytes before them, low byte
    // first as a MODBUS frame carries it; false for fewer than two bytes.
    static bool isValidOnModbusCrc16(const uint8_t* data, uint8_t len);
};

}  // namespace upgrade
