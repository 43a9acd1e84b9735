// The codes the joint firmware defines for its administrator objects, written as uint32 to
// sub-index 0. The main program's administrator page writes them and the simulated joint answers
// them, so each value exists exactly once. Constants only; any thread.
//
// 0x210C: the date-write unlock code, written right before the production date code (0x2000).
// 0x210D: the alignment start code starts the encoder alignment; the clear code forgets it. An
// aligned joint reads back kAlignedMark in the upper 16 bits of 0x210D.
#pragma once

#include <cstdint>

namespace jointadmin {

constexpr uint32_t kDateUnlockCode = 0x44415445;  // "ETAD" little-endian: "DATE"
constexpr uint32_t kAlignStartCode = 0x414C4E47;  // "ALNG"
constexpr uint32_t kAlignClearCode = 0x434C5241;  // "CLRA"
constexpr uint32_t kAlignedMark = 0xA5A50000;     // upper 16 bits of an aligned result

}  // namespace jointadmin
