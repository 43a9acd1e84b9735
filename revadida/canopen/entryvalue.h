// Small helpers the services use to read their configuration (COB-IDs,
// node ids, mappings, times) straight from a dictionary entry record.
//
// Threads: callers hold the stack critical section, but the joint library's
// local accessors write these variables without it, so 1, 2 and 4-byte values
// are loaded atomically (the dictionary stores them the same way).
#pragma once

#include "cotypes.h"
#include "dictionary.h"
#include "nodedata.h"

// The entry at a position of the entry table.
inline CO_ObjdictEntry* entryAt(struct_CO_Data* d, uint16_t position) {
    return &d->objdict[position];
}

// Unsigned value of an integer sub-entry of 1, 2 or 4 bytes; 0 when the
// sub-entry does not exist or has another size.
inline uint32_t entryValue(const CO_ObjdictEntry* entry, uint8_t subIndex) {
    if (entry == nullptr || subIndex >= entry->subCount) return 0;
    const CO_SubIndexEntry& s = entry->subEntries[subIndex];
    switch (s.size) {
        case 1:
            return CO_loadValue(static_cast<const uint8_t*>(s.data));
        case 2:
            return CO_loadValue(static_cast<const uint16_t*>(s.data));
        case 4:
            return CO_loadValue(static_cast<const uint32_t*>(s.data));
        default:
            return 0;
    }
}

// Little-endian field access inside frame data.
inline uint16_t getLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t getLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void putLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// True while the node may send (pre-operational or operational).
inline bool nodeMaySend(const struct_CO_Data* d) {
    return d->nodeState == CO_STATE_PRE_OPERATIONAL || d->nodeState == CO_STATE_OPERATIONAL;
}
