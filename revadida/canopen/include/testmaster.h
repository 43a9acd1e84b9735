// TestMaster, the master node's object dictionary (185 indexes), its node
// record TestMaster_Data and the variables behind every sub-entry, all
// expanded from testmastertable.h.
//
// Threads: the variables are reached through the dictionary access layer
// (dictionary.h), which says who may touch them when; TestMaster_loadDefaults
// and TestMaster_bind are for start-up and tests, with no other thread in the
// stack.
#pragma once

#include <cstdint>

#include "nodedata.h"
#include "testmastertable.h"

// C++ type and CiA 301 code of each type token of the table.
#define TESTMASTER_CTYPE_I8 int8_t
#define TESTMASTER_CTYPE_I16 int16_t
#define TESTMASTER_CTYPE_I32 int32_t
#define TESTMASTER_CTYPE_U8 uint8_t
#define TESTMASTER_CTYPE_U16 uint16_t
#define TESTMASTER_CTYPE_U32 uint32_t
#define TESTMASTER_CTYPE_R32 float
#define TESTMASTER_CTYPE_R8 uint8_t
#define TESTMASTER_CODE_I8 CO_INTEGER8
#define TESTMASTER_CODE_I16 CO_INTEGER16
#define TESTMASTER_CODE_I32 CO_INTEGER32
#define TESTMASTER_CODE_U8 CO_UNSIGNED8
#define TESTMASTER_CODE_U16 CO_UNSIGNED16
#define TESTMASTER_CODE_U32 CO_UNSIGNED32
#define TESTMASTER_CODE_R32 CO_REAL32
#define TESTMASTER_CODE_R8 CO_VALUE_RANGE_U8

#define TESTMASTER_DECLARE_IDX(hex, cb)
#define TESTMASTER_DECLARE_VAR(name, T, access, value) extern TESTMASTER_CTYPE_##T name;
#define TESTMASTER_DECLARE_ARR(name, T, access, n) extern TESTMASTER_CTYPE_##T name[n];
#define TESTMASTER_DECLARE_STR(name, access, cap, text) extern char name[cap];
TESTMASTER_TABLE(TESTMASTER_DECLARE_IDX, TESTMASTER_DECLARE_VAR, TESTMASTER_DECLARE_ARR,
                 TESTMASTER_DECLARE_STR)

constexpr uint16_t TESTMASTER_INDEX_COUNT = 185;
constexpr uint8_t TESTMASTER_HEARTBEAT_CONSUMERS = 4;

extern struct_CO_Data TestMaster_Data;
extern CO_ObjdictEntry TestMaster_objdict[TESTMASTER_INDEX_COUNT];
extern const uint16_t TestMaster_ObjdictSize;
extern const CO_QuickIndex TestMaster_firstIndex;
extern const CO_QuickIndex TestMaster_lastIndex;
extern uint8_t TestMaster_bDeviceNodeId;      // 0 until setNodeId
extern const uint8_t TestMaster_iam_a_slave;  // 0: a master
extern CO_PdoStatus TestMaster_PDO_status[CO_TPDO_COUNT];
extern CO_TimerHandle TestMaster_heartBeatTimers[TESTMASTER_HEARTBEAT_CONSUMERS];

// Linear search of TestMaster_objdict; 0x06020000 when the index is absent.
CO_ObjdictEntry* TestMaster_scanIndexOD(uint16_t index, uint32_t* errorCode,
                                        CO_WriteCallback** callbacks);
// 0x06090030 for a 0x9F value other than 0, else 0.
uint32_t TestMaster_valueRangeTest(uint8_t dataType, const void* value);

// Puts every variable back to its default, empties every callback slot, and
// resets the node id byte, the PDO status records and the heartbeat timers.
void TestMaster_loadDefaults();

// Points a node record at the TestMaster dictionary and its hooks (done for
// TestMaster_Data at start-up; tests bind fresh records).
void TestMaster_bind(struct_CO_Data* d);

// Hooks of TestMaster_Data; all do nothing.
void _storeODSubIndex(struct_CO_Data* d, uint16_t index, uint8_t subIndex);
void _heartbeatError(struct_CO_Data* d, uint8_t nodeId);
void _nodeguardError(struct_CO_Data* d, uint8_t nodeId);
void _post_sync(struct_CO_Data* d);
void _post_TPDO(struct_CO_Data* d);
void _post_SlaveBootup(struct_CO_Data* d, uint8_t nodeId);
void _post_SlaveStateChange(struct_CO_Data* d, uint8_t nodeId, CO_NodeState state);
void _post_emcy(struct_CO_Data* d, uint8_t nodeId, uint16_t errCode, uint8_t errReg);
