// struct_CO_Data, the node record: all state of one CANopen node of the stack
// (its single instance is TestMaster_Data, testmaster.h). Every stack
// operation takes it first.
//
// Locking: every field is guarded by the stack critical section
// (EnterMutex/LeaveMutex, timerloop.h), which the receive threads hold around
// canDispatch and the timer thread around TimeDispatch. Exceptions: nodeTable
// entries are atomic (getNodeState and masterRequestNodeState run without the
// lock); the dictionary variables the pointers below lead to are also
// written by the local accessors without the lock, so services read and write
// them with CO_loadValue/CO_storeValue (dictionary.h). Hooks are never null
// once a dictionary has bound the record.
#pragma once

#include <atomic>

#include "cotypes.h"
#include "emcy.h"
#include "lss.h"
#include "pdo.h"
#include "sdo.h"

constexpr int CO_NODE_TABLE_SIZE = 128;  // node ids 0..127

using CO_ScanIndexFn = CO_ObjdictEntry* (*)(uint16_t index, uint32_t* errorCode,
                                            CO_WriteCallback** callbacks);
using CO_ValueRangeFn = uint32_t (*)(uint8_t dataType, const void* value);
using CO_StoreFn = void (*)(struct_CO_Data* d, uint16_t index, uint8_t subIndex);
using CO_StateChangeHook = void (*)(struct_CO_Data* d, uint8_t nodeId, CO_NodeState state);
using CO_EmcyHook = void (*)(struct_CO_Data* d, uint8_t nodeId, uint16_t errCode, uint8_t errReg);

struct struct_CO_Data {
    // Every service off, every timer none, every node table entry 0x0F; the
    // dictionary pointers and hooks stay null until a dictionary binds the
    // record (TestMaster_bind, testmaster.h).
    struct_CO_Data();
    struct_CO_Data(const struct_CO_Data&) = delete;
    struct_CO_Data& operator=(const struct_CO_Data&) = delete;

    // dictionary
    uint8_t* bDeviceNodeId = nullptr;
    CO_ObjdictEntry* objdict = nullptr;
    CO_PdoStatus* PDO_status = nullptr;
    CO_TimerHandle* rxPdoEventTimers = nullptr;  // receive-PDO supervision off
    CO_TimerCallback rxPdoEventTimersHandler = _RxPDO_EventTimers_Handler;
    const CO_QuickIndex* firstIndex = nullptr;
    const CO_QuickIndex* lastIndex = nullptr;
    const uint16_t* ObjdictSize = nullptr;
    const uint8_t* iam_a_slave = nullptr;
    CO_ValueRangeFn valueRangeTest = nullptr;

    // SDO
    CO_SdoLine sdoLines[CO_SDO_LINE_COUNT];

    // NMT
    CO_NodeState nodeState = CO_STATE_NO_ANSWER;
    CO_CommState commState;
    CO_StateHook initialisation = nullptr;
    CO_StateHook preOperational = nullptr;
    CO_StateHook operational = nullptr;
    CO_StateHook stopped = nullptr;
    CO_StateHook nodeResetHook = nullptr;  // slave only, before an NMT reset
    CO_StateHook commResetHook = nullptr;

    // heartbeat
    uint8_t* consumerHeartbeatCount = nullptr;     // 0x1016 sub 0
    uint32_t* consumerHeartbeatEntries = nullptr;  // 0x1016 sub 1..
    CO_TimerHandle* consumerHeartbeatTimers = nullptr;
    uint16_t* producerHeartbeatTime = nullptr;  // 0x1017
    CO_TimerHandle producerHeartbeatTimer = CO_TIMER_NONE;
    CO_NodeHook heartbeatError = nullptr;

    // node table: last known state of node ids 0..127
    std::atomic<CO_NodeState> nodeTable[CO_NODE_TABLE_SIZE];

    // node guarding
    CO_TimerHandle guardTimeTimer = CO_TIMER_NONE;
    CO_TimerHandle lifeTimeTimer = CO_TIMER_NONE;
    CO_NodeHook nodeguardError = nullptr;
    uint16_t* guardTime = nullptr;      // 0x100C
    uint8_t* lifeTimeFactor = nullptr;  // 0x100D
    uint8_t nodeGuardStatus[CO_NODE_TABLE_SIZE] = {};

    // SYNC
    CO_TimerHandle syncTimer = CO_TIMER_NONE;
    uint32_t* cobIdSync = nullptr;        // 0x1005
    uint32_t* syncCyclePeriod = nullptr;  // 0x1006, microseconds
    CO_StateHook post_sync = nullptr;
    CO_StateHook post_TPDO = nullptr;
    CO_NodeHook post_SlaveBootup = nullptr;
    CO_StateChangeHook post_SlaveStateChange = nullptr;
    uint8_t guardToggle = 0;
    const char* currentBitRate = nullptr;

    // access
    CO_ScanIndexFn scanIndexOD = nullptr;
    CO_StoreFn storeODSubIndex = nullptr;

    // concise DCF walk
    const CO_ObjdictEntry* dcfEntry = nullptr;
    const uint8_t* dcfCursor = nullptr;
    uint32_t dcfEntryCount = 1;
    uint8_t dcfState = 0;
    uint32_t dcfSize = 0;
    const uint8_t* dcfData = nullptr;

    // EMCY
    uint8_t errorState = 0;
    uint8_t errorHistorySize = 0;      // entries of 0x1003
    uint8_t* errorCount = nullptr;     // 0x1003 sub 0
    uint32_t* errorHistory = nullptr;  // 0x1003 sub 1..
    uint8_t* errorRegister = nullptr;  // 0x1001
    uint32_t* errorCobId = nullptr;    // 0x1014
    CO_ErrorSlot errorSlots[CO_EMCY_SLOTS];
    CO_EmcyHook post_emcy = nullptr;

    // LSS
    CO_LssState lss;
};
