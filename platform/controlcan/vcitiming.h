// Bit rate of the USB-CAN adapter's channel from its two bus timing registers, read as a 16 MHz
// controller: prescaler (timing 0, bits 0-5) and the two time segments (timing 1, bits 0-3 and
// 4-6) plus the synchronisation segment. Pure function, any thread.
#pragma once

#include <cstdint>

namespace controlcan {

constexpr uint32_t kControllerClockHz = 16000000;

// Rate in bit/s, rounded down (33 kbit/s registers give 33333).
uint32_t bitrateFromTiming(uint8_t timing0, uint8_t timing1);

}  // namespace controlcan
