// The joints' boot-loader protocol on the CAN bus: the bytes both ends agree on. The upgrade
// library builds its requests from these and the simulated joint's boot loader answers them, so
// the fixed values that the joints' firmware expects (the guard constant and the two command
// words) exist exactly once. Constants only; any thread. Described in docs/upgrade.md.
//
// Requests go to the node's own identifier (the node id), replies come on kReplyId. Byte 0 of
// every frame is kAddress; byte 1 is the segmentation control byte: a single frame kPciSingle
// plus its length, a first frame kPciFirst plus the high 4 bits of a 12-bit length (low 8 bits
// in byte 2), a consecutive frame kPciConsecutive plus its sequence number (1 to 15, then 0).
// The lengths count the service byte, its sub-function and the data bytes.
#pragma once

#include <cstdint>

namespace bootprotocol {

constexpr uint32_t kReplyId = 0xFF;
constexpr uint8_t kAddress = 0xFE;
constexpr uint8_t kFiller = 0xFF;  // pads a frame to 8 bytes

constexpr uint8_t kPciSingle = 0x00;
constexpr uint8_t kPciFirst = 0x10;
constexpr uint8_t kPciConsecutive = 0x20;
constexpr uint8_t kPciTypeMask = 0xF0;
constexpr uint8_t kSequenceMask = 0x0F;
constexpr uint8_t kSingleLength = 6;  // every single frame but the data frame: 6 bytes follow
constexpr unsigned kMaxSegmentedLength = 0xFFF;

// Services and their sub-functions. A positive reply carries the service plus kReplyOffset.
constexpr uint8_t kReplyOffset = 0x40;
constexpr uint8_t kServiceQuery = 0xB2;
constexpr uint8_t kSubQuery = 0x80;
constexpr uint8_t kServiceSwitch = 0xB3;
constexpr uint8_t kSubSwitch = 0xC1;
constexpr uint8_t kServiceFlash = 0xB4;
constexpr uint8_t kSubStartApplication = 0x06;
constexpr uint8_t kSubErase = 0x42;
constexpr uint8_t kSubPrepare = 0x03;
constexpr uint8_t kSubData = 0xC4;
constexpr uint8_t kSubChecksum = 0x85;

// Reply to the query: kAddress, kSingleLength, kServiceQuery + kReplyOffset, mode, four
// version bytes (most significant first). kModeBootLoader: the boot loader answered.
constexpr uint8_t kModeBootLoader = 0x55;
// Status reply to erase, prepare and checksum: kAddress, kSingleLength,
// kServiceFlash + kReplyOffset, status (kStatusOk or kStatusRefused), four filler bytes.
constexpr uint8_t kStatusOk = 0;
constexpr uint8_t kStatusRefused = 1;

// The switch into the boot loader carries a 4-letter command word, the start of the application
// a 3-letter one (then a filler byte).
constexpr char kSwitchWord[4] = {'B', 'O', 'O', 'T'};
constexpr char kStartWord[3] = {'R', 'U', 'N'};

// The application arms the switch only after this constant was written to the guard object
// (expedited SDO download, 4 bytes, little-endian).
constexpr uint16_t kGuardIndex = 0x2109;
constexpr uint8_t kGuardSubIndex = 0;
constexpr uint32_t kGuardValue = 0x55504744;  // "UPGD"

// Images are written in chunks of this many bytes at offsets that are multiples of it.
constexpr unsigned kChunkBytes = 1024;
// Data bytes in a single data frame, in a first frame and in a consecutive frame.
constexpr unsigned kSingleDataBytes = 4;
constexpr unsigned kFirstDataBytes = 3;
constexpr unsigned kConsecutiveDataBytes = 6;

}  // namespace bootprotocol
