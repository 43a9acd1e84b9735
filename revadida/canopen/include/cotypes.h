// Basic types shared by every module of the CANopen master stack: the frame
// record, node states, dictionary records, type/access codes, abort codes and
// alarm handles. Plain data only; no module state lives here.
#pragma once

#include <cstdint>

struct struct_CO_Data;

// One CAN frame between the stack and the joint library, both directions.
struct CO_CanFrame {
    uint16_t cobId;  // 11-bit COB-ID
    uint8_t rtr;     // 1: remote transmission request
    uint8_t len;     // 0..8
    uint8_t data[8];
};

// NMT state of a node (own state and node table entries); 4 bytes wide.
enum CO_NodeState : uint32_t {
    CO_STATE_INITIALISATION = 0x00,  // also: boot-up seen
    CO_STATE_DISCONNECTED = 0x01,    // heartbeat or guarding lost
    CO_STATE_STOPPED = 0x04,
    CO_STATE_OPERATIONAL = 0x05,
    CO_STATE_NO_ANSWER = 0x0F,  // no answer since the last request
    CO_STATE_PRE_OPERATIONAL = 0x7F,
};

// CiA 301 data type codes of the dictionary's sub-entries.
enum : uint8_t {
    CO_INTEGER8 = 0x02,
    CO_INTEGER16 = 0x03,
    CO_INTEGER32 = 0x04,
    CO_UNSIGNED8 = 0x05,
    CO_UNSIGNED16 = 0x06,
    CO_UNSIGNED32 = 0x07,
    CO_REAL32 = 0x08,
    CO_VISIBLE_STRING = 0x09,
    // An UNSIGNED8 whose writes pass the dictionary's value range test.
    CO_VALUE_RANGE_U8 = 0x9F,
};

// Access codes of a sub-entry; bit 2 asks for the store hook after a write.
enum : uint8_t {
    CO_ACCESS_RW = 0,
    CO_ACCESS_WO = 1,
    CO_ACCESS_RO = 2,
    CO_ACCESS_STORE = 4,
};

// CANopen abort codes (CiA 301) produced by the stack.
enum : uint32_t {
    CO_ABORT_NONE = 0,
    CO_ABORT_TOGGLE = 0x05030000,
    CO_ABORT_TIMEOUT = 0x05040000,
    CO_ABORT_NO_MEMORY = 0x05040005,  // also: read buffer smaller than the variable
    CO_ABORT_WRITE_ONLY = 0x06010001,
    CO_ABORT_READ_ONLY = 0x06010002,
    CO_ABORT_NO_OBJECT = 0x06020000,
    CO_ABORT_LENGTH = 0x06070010,
    CO_ABORT_NO_SUBINDEX = 0x06090011,
    CO_ABORT_VALUE_RANGE = 0x06090030,
    CO_ABORT_GENERAL = 0x08000000,
    CO_ABORT_LOCAL_CONTROL = 0x08000021,
};

// One sub-entry of the dictionary.
struct CO_SubIndexEntry {
    uint8_t access;    // CO_ACCESS_RW / _WO / _RO, optionally | CO_ACCESS_STORE
    uint8_t dataType;  // CiA 301 code above
    uint32_t size;     // bytes of the variable (string: buffer capacity)
    void* data;        // address of the variable
};

struct CO_ObjdictEntry;

// Write callback of one sub-entry: 0, or an abort code the write returns.
using CO_WriteCallback = uint32_t (*)(struct_CO_Data* d, const CO_ObjdictEntry* entry,
                                      uint8_t subIndex);

// One dictionary index.
struct CO_ObjdictEntry {
    CO_SubIndexEntry* subEntries;  // sub 0 first
    uint8_t subCount;              // a subindex is valid when below subCount
    uint16_t index;
    CO_WriteCallback* callbacks;  // one slot per sub-entry, or null: no callbacks
};

// Positions in the entry table of the first / last entry of each
// communication range; 0 in firstIndex means "none of that kind".
struct CO_QuickIndex {
    uint16_t sdoServer;
    uint16_t sdoClient;
    uint16_t rpdoParam;
    uint16_t rpdoMap;
    uint16_t tpdoParam;
    uint16_t tpdoMap;
};

// Alarm handle: a row of the alarm table, or CO_TIMER_NONE.
using CO_TimerHandle = int16_t;
constexpr CO_TimerHandle CO_TIMER_NONE = -1;

// Action of an alarm; id is the number given to SetAlarm.
using CO_TimerCallback = void (*)(struct_CO_Data* d, uint32_t id);

// Services switched on (1) or off (0) in the current node state.
struct CO_CommState {
    uint8_t bootUp = 0;
    uint8_t sdo = 0;
    uint8_t emcy = 0;
    uint8_t sync = 0;
    uint8_t lifeGuard = 0;  // heartbeat and node guarding
    uint8_t pdo = 0;
    uint8_t lss = 0;
};

// Hooks of the node record.
using CO_StateHook = void (*)(struct_CO_Data* d);
using CO_NodeHook = void (*)(struct_CO_Data* d, uint8_t nodeId);
