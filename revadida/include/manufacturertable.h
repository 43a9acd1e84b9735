// manufacturertable.h - the remote accessors of a joint's manufacturer objects (0x2001-0x2149).
//
// One X-macro list, expanded into the declarations of revadida_accessors.h and into the exports
// of manufactureraccessors.cpp. Each row: export name without "revadida_get" / "revadida_set",
// index, subindex, value type on the bus, and which of getter and setter exist (Get, GetSet).
// The rows describe the joint's dictionary; where the master's own dictionary differs (0x2022,
// 0x2023, 0x2030) the joint's objects are the ones addressed here.
#pragma once

// Lists a joint's manufacturer objects as rows X(name, index, subindex, type, access), so one X
// macro turns the whole list into declarations or definitions. Rows that share an index differ by
// subindex, as 0x2010 with subindexes 0 to 4. Each row's access is Get or GetSet, and none is Set
// only. Value types are uint8_t, uint16_t, uint32_t, int8_t, int32_t or float, which fixes the
// width of each accessor's value: ServoID at 0x2001/1 with GetSet yields revadida_getServoID and
// revadida_setServoID over uint8_t. The list is one macro, so a new row needs a trailing backslash
// on the row before it.
#define REVADIDA_MANUFACTURER_PLAIN(X)                               \
    X(ServoParametersNumber, 0x2001, 0, uint8_t, GetSet)             \
    X(ServoID, 0x2001, 1, uint8_t, GetSet)                           \
    X(ServoCanBaudrate, 0x2001, 2, uint16_t, GetSet)                 \
    X(ServoSoftwareLimitState, 0x2003, 0, uint32_t, GetSet)          \
    X(ServoCommunicationMode, 0x2004, 0, uint8_t, GetSet)            \
    X(ServoCurrentLoopPINum, 0x2010, 0, uint8_t, Get)                \
    X(DefaultServoCurrentLoopKP, 0x2010, 1, uint16_t, GetSet)        \
    X(DefaultServoCurrentLoopKI, 0x2010, 2, uint16_t, GetSet)        \
    X(ServoCurrentLoopKP, 0x2010, 3, uint16_t, GetSet)               \
    X(ServoCurrentLoopKI, 0x2010, 4, uint16_t, GetSet)               \
    X(ServoVelocityLoopPINum, 0x2012, 0, uint8_t, Get)               \
    X(DefaultServoVelocityLoopKP, 0x2012, 1, uint16_t, GetSet)       \
    X(DefaultServoVelocityLoopKI, 0x2012, 2, uint16_t, GetSet)       \
    X(ServoVelocityLoopKP, 0x2012, 3, uint16_t, GetSet)              \
    X(ServoVelocityLoopKI, 0x2012, 4, uint16_t, GetSet)              \
    X(ServoPositionLoopPINum, 0x2013, 0, uint8_t, Get)               \
    X(DefaultServoPositionLoopKP, 0x2013, 1, uint16_t, GetSet)       \
    X(DefaultServoPositionLoopKI, 0x2013, 2, uint16_t, GetSet)       \
    X(ServoPositionLoopKP, 0x2013, 3, uint16_t, GetSet)              \
    X(ServoPositionLoopKI, 0x2013, 4, uint16_t, GetSet)              \
    X(ServoBrakeParaNum, 0x2014, 0, uint8_t, Get)                    \
    X(ServoBrakeControl, 0x2014, 1, uint8_t, GetSet)                 \
    X(BrakeState, 0x2014, 2, uint8_t, GetSet)                        \
    X(ServoTemperatureParasNum, 0x2016, 0, uint8_t, Get)             \
    X(ServoTemperature, 0x2016, 1, int8_t, Get)                      \
    X(ServoTemperatureLimit, 0x2016, 2, int8_t, GetSet)              \
    X(ServoTemperatureLimitTime, 0x2016, 3, uint16_t, GetSet)        \
    X(ServoVelocityIntLimit, 0x2017, 0, uint16_t, GetSet)            \
    X(ServoBlockParasNum, 0x2020, 0, uint8_t, Get)                   \
    X(ServoBlockTorque, 0x2020, 1, uint16_t, GetSet)                 \
    X(ServoBlockTime, 0x2020, 2, uint16_t, GetSet)                   \
    X(ServoBlockVelocity, 0x2020, 3, uint32_t, GetSet)               \
    X(ServoVelocityFlowingErrorParasNum, 0x2021, 0, uint8_t, Get)    \
    X(ServoVelocityFlowingErrorWindows, 0x2021, 1, uint32_t, GetSet) \
    X(ServoVelocityFlowingErrorTime, 0x2021, 2, uint16_t, GetSet)    \
    X(ServoTorqueWindow, 0x2022, 0, uint16_t, GetSet)                \
    X(ServoTorqueWindowTime, 0x2023, 0, uint16_t, GetSet)            \
    X(ServoOverSpeedThreshold, 0x2024, 0, uint32_t, GetSet)          \
    X(ServoOverSpeedTime, 0x2025, 0, uint16_t, GetSet)               \
    X(ServoBrakeDelayTime, 0x2026, 0, uint8_t, GetSet)               \
    X(I2tOverLoadLimit, 0x2028, 0, uint16_t, GetSet)                 \
    X(I2tOverLoadValue, 0x2029, 0, uint16_t, Get)                    \
    X(ServoFirstEncoderValue, 0x202A, 0, int32_t, Get)               \
    X(ServoSecondEncoderValue, 0x202B, 0, int32_t, Get)              \
    X(ServoThetaBiasValue, 0x202C, 0, int32_t, Get)                  \
    X(DCVolageProtectionParasNumber, 0x202D, 0, uint8_t, Get)        \
    X(DCUnderVoltageThreshold, 0x202D, 1, uint32_t, GetSet)          \
    X(DCUnderVoltageTime, 0x202D, 2, uint32_t, GetSet)               \
    X(DCOverVoltageThreshold, 0x202D, 3, uint32_t, GetSet)           \
    X(DCOverVoltageTime, 0x202D, 4, uint32_t, GetSet)                \
    X(TorqueSensorValue, 0x2030, 0, float, Get)                      \
    X(FindPointDoneFlag, 0x2101, 0, uint32_t, GetSet)                \
    X(FindPointStart, 0x2102, 0, uint32_t, GetSet)                   \
    X(FindPointMoveMax, 0x2105, 0, uint32_t, GetSet)                 \
    X(FindPointMoveAcc, 0x2106, 0, uint32_t, GetSet)                 \
    X(FindPointMoveDec, 0x2107, 0, uint32_t, GetSet)                 \
    X(FindPointMoveVelocity, 0x2108, 0, uint32_t, GetSet)            \
    X(TorqueFactor, 0x2110, 0, uint16_t, GetSet)                     \
    X(MitCtrlCobcmd1, 0x2130, 0, uint32_t, GetSet)                   \
    X(MitCtrlCobcmd2, 0x2131, 0, uint32_t, GetSet)                   \
    X(MitReplyCobdat1, 0x2132, 0, uint32_t, GetSet)                  \
    X(MitReplyCobdat2, 0x2133, 0, uint32_t, GetSet)                  \
    X(MitPMin, 0x2140, 0, float, GetSet)                             \
    X(MitPMax, 0x2141, 0, float, GetSet)                             \
    X(MitVMin, 0x2142, 0, float, GetSet)                             \
    X(MitVMax, 0x2143, 0, float, GetSet)                             \
    X(MitKPMin, 0x2144, 0, float, GetSet)                            \
    X(MitKPMax, 0x2145, 0, float, GetSet)                            \
    X(MitKDMin, 0x2146, 0, float, GetSet)                            \
    X(MitKDMax, 0x2147, 0, float, GetSet)                            \
    X(MitTMin, 0x2148, 0, float, GetSet)                             \
    X(MitTMax, 0x2149, 0, float, GetSet)
