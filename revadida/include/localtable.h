// localtable.h - the named accessors of the master's own dictionary, one row per object.
//
// Rows are X-macro lists, expanded into the declarations of revadida_accessors.h and into the
// exports of localaccessors.cpp. Each row: export name without "revadida_getLocal" /
// "revadida_setLocal", index (or base index of a parameter set), subindex, value type (the type
// the master's dictionary declares for the object), and which of getter and setter exist
// (Get, Set, GetSet).
#pragma once

#include "parametersettable.h"

// Objects at a fixed index and subindex.
#define REVADIDA_LOCAL_PLAIN(X)                                 \
    X(SyncCOBID, 0x1005, 0, uint32_t, GetSet)                   \
    X(SyncCycle, 0x1006, 0, uint32_t, GetSet)                   \
    X(SyncWindow, 0x1007, 0, uint32_t, GetSet)                  \
    X(ServoTemperature, 0x2016, 1, int8_t, Get)                 \
    X(MitCtrlCobcmd1, 0x2130, 0, uint32_t, GetSet)              \
    X(MitCtrlCobcmd2, 0x2131, 0, uint32_t, GetSet)              \
    X(MitReplyCobdat1, 0x2132, 0, uint32_t, GetSet)             \
    X(MitReplyCobdat2, 0x2133, 0, uint32_t, GetSet)             \
    X(ServoErrorCode, 0x603F, 0, uint16_t, Get)                 \
    X(Controlword, 0x6040, 0, uint16_t, GetSet)                 \
    X(StatusWord, 0x6041, 0, uint16_t, Get)                     \
    X(ActualPos, 0x6064, 0, int32_t, Get)                       \
    X(ActualVelocity, 0x606C, 0, int32_t, Get)                  \
    X(TargetTorque, 0x6071, 0, int16_t, GetSet)                 \
    X(ActualTorque, 0x6077, 0, int16_t, Get)                    \
    X(DCLinkCircuitVoltage, 0x6079, 0, uint32_t, Get)           \
    X(TargetPos, 0x607A, 0, int32_t, GetSet)                    \
    X(InterpolationDataRecord, 0x60C1, 1, int32_t, GetSet)      \
    X(InterpolationTimePeriodValue, 0x60C2, 1, uint8_t, GetSet) \
    X(TargetVelocity, 0x60FF, 0, int32_t, GetSet)

// Parameter sets: index = base + channel; PDO mappings: subindex = entry + 1.
#define REVADIDA_LOCAL_CHANNEL(X) REVADIDA_PARAMETER_SETS(X)
#define REVADIDA_LOCAL_MAPPING(X) REVADIDA_PDO_MAPPINGS(X)

// Per-motor arrays: subindex = motor + 1.
#define REVADIDA_LOCAL_MOTOR(X)                   \
    X(MutiMotorPos, 0x5000, int32_t, Get)         \
    X(MutiMotorVel, 0x5001, int32_t, Get)         \
    X(MutiMotorTorque, 0x5002, int16_t, Get)      \
    X(MutiMotorSetPos, 0x5003, int32_t, Set)      \
    X(MutiMotorSetVel, 0x5004, int32_t, Set)      \
    X(MutiMotorSetTorque, 0x5005, int16_t, Set)   \
    X(MutiMotorStatusWord, 0x5006, uint16_t, Get) \
    X(MutiMotorErrorCode, 0x5007, uint16_t, Get)  \
    X(MitMutiMotorGetPos, 0x5008, float, GetSet)  \
    X(MitMutiMotorGetVel, 0x5009, float, GetSet)  \
    X(MitMutiMotorGetTor, 0x500A, float, GetSet)  \
    X(MitMutiMotorSetPos, 0x500B, float, GetSet)  \
    X(MitMutiMotorSetVel, 0x500C, float, GetSet)  \
    X(MitMutiMotorSetTor, 0x500D, float, GetSet)
