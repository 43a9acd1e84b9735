// revadida.h - public interface of the joint library vk_revadida.
//
// One CANopen master (node 127) talks through any number of open CAN adapters. Host programs
// open an adapter with revadida_initDLL, read and write joint objects by SDO, send NMT commands
// and raw frames, and watch frames through three process-wide callbacks.
//
// Threads: every export may be called from any thread. Blocking exports (transfers, node-state
// wait, profile sequences) run one at a time across all adapters. Callbacks run on the thread
// that caused them (a receive thread, the stack's timer thread or the caller) with their own
// mutex held, possibly inside the library's device lock: a callback must not call an export
// that opens, closes, transfers or waits; the local dictionary accessors may be called.
//
// Every export returns an int status:
// 0 success, 1 device index not open, 2 already open, 3 frame refused by the adapter,
// 5/6 local dictionary read/write refused, 7/8 SDO read/write not finished within the time-out,
// 100 any other failure, 254/255 the stack refused to start the transfer.
#pragma once

#include <cstdint>

#define REVADIDA_API __attribute__((visibility("default")))

// Frame record of the callbacks and of revadida_writeCanMsg.
struct _revadida_CanMsg {
    uint32_t id;       // 11 or 29 bits, no flag bits
    uint8_t remote;    // non-zero: remote frame
    uint8_t extended;  // non-zero: 29-bit identifier
    uint8_t len;       // 0 to 8
    uint8_t data[8];
};

// CiA 301 value type codes accepted by the generic transfers.
enum revadida_DataType : int32_t {
    REVADIDA_INT8 = 2,
    REVADIDA_INT16 = 3,
    REVADIDA_INT32 = 4,
    REVADIDA_UINT8 = 5,
    REVADIDA_UINT16 = 6,
    REVADIDA_UINT32 = 7,
    REVADIDA_REAL32 = 8,
};

// Node state as the master's node table keeps it.
enum revadida_NodeState : int32_t {
    REVADIDA_NODE_INITIALISATION = 0x00,
    REVADIDA_NODE_DISCONNECTED = 0x01,
    REVADIDA_NODE_STOPPED = 0x04,
    REVADIDA_NODE_OPERATIONAL = 0x05,
    REVADIDA_NODE_UNKNOWN = 0x0F,  // no answer since the last request
    REVADIDA_NODE_PRE_OPERATIONAL = 0x7F,
};

// NMT command specifier, sent unchanged as the first byte of the NMT frame.
enum revadida_NMTState : int32_t {
    REVADIDA_NMT_START = 0x01,
    REVADIDA_NMT_STOP = 0x02,
    REVADIDA_NMT_ENTER_PRE_OPERATIONAL = 0x80,
    REVADIDA_NMT_RESET_NODE = 0x81,
    REVADIDA_NMT_RESET_COMMUNICATION = 0x82,
};

// Adapter parameters, passed unchanged to the adapter facade.
enum revadida_DeviceType : int32_t {
    REVADIDA_DEV_CONTROLCAN = 4,
    REVADIDA_DEV_CANABLE = 11,
    REVADIDA_DEV_ZLG_CANFD = 42,
};

// Nominal bit rate in kbit/s: every rate the adapter facade knows.
enum revadida_Baudrate : int32_t {
    REVADIDA_BAUD_10K = 10,
    REVADIDA_BAUD_20K = 20,
    REVADIDA_BAUD_33K = 33,
    REVADIDA_BAUD_40K = 40,
    REVADIDA_BAUD_50K = 50,
    REVADIDA_BAUD_66K = 66,
    REVADIDA_BAUD_80K = 80,
    REVADIDA_BAUD_83K = 83,
    REVADIDA_BAUD_100K = 100,
    REVADIDA_BAUD_125K = 125,
    REVADIDA_BAUD_200K = 200,
    REVADIDA_BAUD_250K = 250,
    REVADIDA_BAUD_400K = 400,
    REVADIDA_BAUD_500K = 500,
    REVADIDA_BAUD_666K = 666,
    REVADIDA_BAUD_800K = 800,
    REVADIDA_BAUD_1000K = 1000,
};

// CAN FD data-phase bit rate in kbit/s; only meaningful with the CAN FD flag.
enum revadida_DBaudrate : int32_t {
    REVADIDA_DBAUD_1M = 1000,
    REVADIDA_DBAUD_2M = 2000,
    REVADIDA_DBAUD_4M = 4000,
    REVADIDA_DBAUD_5M = 5000,
};

// The record is valid only during the call.
typedef void (*revadida_DataCallBack)(uint8_t devIndex, const _revadida_CanMsg* frame);
// data points at the master's dictionary variable; dataType is the dictionary's type code.
typedef void (*revadida_PDOCallback)(uint16_t index, uint8_t subIndex, revadida_DataType dataType,
                                     void* data);

extern "C" {

// Adapter open and close.
REVADIDA_API int revadida_initDLL(revadida_DeviceType type, uint8_t devIndex,
                                  revadida_Baudrate baud, bool canfd, revadida_DBaudrate dbaud);
REVADIDA_API int revadida_freeDLL(uint8_t devIndex);

// Generic object access of a joint by SDO; value has the width of type.
REVADIDA_API int revadida_readDirectory(uint8_t devIndex, uint8_t nodeId, uint16_t index,
                                        uint8_t subIndex, revadida_DataType type, void* value,
                                        uint32_t timeoutMs);
REVADIDA_API int revadida_writeDirectory(uint8_t devIndex, uint8_t nodeId, uint16_t index,
                                         uint8_t subIndex, revadida_DataType type,
                                         const void* value, uint32_t timeoutMs);

// NMT and node state.
REVADIDA_API int revadida_setNodeState(uint8_t devIndex, uint8_t nodeId, revadida_NMTState command);
REVADIDA_API int revadida_getNodeState(uint8_t devIndex, uint8_t nodeId, revadida_NodeState* state,
                                       uint32_t timeoutMs);
REVADIDA_API int revadida_setLocalNodeState(revadida_NodeState state);

// Raw frames; at most 8 data bytes.
REVADIDA_API int revadida_writeCanData(uint8_t devIndex, uint16_t cobId, const uint8_t* data,
                                       uint8_t len);
REVADIDA_API int revadida_writeCanMsg(uint8_t devIndex, const _revadida_CanMsg* msg);

// Callbacks; null switches one off.
REVADIDA_API int revadida_setSendDataCallBack(revadida_DataCallBack callback);
REVADIDA_API int revadida_setReceiveDataCallBack(revadida_DataCallBack callback);

// CiA 402 profile sequences; each step is an SDO write with a 100 ms time-out.
REVADIDA_API int revadida_profilePositionControl(uint8_t devIndex, uint8_t nodeId,
                                                 int32_t targetPos, uint32_t profileVelocity,
                                                 uint32_t profileAcceleration,
                                                 uint32_t profileDeceleration, bool relative,
                                                 bool immediately, bool enabled);
REVADIDA_API int revadida_profileVelocityControl(uint8_t devIndex, uint8_t nodeId,
                                                 int32_t targetVelocity,
                                                 uint32_t profileAcceleration,
                                                 uint32_t profileDeceleration, bool enabled);
REVADIDA_API int revadida_profileTorqueControl(uint8_t devIndex, uint8_t nodeId,
                                               uint16_t torqueSlope, int16_t targetTorque,
                                               bool enabled);
REVADIDA_API int revadida_stopControl(uint8_t devIndex, uint8_t nodeId);

}  // extern "C"

// These keep C++ linkage: host programs link them by their decorated names.
REVADIDA_API int _revadida_requestNodeState(uint8_t devIndex, uint8_t nodeId);
REVADIDA_API int _revadida_queryNodeState(uint8_t nodeId, revadida_NodeState* state);
REVADIDA_API int _revadida_setReceivePDOCallback(revadida_PDOCallback callback);
// Returns once every frame the adapter had received at the call has been handled, the node table
// included, however long the host kept the adapter's receive thread from reading: a window counted
// on the host's clock (a scan's) then ends on what was received. 1 when the adapter is not open or
// was closed meanwhile (and from a callback on the adapter's own receive thread).
REVADIDA_API int _revadida_drainReceived(uint8_t devIndex);

// The local dictionary accessors and the remote accessors of every joint object.
#include "revadida_accessors.h"
