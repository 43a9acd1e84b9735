// SDO client and server: the 32 transfer lines of the node record and the
// operations on them, expedited, segmented and block transfers (block
// transfers without CRC).
//
// Threads: everything here runs inside the stack critical section (receive
// threads, timer thread, or an API caller holding EnterMutex around each
// single call, never while it waits for a transfer to finish).
//
// Received data is trusted only as far as the peer's own announcement: a
// transfer that ends with fewer bytes than announced is aborted locally with
// 0x06070010, one that would grow beyond its announced size (or, without an
// announcement, beyond CO_SDO_MAX_RECEIVE) with 0x05040005, and an answer
// naming another object than the open transfer is dropped. A client transfer
// takes its answers in turn: until the server has answered the initiate
// request only the initiate response of the transfer's kind (upload or
// download) counts and any other frame is dropped as a leftover; afterwards
// only the segment responses of that kind do. An abort from the server ends
// a client transfer only when it names the transfer's object
// (docs/sdo-timeouts.md).
#pragma once

#include "cotypes.h"

constexpr int CO_SDO_LINE_COUNT = 32;
constexpr uint32_t CO_SDO_LINE_BUFFER = 32;        // bytes kept inside a line
constexpr uint32_t CO_SDO_TIMEOUT_MS = 3000;       // a line without answer for this long is aborted
constexpr uint32_t CO_SDO_MAX_RECEIVE = 0x100000;  // bytes a received transfer may hold at most

// Side of a transfer line.
enum : uint8_t { CO_SDO_SERVER = 1, CO_SDO_CLIENT = 2 };

// State of a transfer line (also the answer of the result queries).
enum CO_SdoLineState : uint8_t {
    CO_SDO_FREE = 0x00,
    CO_SDO_FINISHED = 0x01,
    CO_SDO_DOWNLOADING = 0x02,
    CO_SDO_UPLOADING = 0x03,
    CO_SDO_BLOCK_DOWNLOADING = 0x04,
    CO_SDO_BLOCK_UPLOADING = 0x05,
    CO_SDO_ABORTED_BY_PEER = 0x80,
    CO_SDO_ABORTED_LOCALLY = 0x85,
};

// Called when a client transfer finishes or is aborted.
using SDOCallback = void (*)(struct_CO_Data* d, uint8_t nodeId);

struct CO_SdoLine {
    uint8_t channel = 0;  // server or client channel, from the first entry of its range
    uint8_t side = 0;     // CO_SDO_SERVER / CO_SDO_CLIENT
    uint8_t state = CO_SDO_FREE;
    uint8_t toggle = 0;
    bool answered = false;  // client: the server has answered the initiate request
    uint32_t abortCode = 0;
    uint16_t index = 0;
    uint8_t subIndex = 0;
    uint32_t count = 0;   // total bytes, 0 while no size was announced
    uint32_t offset = 0;  // bytes already moved
    uint8_t data[CO_SDO_LINE_BUFFER] = {};
    uint8_t* dynData = nullptr;  // heap buffer for longer transfers
    uint32_t dynSize = 0;
    uint8_t peerCrc = 0;
    uint8_t blockSize = 0;
    uint8_t ackSeq = 0;
    uint32_t objectSize = 0;
    uint32_t blockStart = 0;
    uint8_t seqNo = 0;
    uint8_t endField = 0;
    uint32_t rxStep = 0;
    uint8_t lastSegment[8] = {};
    uint8_t dataType = 0;
    CO_TimerHandle timer = CO_TIMER_NONE;
    SDOCallback callback = nullptr;
};

// Client operations. nodeId is the server's node id; the client entry whose
// sub 3 equals it carries the transfer. Results: 0 started; 0xFF no client
// entry (or one with fewer than 4 sub-entries), a transfer to that server
// still in use, no free line, or the first frame refused (also when the node
// is neither pre-operational nor operational); 0xFE no client entry serves
// nodeId, or no buffer for the data. The data are copied at once.
uint8_t writeNetworkDict(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                         uint32_t count, uint8_t dataType, const void* data, uint8_t useBlockMode);
uint8_t readNetworkDict(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                        uint8_t dataType, uint8_t useBlockMode);
uint8_t writeNetworkDictCallBack(struct_CO_Data* d, uint8_t nodeId, uint16_t index,
                                 uint8_t subIndex, uint32_t count, uint8_t dataType,
                                 const void* data, SDOCallback callback, uint8_t useBlockMode);
uint8_t readNetworkDictCallback(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                                uint8_t dataType, SDOCallback callback, uint8_t useBlockMode);
uint8_t writeNetworkDictCallBackAI(struct_CO_Data* d, uint8_t nodeId, uint16_t index,
                                   uint8_t subIndex, uint32_t count, uint8_t dataType,
                                   const void* data, SDOCallback callback, uint8_t endianize,
                                   uint8_t useBlockMode);
uint8_t readNetworkDictCallbackAI(struct_CO_Data* d, uint8_t nodeId, uint16_t index,
                                  uint8_t subIndex, uint8_t dataType, SDOCallback callback,
                                  uint8_t endianize);
uint8_t _writeNetworkDict(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                          uint32_t count, uint8_t dataType, const void* data, SDOCallback callback,
                          uint8_t endianize, uint8_t useBlockMode);
uint8_t _readNetworkDict(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                         uint8_t dataType, SDOCallback callback, uint8_t useBlockMode);
// State of the upload to nodeId. 0x01 finished: copies the bytes received
// when *size (the capacity of data) holds them, sets *size and frees the line;
// 0x8A when they do not fit (*size 0, the line stays). 0x80 aborted by the
// peer (*abortCode). 0x02-0x05 running. 0x85 no such transfer (*size 0).
uint8_t getReadResultNetworkDict(struct_CO_Data* d, uint8_t nodeId, void* data, uint32_t* size,
                                 uint32_t* abortCode);
// State of the download to nodeId as above; 0x01 frees the line.
uint8_t getWriteResultNetworkDict(struct_CO_Data* d, uint8_t nodeId, uint32_t* abortCode);
// Ends the client transfer to nodeId in any state and frees its line. While it still waited for
// the server, abortCode goes to the server first and the result is 1: the server's answer to the
// last request may still come. 0: the transfer had ended (finished or aborted); 0xFF: no such
// transfer.
uint8_t abortSDOtransfer(struct_CO_Data* d, uint8_t nodeId, uint32_t abortCode);
// Frees the line of nodeId's client channel on side in any state, sending
// nothing: 0 closed, 0xFF no such line, 0x85 no client entry serves nodeId.
uint8_t closeSDOtransfer(struct_CO_Data* d, uint8_t nodeId, uint8_t side);
// Client channel serving nodeId; 0xFF no usable client entry, 0xFE none serves it.
uint8_t GetSDOClientFromNodeId(struct_CO_Data* d, uint8_t nodeId);

// Server side and line management.
void proceedSDO(struct_CO_Data* d, const CO_CanFrame* frame);  // canDispatch: 0x580-0x67F
// The 3000 ms time-out of line id: aborts it (0x05040000 to the peer), tells its
// callback, and frees it unless the callback started something new on it.
void SDOTimeoutAlarm(struct_CO_Data* d, uint32_t id);
void resetSDO(struct_CO_Data* d);  // every line; the SDO service goes off
void resetSDOline(struct_CO_Data* d, uint8_t line);
uint8_t initSDOline(struct_CO_Data* d, uint8_t line, uint8_t channel, uint16_t index,
                    uint8_t subIndex, uint8_t state);
uint8_t getSDOfreeLine(struct_CO_Data* d, uint8_t side, uint8_t* line);
uint8_t getSDOlineOnUse(struct_CO_Data* d, uint8_t channel, uint8_t side, uint8_t* line);
uint8_t getSDOlineToClose(struct_CO_Data* d, uint8_t channel, uint8_t side, uint8_t* line);
uint8_t failedSDO(struct_CO_Data* d, uint8_t channel, uint8_t side, uint16_t index,
                  uint8_t subIndex, uint32_t abortCode);
uint8_t sendSDO(struct_CO_Data* d, uint8_t side, uint8_t channel, const uint8_t data[8]);
uint8_t sendSDOabort(struct_CO_Data* d, uint8_t side, uint8_t channel, uint16_t index,
                     uint8_t subIndex, uint32_t abortCode);
uint32_t SDOlineToObjdict(struct_CO_Data* d, uint8_t line);
uint32_t objdictToSDOline(struct_CO_Data* d, uint8_t line);
uint8_t lineToSDO(struct_CO_Data* d, uint8_t line, uint32_t n, uint8_t* dest);
uint8_t SDOtoLine(struct_CO_Data* d, uint8_t line, uint32_t n, const uint8_t* src);
uint8_t getSDOlineRestBytes(struct_CO_Data* d, uint8_t line, uint32_t* rest);
uint8_t setSDOlineRestBytes(struct_CO_Data* d, uint8_t line, uint32_t n);
