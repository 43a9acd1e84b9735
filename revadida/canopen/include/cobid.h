// COB-ID entries of the communication profile: which sub-entries hold a COB-ID, which values
// they may take, and the identifier a service may send on.
//
// Rules (UNSIGNED32 entries): bit 29 set asks for a 29-bit identifier, which this stack does not
// use, and bits 11-28 must be 0, so the identifier is bits 0-10. Bit 31 says "not valid" for the
// SDO, PDO and EMCY entries (SYNC does not care about it); bit 30 is the SDO's dynamic flag, the
// PDO's "no remote request" and the SYNC producer flag, and must be 0 for EMCY. A valid entry (and
// the SYNC entry always) must not hold a restricted identifier: 0x000-0x07F, 0x101-0x180,
// 0x581-0x5FF, 0x601-0x67F, 0x6E0-0x6FF, 0x701-0x7FF; the SDO entries may hold the identifiers of
// the default SDO channel (0x581-0x5FF, 0x601-0x67F).
//
// Any thread: plain functions of their arguments.
#pragma once

#include <cstdint>

enum CO_CobIdKind : uint8_t {
    CO_COBID_KIND_SDO,   // 0x1200-0x12FF sub 1 and 2
    CO_COBID_KIND_PDO,   // 0x1400-0x15FF and 0x1800-0x19FF sub 1
    CO_COBID_KIND_SYNC,  // 0x1005
    CO_COBID_KIND_EMCY,  // 0x1014
    CO_COBID_KIND_COUNT,
};

// The kind of COB-ID the sub-entry holds; false when it holds none.
bool CO_cobIdEntryKind(uint16_t index, uint8_t subIndex, CO_CobIdKind* kind);

// 0 when an entry of kind may hold value, else 0x06090030 (value range).
uint32_t CO_checkCobId(CO_CobIdKind kind, uint32_t value);

// The identifier to send on when value is a valid COB-ID of kind; false: send nothing.
bool CO_cobIdToSend(CO_CobIdKind kind, uint32_t value, uint16_t* cobId);
