// objectaddress.h - where a channel, entry or motor argument points in a dictionary.
//
// Shared by the local and the remote accessors. Pure functions; the sums wrap like the 16-bit
// index and the 8-bit subindex they produce, so channel 0xFFFF of base 0x1400 is 0x13FF and
// entry 255 is subindex 0 (the entry count of a mapping). Nothing is range-checked here: an
// address outside the dictionary is refused by the dictionary (local) or by the joint (remote).
#pragma once

#include <cstdint>

namespace revadida::accessors {

// Index of one parameter set (SDO, PDO communication or mapping) from its base index.
constexpr uint16_t channelIndex(uint16_t base, uint16_t channel) {
    return static_cast<uint16_t>(base + channel);
}

// Subindex of a mapping entry or array element counted from 0.
constexpr uint8_t elementSubIndex(uint8_t element) { return static_cast<uint8_t>(element + 1); }

}  // namespace revadida::accessors
