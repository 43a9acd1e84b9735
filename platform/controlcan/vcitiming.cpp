/*
 * Converts the two bus timing register bytes into a bit rate by dividing the controller clock.
 */
#include "vcitiming.h"

namespace controlcan {

uint32_t bitrateFromTiming(uint8_t timing0, uint8_t timing1) {
    const uint32_t prescaler = 2u * ((timing0 & 0x3Fu) + 1u);
    const uint32_t quantaPerBit = 3u + (timing1 & 0x0Fu) + ((timing1 >> 4) & 0x07u);
    // For 1000 kbit/s (0x00, 0x14): the prescaler is 2, quantaPerBit is 3+4+1 = 8, and 16000000/16
    // = 1000000.
    return kControllerClockHz / (prescaler * quantaPerBit);
}

}  // namespace controlcan
