// The master's object dictionary as one table, in ascending index order.
// testmaster.h declares the variables from it, testmaster.cpp defines them
// and builds the entry records from it; nothing else is written by hand.
//
//   IDX(hex, cb)                 starts index 0x<hex>; cb 1: it has a callbacks array
//   VAR(name, T, access, value)  one sub-entry held in variable name
//   ARR(name, T, access, n)      n sub-entries: the elements of array name (value 0)
//   STR(name, access, cap, text) one VISIBLE_STRING sub-entry, buffer of cap bytes
//
// T: I8 I16 I32 U8 U16 U32 R32, or R8 (UNSIGNED8 under the value range test).
// access: RW or RO.
#pragma once

#include "coprotocol.h"

// Receive-PDO communication entry 0x14<n> with its default COB-ID.
#define TESTMASTER_RPDO(IDX, VAR, n, cob)                       \
    IDX(14##n, 0)                                               \
    VAR(TestMaster_highestSubIndex_obj14##n, U8, RO, 6)         \
    VAR(TestMaster_obj14##n##_COB_ID_used_by_PDO, U32, RW, cob) \
    VAR(TestMaster_obj14##n##_Transmission_Type, U8, RW, 0)     \
    VAR(TestMaster_obj14##n##_Inhibit_Time, U16, RW, 0)         \
    VAR(TestMaster_obj14##n##_Compatibility_Entry, U8, RW, 0)   \
    VAR(TestMaster_obj14##n##_Event_Timer, U16, RW, 0)          \
    VAR(TestMaster_obj14##n##_SYNC_start_value, U8, RW, 0)

// Transmit-PDO communication entry 0x18<n>; these carry callbacks arrays.
#define TESTMASTER_TPDO(IDX, VAR, n, cob)                       \
    IDX(18##n, 1)                                               \
    VAR(TestMaster_highestSubIndex_obj18##n, U8, RO, 6)         \
    VAR(TestMaster_obj18##n##_COB_ID_used_by_PDO, U32, RW, cob) \
    VAR(TestMaster_obj18##n##_Transmission_Type, U8, RW, 0)     \
    VAR(TestMaster_obj18##n##_Inhibit_Time, U16, RW, 0)         \
    VAR(TestMaster_obj18##n##_Compatibility_Entry, U8, RW, 0)   \
    VAR(TestMaster_obj18##n##_Event_Timer, U16, RW, 0)          \
    VAR(TestMaster_obj18##n##_SYNC_start_value, U8, RW, 0)

// PDO mapping entry 0x<hex>: 8 mapping values.
#define TESTMASTER_MAP(IDX, VAR, ARR, hex)              \
    IDX(hex, 0)                                         \
    VAR(TestMaster_highestSubIndex_obj##hex, U8, RW, 8) \
    ARR(TestMaster_obj##hex, U32, RW, 8)

// Per-joint array 0x<hex> of 100 elements.
#define TESTMASTER_JOINTS(IDX, VAR, ARR, hex, name, T)    \
    IDX(hex, 0)                                           \
    VAR(TestMaster_highestSubIndex_obj##hex, U8, RO, 100) \
    ARR(name, T, RW, 100)

// One index with a single sub-entry.
#define TESTMASTER_ONE(IDX, VAR, hex, name, T, access, value) \
    IDX(hex, 0) VAR(name, T, access, value)

// One index or sub-entry per line, as laid out by hand; the formatter would join them.
// clang-format off
#define TESTMASTER_TABLE(IDX, VAR, ARR, STR)                                            \
    TESTMASTER_ONE(IDX, VAR, 1000, TestMaster_obj1000, U32, RO, 0x4020192)              \
    TESTMASTER_ONE(IDX, VAR, 1001, TestMaster_obj1001, U8, RO, 0x0)                     \
    IDX(1003, 1)                                                                        \
    VAR(TestMaster_highestSubIndex_obj1003, R8, RW, 0x0)                                \
    ARR(TestMaster_obj1003, U32, RO, 8)                                                 \
    IDX(1005, 1) VAR(TestMaster_obj1005, U32, RW, CO_COBID_SYNC)                        \
    IDX(1006, 1) VAR(TestMaster_obj1006, U32, RW, 0x0)                                  \
    TESTMASTER_ONE(IDX, VAR, 1007, TestMaster_obj1007, U32, RW, 0x0)                    \
    IDX(1008, 0) STR(TestMaster_obj1008, RO, 20, "Quorlen Servo Driver")                \
    IDX(1009, 0) STR(TestMaster_obj1009, RO, 10, "1.00")                                \
    IDX(100A, 0) STR(TestMaster_obj100A, RO, 10, "1.00")                                \
    TESTMASTER_ONE(IDX, VAR, 100C, TestMaster_obj100C, U16, RW, 0x0)                    \
    TESTMASTER_ONE(IDX, VAR, 100D, TestMaster_obj100D, U8, RW, 0x0)                     \
    IDX(1010, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj1010, U8, RO, 0x1)                                \
    VAR(TestMaster_obj1010_Save_All_Parameters, U32, RW, 0x0)                           \
    IDX(1011, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj1011, U8, RO, 0x1)                                \
    VAR(TestMaster_obj1011_Restore_All_Default_Parameters, U32, RW, 0x0)                \
    TESTMASTER_ONE(IDX, VAR, 1014, TestMaster_obj1014, U32, RW, CO_COBID_EMCY)          \
    TESTMASTER_ONE(IDX, VAR, 1015, TestMaster_obj1015, U16, RW, 0x0)                    \
    IDX(1016, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj1016, U8, RO, 0x4)                                \
    ARR(TestMaster_obj1016, U32, RW, 4)                                                 \
    IDX(1017, 1) VAR(TestMaster_obj1017, U16, RW, 0x0)                                  \
    IDX(1018, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj1018, U8, RO, 0x4)                                \
    VAR(TestMaster_obj1018_Vendor_ID, U32, RO, 0xEEEE)                                  \
    VAR(TestMaster_obj1018_Product_Code, U32, RO, 0x1234)                               \
    VAR(TestMaster_obj1018_Revision_Number, U32, RO, 0x10001)                           \
    VAR(TestMaster_obj1018_Serial_Number, U32, RO, 0x0)                                 \
    TESTMASTER_ONE(IDX, VAR, 1019, TestMaster_obj1019, U8, RW, 0x0)                     \
    IDX(1200, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj1200, U8, RO, 0x2)                                \
    VAR(TestMaster_obj1200_COB_ID_Client_to_Server_Receive_SDO, U32, RO, CO_COBID_SDO_RX) \
    VAR(TestMaster_obj1200_COB_ID_Server_to_Client_Transmit_SDO, U32, RO, CO_COBID_SDO_TX) \
    IDX(1280, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj1280, U8, RO, 0x3)                                \
    VAR(TestMaster_obj1280_COB_ID_Client_to_Server_Transmit_SDO, U32, RW, CO_COBID_SDO_RX) \
    VAR(TestMaster_obj1280_COB_ID_Server_to_Client_Receive_SDO, U32, RW, CO_COBID_SDO_TX) \
    VAR(TestMaster_obj1280_Node_ID_of_the_SDO_Server, U8, RW, 0x0)                      \
    TESTMASTER_RPDO(IDX, VAR, 00, CO_COBID_RPDO1)                                       \
    TESTMASTER_RPDO(IDX, VAR, 01, CO_COBID_RPDO2)                                       \
    TESTMASTER_RPDO(IDX, VAR, 02, CO_COBID_RPDO3)                                       \
    TESTMASTER_RPDO(IDX, VAR, 03, CO_COBID_RPDO4)                                       \
    TESTMASTER_RPDO(IDX, VAR, 04, 0) TESTMASTER_RPDO(IDX, VAR, 05, 0)                   \
    TESTMASTER_RPDO(IDX, VAR, 06, 0) TESTMASTER_RPDO(IDX, VAR, 07, 0)                   \
    TESTMASTER_RPDO(IDX, VAR, 08, 0) TESTMASTER_RPDO(IDX, VAR, 09, 0)                   \
    TESTMASTER_RPDO(IDX, VAR, 0A, 0) TESTMASTER_RPDO(IDX, VAR, 0B, 0)                   \
    TESTMASTER_RPDO(IDX, VAR, 0C, 0) TESTMASTER_RPDO(IDX, VAR, 0D, 0)                   \
    TESTMASTER_RPDO(IDX, VAR, 0E, 0) TESTMASTER_RPDO(IDX, VAR, 0F, 0)                   \
    TESTMASTER_MAP(IDX, VAR, ARR, 1600) TESTMASTER_MAP(IDX, VAR, ARR, 1601)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1602) TESTMASTER_MAP(IDX, VAR, ARR, 1603)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1604) TESTMASTER_MAP(IDX, VAR, ARR, 1605)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1606) TESTMASTER_MAP(IDX, VAR, ARR, 1607)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1608) TESTMASTER_MAP(IDX, VAR, ARR, 1609)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 160A) TESTMASTER_MAP(IDX, VAR, ARR, 160B)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 160C) TESTMASTER_MAP(IDX, VAR, ARR, 160D)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 160E) TESTMASTER_MAP(IDX, VAR, ARR, 160F)             \
    TESTMASTER_TPDO(IDX, VAR, 00, CO_COBID_TPDO1)                                       \
    TESTMASTER_TPDO(IDX, VAR, 01, CO_COBID_TPDO2)                                       \
    TESTMASTER_TPDO(IDX, VAR, 02, CO_COBID_TPDO3)                                       \
    TESTMASTER_TPDO(IDX, VAR, 03, CO_COBID_TPDO4)                                       \
    TESTMASTER_TPDO(IDX, VAR, 04, 0) TESTMASTER_TPDO(IDX, VAR, 05, 0)                   \
    TESTMASTER_TPDO(IDX, VAR, 06, 0) TESTMASTER_TPDO(IDX, VAR, 07, 0)                   \
    TESTMASTER_TPDO(IDX, VAR, 08, 0) TESTMASTER_TPDO(IDX, VAR, 09, 0)                   \
    TESTMASTER_TPDO(IDX, VAR, 0A, 0) TESTMASTER_TPDO(IDX, VAR, 0B, 0)                   \
    TESTMASTER_TPDO(IDX, VAR, 0C, 0) TESTMASTER_TPDO(IDX, VAR, 0D, 0)                   \
    TESTMASTER_TPDO(IDX, VAR, 0E, 0) TESTMASTER_TPDO(IDX, VAR, 0F, 0)                   \
    TESTMASTER_MAP(IDX, VAR, ARR, 1A00) TESTMASTER_MAP(IDX, VAR, ARR, 1A01)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1A02) TESTMASTER_MAP(IDX, VAR, ARR, 1A03)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1A04) TESTMASTER_MAP(IDX, VAR, ARR, 1A05)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1A06) TESTMASTER_MAP(IDX, VAR, ARR, 1A07)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1A08) TESTMASTER_MAP(IDX, VAR, ARR, 1A09)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1A0A) TESTMASTER_MAP(IDX, VAR, ARR, 1A0B)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1A0C) TESTMASTER_MAP(IDX, VAR, ARR, 1A0D)             \
    TESTMASTER_MAP(IDX, VAR, ARR, 1A0E) TESTMASTER_MAP(IDX, VAR, ARR, 1A0F)             \
    IDX(2001, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj2001, U8, RW, 0x3)                                \
    VAR(ServoID, U8, RW, 0x0)                                                           \
    VAR(ServoCanBaudrate, U16, RW, 0x0)                                                 \
    TESTMASTER_ONE(IDX, VAR, 2003, TestMaster_obj2003, U32, RW, 0x0)                    \
    TESTMASTER_ONE(IDX, VAR, 2004, TestMaster_obj2004, U8, RW, 0x0)                     \
    IDX(2010, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj2010, U8, RO, 0x4)                                \
    VAR(ServoDefaultCurrentKP, U16, RO, 0x0)                                            \
    VAR(ServoDefaultCurrentKI, U16, RO, 0x0)                                            \
    VAR(ServoCurrentKP, U16, RW, 0x0)                                                   \
    VAR(ServoCurrentKI, U16, RW, 0x0)                                                   \
    IDX(2012, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj2012, U8, RO, 0x4)                                \
    VAR(ServoDefaultVelocityKP, U16, RO, 0x0)                                           \
    VAR(ServoDefaultVelocityKI, U16, RO, 0x0)                                           \
    VAR(ServoVelocityKP, U16, RW, 0x0)                                                  \
    VAR(ServoVelocityKI, U16, RW, 0x0)                                                  \
    IDX(2013, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj2013, U8, RO, 0x4)                                \
    VAR(ServoDefaultPositionKP, U16, RO, 0x0)                                           \
    VAR(ServoDefaultPositionKI, U16, RO, 0x0)                                           \
    VAR(ServoPositionKP, U16, RW, 0x0)                                                  \
    VAR(ServoPositionKI, U16, RW, 0x0)                                                  \
    IDX(2014, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj2014, U8, RO, 0x2)                                \
    VAR(BrakeControl, U8, RW, 0x0)                                                      \
    VAR(BrakeState, U8, RW, 0x0)                                                        \
    IDX(2016, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj2016, U8, RO, 0x3)                                \
    VAR(ServoTemperature, I8, RO, 0)                                                    \
    VAR(ServoTemperatureLimit, I8, RW, 0)                                               \
    VAR(ServoTemperatureLimitTime, U16, RW, 0x0)                                        \
    TESTMASTER_ONE(IDX, VAR, 2017, VelocityIntLimit, U16, RW, 0x0)                      \
    IDX(2020, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj2020, U8, RO, 0x3)                                \
    VAR(ServoBlockTorque, U16, RW, 0x0)                                                 \
    VAR(ServoBlockTime, U16, RW, 0x0)                                                   \
    VAR(ServoBlockVelocity, U32, RW, 0x0)                                               \
    IDX(2021, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj2021, U8, RO, 0x2)                                \
    VAR(ServoVelocityFlowingErrorWindows, U32, RW, 0x0)                                 \
    VAR(ServoVelocityFlowingErrorTime, U16, RW, 0x0)                                    \
    TESTMASTER_ONE(IDX, VAR, 2023, ServoTorqueWindow, U16, RW, 0x0)                     \
    TESTMASTER_ONE(IDX, VAR, 2024, ServoOverSpeedThreshold, U32, RW, 0x0)               \
    TESTMASTER_ONE(IDX, VAR, 2025, ServoOverSpeedTime, U16, RW, 0x0)                    \
    TESTMASTER_ONE(IDX, VAR, 2026, ServoBrakeDelayTime, U8, RW, 0x0)                    \
    TESTMASTER_ONE(IDX, VAR, 2028, I2tOverLoadLimit, U16, RW, 0x0)                      \
    TESTMASTER_ONE(IDX, VAR, 2029, I2tOverLoadValue, U16, RO, 0x0)                      \
    TESTMASTER_ONE(IDX, VAR, 202A, FirstEncoderValue, I32, RO, 0)                       \
    TESTMASTER_ONE(IDX, VAR, 202B, SecondEncoderValue, I32, RO, 0)                      \
    TESTMASTER_ONE(IDX, VAR, 202C, ServoThetaBiasValue, I32, RO, 0)                     \
    IDX(202D, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj202D, U8, RO, 0x4)                                \
    VAR(DCUnderVoltageThreshold, U32, RW, 0x0)                                          \
    VAR(DCUnderVoltageTime, U32, RW, 0x0)                                               \
    VAR(DCOverVoltageThreshold, U32, RW, 0x0)                                           \
    VAR(DCOverVoltageTime, U32, RW, 0x0)                                                \
    TESTMASTER_ONE(IDX, VAR, 2101, FindPointDoneFlag, U32, RW, 0x0)                     \
    TESTMASTER_ONE(IDX, VAR, 2102, FindPointStart, U32, RW, 0x0)                        \
    TESTMASTER_ONE(IDX, VAR, 2105, FindPointMoveMax, U32, RW, 0x0)                      \
    TESTMASTER_ONE(IDX, VAR, 2106, FindPointMoveAcc, U32, RW, 0x0)                      \
    TESTMASTER_ONE(IDX, VAR, 2107, FindPointMoveDec, U32, RW, 0x0)                      \
    TESTMASTER_ONE(IDX, VAR, 2108, FindPointMoveVelocity, U32, RW, 0x0)                 \
    IDX(210F, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj210F, U8, RO, 0x0)                                \
    VAR(FocCurBiasA, I16, RW, 0)                                                        \
    VAR(FocCurBiasB, I16, RW, 0)                                                        \
    VAR(FocCurBiasC, I16, RW, 0)                                                        \
    TESTMASTER_ONE(IDX, VAR, 2110, TorqueFactor, U16, RW, 0x0)                          \
    TESTMASTER_ONE(IDX, VAR, 2130, MitCtrlCobcmd1, U32, RW, 0x0)                        \
    TESTMASTER_ONE(IDX, VAR, 2131, MitCtrlCobcmd2, U32, RW, 0x0)                        \
    TESTMASTER_ONE(IDX, VAR, 2132, MitReplyCobdat1, U32, RW, 0x0)                       \
    TESTMASTER_ONE(IDX, VAR, 2133, MitReplyCobdat2, U32, RW, 0x0)                       \
    TESTMASTER_ONE(IDX, VAR, 2140, MitPMin, R32, RW, 0)                                 \
    TESTMASTER_ONE(IDX, VAR, 2141, MitPMax, R32, RW, 0)                                 \
    TESTMASTER_ONE(IDX, VAR, 2142, MitVMin, R32, RW, 0)                                 \
    TESTMASTER_ONE(IDX, VAR, 2143, MitVMax, R32, RW, 0)                                 \
    TESTMASTER_ONE(IDX, VAR, 2144, MitKPMin, R32, RW, 0)                                \
    TESTMASTER_ONE(IDX, VAR, 2145, MitKPMax, R32, RW, 0)                                \
    TESTMASTER_ONE(IDX, VAR, 2146, MitKDMin, R32, RW, 0)                                \
    TESTMASTER_ONE(IDX, VAR, 2147, MitKDMax, R32, RW, 0)                                \
    TESTMASTER_ONE(IDX, VAR, 2148, MitTMin, R32, RW, 0)                                 \
    TESTMASTER_ONE(IDX, VAR, 2149, MitTMax, R32, RW, 0)                                 \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 5000, muti_Motor_Pos, I32)                         \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 5001, multi_Motor_Vel, I32)                        \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 5002, multi_Motor_Torque, I16)                     \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 5003, muti_Motor_SetPos, I32)                      \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 5004, muti_Motor_SetVel, I32)                      \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 5005, muti_Motor_SetTorque, I16)                   \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 5006, multi_Motor_StatusWord, U16)                 \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 5007, multi_Motor_ErrorCode, U16)                  \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 5008, multi_Mit_Motor_GetPos, R32)                 \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 5009, multi_Mit_Motor_GetVel, R32)                 \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 500A, multi_Mit_Motor_GetTor, R32)                 \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 500B, multi_Mit_Motor_SetPos, R32)                 \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 500C, multi_Mit_Motor_SetVel, R32)                 \
    TESTMASTER_JOINTS(IDX, VAR, ARR, 500D, multi_Mit_Motor_SetTor, R32)                 \
    TESTMASTER_ONE(IDX, VAR, 603F, ErrorCode, U16, RW, 0x0)                             \
    TESTMASTER_ONE(IDX, VAR, 6040, Controlword, U16, RW, 0x0)                           \
    TESTMASTER_ONE(IDX, VAR, 6041, Statusword, U16, RO, 0x0)                            \
    TESTMASTER_ONE(IDX, VAR, 605A, quick_stop_option_code, I16, RW, 2)                  \
    TESTMASTER_ONE(IDX, VAR, 605B, Shutdown_option_code, I16, RW, 0)                    \
    TESTMASTER_ONE(IDX, VAR, 605C, Disable_operation_option_code, I16, RW, 1)           \
    TESTMASTER_ONE(IDX, VAR, 605D, Halt_option_code, I16, RW, 1)                        \
    TESTMASTER_ONE(IDX, VAR, 605E, Fault_reaction_option_code, I16, RW, 2)              \
    TESTMASTER_ONE(IDX, VAR, 6060, Modes_of_operation, I8, RW, 0)                       \
    TESTMASTER_ONE(IDX, VAR, 6061, Modes_of_operation_display, I8, RO, 0)               \
    TESTMASTER_ONE(IDX, VAR, 6062, Position_demannd_value, I32, RO, 0)                  \
    TESTMASTER_ONE(IDX, VAR, 6064, Position_actual_value, I32, RO, 0)                   \
    TESTMASTER_ONE(IDX, VAR, 6065, Maximal_following_error, U32, RW, 0xB6)              \
    TESTMASTER_ONE(IDX, VAR, 6067, Position_window, U32, RW, 0xB6)                      \
    TESTMASTER_ONE(IDX, VAR, 6068, Position_window_time, U16, RW, 0xA)                  \
    TESTMASTER_ONE(IDX, VAR, 606B, Velocity_demand_value, I32, RO, 0)                   \
    TESTMASTER_ONE(IDX, VAR, 606C, Velocity_actual_value, I32, RO, 0)                   \
    TESTMASTER_ONE(IDX, VAR, 606D, Velocity_window, U16, RW, 0x8000)                    \
    TESTMASTER_ONE(IDX, VAR, 606E, Velocity_window_time, U16, RW, 0xA)                  \
    TESTMASTER_ONE(IDX, VAR, 606F, Velocity_threshold, U16, RW, 0x8000)                 \
    TESTMASTER_ONE(IDX, VAR, 6070, Velocity_threshold_time, U16, RW, 0xA)               \
    TESTMASTER_ONE(IDX, VAR, 6071, Target_torque, I16, RW, 0)                           \
    TESTMASTER_ONE(IDX, VAR, 6072, Max_torque, I16, RW, 3000)                           \
    TESTMASTER_ONE(IDX, VAR, 6074, Torque_demand, I16, RO, 0)                           \
    TESTMASTER_ONE(IDX, VAR, 6075, Motor_Rated_Current, U32, RW, 0x0)                   \
    TESTMASTER_ONE(IDX, VAR, 6076, Motor_rated_torque, U32, RW, 0x0)                    \
    TESTMASTER_ONE(IDX, VAR, 6077, Torque_actual_value, I16, RO, 0)                     \
    TESTMASTER_ONE(IDX, VAR, 6078, Current_actual_value, I16, RO, 0)                    \
    TESTMASTER_ONE(IDX, VAR, 6079, DC_link_circuit_voltage, U32, RO, 0x0)               \
    TESTMASTER_ONE(IDX, VAR, 607A, Target_position, I32, RW, 0)                         \
    TESTMASTER_ONE(IDX, VAR, 607C, Home_offset, I32, RW, 0)                             \
    IDX(607D, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj607D, U8, RO, 0x2)                                \
    VAR(Software_position_limit_Minimal_position_limit, I32, RW, INT32_MIN)             \
    VAR(Software_position_limit_Maximal_position_limit, I32, RW, INT32_MAX)             \
    TESTMASTER_ONE(IDX, VAR, 607F, Maximal_profile_velocity, U32, RW, 0x320000)         \
    TESTMASTER_ONE(IDX, VAR, 6081, Profile_velocity, U32, RW, 0xA0000)                  \
    TESTMASTER_ONE(IDX, VAR, 6083, Profile_acceleration, U32, RW, 0x320000)             \
    TESTMASTER_ONE(IDX, VAR, 6084, Profile_deceleration, U32, RW, 0x320000)             \
    TESTMASTER_ONE(IDX, VAR, 6085, Quick_stop_deceleration, U32, RW, 0x320000)          \
    TESTMASTER_ONE(IDX, VAR, 6087, Torque_slope, U32, RW, 0xBB8)                        \
    IDX(6091, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj6091, U8, RO, 0x2)                                \
    VAR(Gear_ratio_Motor_revolutions, U32, RW, 0x1)                                     \
    VAR(Gear_ratio_Shaft_revolutions, U32, RW, 0x1)                                     \
    IDX(60C1, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj60C1, U8, RO, 0x0)                                \
    VAR(InterpolationDataRecord, I32, RW, 0)                                            \
    IDX(60C2, 0)                                                                        \
    VAR(TestMaster_highestSubIndex_obj60C2, U8, RO, 0x2)                                \
    VAR(Interpolation_time_period_value, U8, RW, 0x1)                                   \
    VAR(Interpolation_time_period_index, I8, RW, 3)                                     \
    TESTMASTER_ONE(IDX, VAR, 60F4, Follwing_error_actual_value, I32, RO, 0)             \
    TESTMASTER_ONE(IDX, VAR, 60FF, Target_velocity, I32, RW, 0)
// clang-format on
