// parametersettable.h - the SDO and PDO parameter sets and the PDO mappings, one row per object.
//
// The joint and the master's own dictionary hold these objects with the same index, subindex and
// type, so the remote accessors (communicationtable.h) and the local ones (localtable.h) expand
// the same rows. Each row: export name without the prefix, base index (the object is at
// base + channel), subindex (mappings: entry + 1), value type, and which of getter and setter
// exist.
#pragma once

// Parameter sets: index = base + channel.
#define REVADIDA_PARAMETER_SETS(X)                               \
    X(ServerSDONumberOfEntries, 0x1200, 0, uint8_t, GetSet)      \
    X(ServerSDOCobIdClientToServer, 0x1200, 1, uint32_t, GetSet) \
    X(ServerSDOCobIdServerToClient, 0x1200, 2, uint32_t, GetSet) \
    X(ServerSDONodeIdOfClient, 0x1200, 3, uint8_t, GetSet)       \
    X(ClientSDONumberOfEntries, 0x1280, 0, uint8_t, GetSet)      \
    X(ClientSDOCobIdClientToServer, 0x1280, 1, uint32_t, GetSet) \
    X(ClientSDOCobIdServerToClient, 0x1280, 2, uint32_t, GetSet) \
    X(ClientSDONodeIdOfSDOServer, 0x1280, 3, uint8_t, GetSet)    \
    X(RPDOMaxParasCount, 0x1400, 0, uint8_t, GetSet)             \
    X(RPDOCobId, 0x1400, 1, uint32_t, GetSet)                    \
    X(RPDOTransmitType, 0x1400, 2, uint8_t, GetSet)              \
    X(RPDOInhibitTime, 0x1400, 3, uint16_t, GetSet)              \
    X(RPDOEventTimer, 0x1400, 5, uint16_t, GetSet)               \
    X(RPDOSYNCStartValue, 0x1400, 6, uint8_t, GetSet)            \
    X(RPDOMaxMappedCount, 0x1600, 0, uint8_t, GetSet)            \
    X(TPDOMaxParasCount, 0x1800, 0, uint8_t, GetSet)             \
    X(TPDOCobId, 0x1800, 1, uint32_t, GetSet)                    \
    X(TPDOTransmitType, 0x1800, 2, uint8_t, GetSet)              \
    X(TPDOInhibitTime, 0x1800, 3, uint16_t, GetSet)              \
    X(TPDOEventTimer, 0x1800, 5, uint16_t, GetSet)               \
    X(TPDOSYNCStartValue, 0x1800, 6, uint8_t, GetSet)            \
    X(TPDOMaxMappedCount, 0x1A00, 0, uint8_t, GetSet)

// PDO mappings: index = base + channel, subindex = entry + 1.
#define REVADIDA_PDO_MAPPINGS(X)            \
    X(RPDOMapped, 0x1600, uint32_t, GetSet) \
    X(TPDOMapped, 0x1A00, uint32_t, GetSet)
