// profiletable.h - the remote accessors of a joint's CiA 402 drive-profile objects.
//
// X-macro lists, expanded into the declarations of revadida_accessors.h and into the exports of
// profileaccessors.cpp. Each plain row: export name without "revadida_get" / "revadida_set",
// index, subindex, value type on the bus, and which of getter and setter exist (Get, GetSet).
#pragma once

#define REVADIDA_PROFILE_PLAIN(X)                               \
    X(ServoErrorCode, 0x603F, 0, uint16_t, Get)                 \
    X(Controlword, 0x6040, 0, uint16_t, GetSet)                 \
    X(StatusWord, 0x6041, 0, uint16_t, Get)                     \
    X(DemandPos, 0x6062, 0, int32_t, GetSet)                    \
    X(ActualPos, 0x6064, 0, int32_t, Get)                       \
    X(FollowingErrorWindow, 0x6065, 0, uint32_t, GetSet)        \
    X(PositionWindow, 0x6067, 0, uint32_t, GetSet)              \
    X(PositionWindowTime, 0x6068, 0, uint16_t, GetSet)          \
    X(DemandVelocity, 0x606B, 0, int32_t, GetSet)               \
    X(ActualVelocity, 0x606C, 0, int32_t, Get)                  \
    X(VelocityWindow, 0x606D, 0, uint16_t, GetSet)              \
    X(VelocityWindowTime, 0x606E, 0, uint16_t, GetSet)          \
    X(VelocityThreshold, 0x606F, 0, uint16_t, GetSet)           \
    X(VelocityThresholdTime, 0x6070, 0, uint16_t, GetSet)       \
    X(TargetTorque, 0x6071, 0, int16_t, GetSet)                 \
    X(TorqueLimit, 0x6072, 0, int16_t, GetSet)                  \
    X(DemandTorque, 0x6074, 0, int16_t, GetSet)                 \
    X(RatedCurrent, 0x6075, 0, uint32_t, GetSet)                \
    X(MotorRatedTorque, 0x6076, 0, uint32_t, GetSet)            \
    X(ActualTorque, 0x6077, 0, int16_t, Get)                    \
    X(ActualCurrent, 0x6078, 0, int16_t, Get)                   \
    X(DCLinkCircuitVoltage, 0x6079, 0, uint32_t, GetSet)        \
    X(TargetPos, 0x607A, 0, int32_t, GetSet)                    \
    X(HomeOffset, 0x607C, 0, int32_t, GetSet)                   \
    X(SoftwareMinimumPosition, 0x607D, 1, int32_t, GetSet)      \
    X(SoftwareMaxmumPosition, 0x607D, 2, int32_t, GetSet)       \
    X(MaxProfileVelocity, 0x607F, 0, uint32_t, GetSet)          \
    X(ProfileVelocity, 0x6081, 0, uint32_t, GetSet)             \
    X(ProfileAcceleration, 0x6083, 0, uint32_t, GetSet)         \
    X(ProfileDeceleration, 0x6084, 0, uint32_t, GetSet)         \
    X(QuickStopDeceleration, 0x6085, 0, uint32_t, GetSet)       \
    X(TorqueSlope, 0x6087, 0, uint32_t, GetSet)                 \
    X(GearRatioMotorRevolutions, 0x6091, 1, uint32_t, GetSet)   \
    X(GearRatioShaftRevolutions, 0x6091, 2, uint32_t, GetSet)   \
    X(InterpolationDataRecord, 0x60C1, 1, int32_t, GetSet)      \
    X(InterpolationTimePeriodValue, 0x60C2, 1, uint8_t, GetSet) \
    X(ActualFollowingError, 0x60F4, 0, int32_t, GetSet)         \
    X(TargetVelocity, 0x60FF, 0, int32_t, GetSet)               \
    X(SupportedDriveModes, 0x6502, 0, uint32_t, Get)

// Option codes (int16 on the bus) and modes (int8 on the bus), widened with their sign into the
// 32-bit enumerations of the public header. Row: name, index, type on the bus, enumeration,
// which of getter and setter exist.
#define REVADIDA_PROFILE_ENUM(X)                                                            \
    X(QuickStopOption, 0x605A, int16_t, revadida_QuickStopOption, GetSet)                   \
    X(ShutdownOptionCode, 0x605B, int16_t, revadida_ShutdownOption, GetSet)                 \
    X(DisableOperationOptionCode, 0x605C, int16_t, revadida_DisableOperationOption, GetSet) \
    X(HaltOption, 0x605D, int16_t, revadida_HaltOption, GetSet)                             \
    X(FaultReactionOption, 0x605E, int16_t, revadida_FaultReactionOption, GetSet)           \
    X(OperateMode, 0x6060, int8_t, revadida_OperateMode, GetSet)                            \
    X(DisplayOperateMode, 0x6061, int8_t, revadida_OperateMode, Get)
