/*
 * Computes the boot-loader protocol's CRC-16 checksums: XMODEM through a 256-entry table built at
 * compile time, MODBUS bit by bit, and a check of a frame's trailing MODBUS CRC.
 */
#include "utilitytool.h"

#include <array>

namespace upgrade {

namespace {

// The CRC of each byte value shifted into the high byte of the register.
constexpr std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t crc = uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        table[byte] = crc;
    }
    return table;
}

// Evaluated during compilation, so lookups need no runtime setup.
constexpr std::array<uint16_t, 256> kTable = makeTable();

}  // namespace

uint16_t UtilityTool::modBusCrc16(const uint8_t* data, uint8_t len) {
    uint16_t crc = 0xFFFF;
    for (uint8_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

bool UtilityTool::isValidOnModbusCrc16(const uint8_t* data, uint8_t len) {
    if (len < 2) return false;
    // The length check above keeps len - 2 from wrapping below zero.
    const uint16_t crc = modBusCrc16(data, uint8_t(len - 2));
    return data[len - 2] == uint8_t(crc) && data[len - 1] == uint8_t(crc >> 8);
}

uint16_t UtilityTool::xModemCrc16(const uint8_t* data, size_t len) {
    uint16_t crc = 0;
    // The register's high byte XORed with the next data byte picks the entry, replacing eight
    // shift steps per byte with one lookup.
    for (size_t i = 0; i < len; ++i) crc = uint16_t(crc << 8) ^ kTable[(crc >> 8) ^ data[i]];
    return crc;
}

}  // namespace upgrade
