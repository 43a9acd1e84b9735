// communicationtable.h - the remote accessors of a joint's CiA 301 communication objects.
//
// Rows are X-macro lists, expanded into the declarations of revadida_accessors.h and into the
// exports of communicationaccessors.cpp. Each row: export name without "revadida_get" /
// "revadida_set", index (or base index of a parameter set), subindex, value type on the bus,
// and which of getter and setter exist (Get, Set, GetSet).
#pragma once

#include "parametersettable.h"

// Objects at a fixed index and subindex.
#define REVADIDA_COMM_PLAIN(X)                                 \
    X(DeviceType, 0x1000, 0, uint32_t, Get)                    \
    X(ErrorRegister, 0x1001, 0, uint8_t, Get)                  \
    X(ErrorFieldNumber, 0x1003, 0, uint8_t, GetSet)            \
    X(SyncCobid, 0x1005, 0, uint32_t, GetSet)                  \
    X(SyncCycle, 0x1006, 0, uint32_t, GetSet)                  \
    X(SyncWindow, 0x1007, 0, uint32_t, GetSet)                 \
    X(GuardTime, 0x100C, 0, uint16_t, GetSet)                  \
    X(LifeTimeFactor, 0x100D, 0, uint8_t, GetSet)              \
    X(StoreParametersNumber, 0x1010, 0, uint8_t, Get)          \
    X(StoreParameters, 0x1010, 1, uint32_t, GetSet)            \
    X(RestoreDefaultParametersNumber, 0x1011, 0, uint8_t, Get) \
    X(RestoreDefaultParameters, 0x1011, 1, uint32_t, GetSet)   \
    X(EmergencyCobid, 0x1014, 0, uint32_t, GetSet)             \
    X(EmergencyInhibitTime, 0x1015, 0, uint16_t, GetSet)       \
    X(HearbeatConsumerTimeParasNum, 0x1016, 0, uint8_t, Get)   \
    X(ProducerHeartbeatTime, 0x1017, 0, uint16_t, GetSet)      \
    X(IdentityObjectNumber, 0x1018, 0, uint8_t, Get)           \
    X(VendorID, 0x1018, 1, uint32_t, Get)                      \
    X(ProductCode, 0x1018, 2, uint32_t, Get)                   \
    X(IdentityObjectRevisionNumber, 0x1018, 3, uint32_t, Get)  \
    X(SerialNumber, 0x1018, 4, uint32_t, Get)                  \
    X(SyncCounter, 0x1019, 0, uint8_t, GetSet)

// Arrays addressed by the caller's subindex, used unchanged.
#define REVADIDA_COMM_SUBINDEX(X)        \
    X(ErrorField, 0x1003, uint32_t, Get) \
    X(HearbeatConsumerTime, 0x1016, uint32_t, GetSet)

// Visible strings read into the caller's 64-byte buffer (subindex 0).
#define REVADIDA_COMM_STRING(X) \
    X(DeviceName, 0x1008)       \
    X(HardwareVersion, 0x1009)  \
    X(SoftwareVersion, 0x100A)

// Parameter sets: index = base + channel; PDO mappings: subindex = entry + 1.
#define REVADIDA_COMM_CHANNEL(X) REVADIDA_PARAMETER_SETS(X)
#define REVADIDA_COMM_MAPPING(X) REVADIDA_PDO_MAPPINGS(X)
