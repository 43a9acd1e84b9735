// Concise DCF configuration: verifies a booted slave's objects against the
// block kept for it in 0x1F22, rewrites them when they differ, then starts
// the slave and looks for the next booted one. Driven by SDO completion
// callbacks (CheckSDOAndContinue).
#include "dcf.h"

#include <cstring>

#include "coprotocol.h"
#include "dictionary.h"
#include "dispatch.h"
#include "entryvalue.h"
#include "nmt.h"
#include "nodedata.h"
#include "sdo.h"

namespace {

constexpr uint32_t kSaveSignature = 0x65766173;  // "save"
// Header layout: 2 bytes index, 1 byte subindex, then a 4-byte size at offset 3, all read
// little-endian.
constexpr uint32_t kEntryHeader = 7;             // index, subindex, size

// Only one walk runs at a time. check_and_start_node refuses while the state is not idle, and the
// seek loop stops as soon as a walk begins.
enum : uint8_t { kIdle = 0, kVerifying = 1, kWriting = 2 };

// The block of node n: its sub-entry of 0x1F22 when present and non-empty.
const CO_SubIndexEntry* blockOf(struct_CO_Data* d, uint8_t nodeId) {
    // Scans 0x1F22 again on every call and caches the result in d->dcfEntry. The sub-entry is
    // picked by node id directly. A block of under 4 bytes cannot hold the entry count, so it
    // counts as absent.
    uint32_t error = 0;
    CO_WriteCallback* callbacks = nullptr;
    d->dcfEntry = scanIndexOD(d, CO_INDEX_CONCISE_DCF, &error, &callbacks);
    if (d->dcfEntry == nullptr || nodeId >= d->dcfEntry->subCount) return nullptr;
    const CO_SubIndexEntry* block = &d->dcfEntry->subEntries[nodeId];
    return block->size >= 4 ? block : nullptr;
}

void stopWalk(struct_CO_Data* d, uint8_t nodeId) {
    closeSDOtransfer(d, nodeId, CO_SDO_CLIENT);
    d->nodeTable[nodeId & CO_NODE_ID_MASK].store(CO_STATE_NO_ANSWER);
    // Later boot-ups may start a walk of their own.
    d->dcfState = kIdle;
}

// Takes the first entry of nodeId's block and starts its verification.
bool beginVerification(struct_CO_Data* d, uint8_t nodeId) {
    // Returns false only when the node has no block or no first entry. A failed SDO start still
    // returns true, with the node marked as not answering.
    CO_DcfRecord record;
    if (!init_consise_dcf(d, nodeId) || !get_next_DCF_data(d, &record, nodeId)) return false;
    d->dcfState = kVerifying;
    if (readNetworkDictCallbackAI(d, nodeId, record.index, record.subIndex, 0, CheckSDOAndContinue,
                                  0) != 0)
        stopWalk(d, nodeId);
    return true;
}

// Running out of entries means every value matched, so the node is started without any write.
void verifyNext(struct_CO_Data* d, uint8_t nodeId) {
    CO_DcfRecord record;
    if (!get_next_DCF_data(d, &record, nodeId)) {
        d->dcfState = kIdle;
        start_and_seek_node(d, nodeId);
        return;
    }
    if (readNetworkDictCallbackAI(d, nodeId, record.index, record.subIndex, 0, CheckSDOAndContinue,
                                  0) != 0)
        stopWalk(d, nodeId);
}

}  // namespace

uint8_t init_consise_dcf(struct_CO_Data* d, uint8_t nodeId) {
    const CO_SubIndexEntry* block = blockOf(d, nodeId);
    if (block == nullptr) return 0;
    // Skips the 4-byte entry count. Resetting the count restarts the walk at the first entry,
    // which the switch to writing relies on.
    d->dcfCursor = static_cast<const uint8_t*>(block->data) + 4;
    d->dcfEntryCount = 0;
    return 1;
}

uint8_t get_next_DCF_data(struct_CO_Data* d, CO_DcfRecord* record, uint8_t nodeId) {
    const CO_SubIndexEntry* block = blockOf(d, nodeId);
    if (block == nullptr || d->dcfCursor == nullptr) return 0;
    const auto* start = static_cast<const uint8_t*>(block->data);
    const uint8_t* end = start + block->size;
    const uint8_t* cursor = d->dcfCursor;
    // Stops when the cursor has left the block, when no byte follows a full header, or when the
    // count in the block's first 4 bytes is reached.
    if (cursor < start || cursor + kEntryHeader >= end || d->dcfEntryCount >= getLe32(start))
        return 0;
    // Example: a block of 4+7+4 bytes with count 1. The cursor sits at start+4, so end-cursor-7 =
    // 4; size 4 is taken and the cursor lands on end.
    const uint32_t size = getLe32(cursor + 3);
    // An entry whose data would run past the block is not taken.
    if (size > uint32_t(end - cursor - kEntryHeader)) return 0;
    record->index = getLe16(cursor);
    record->subIndex = cursor[2];
    record->size = size;
    record->data = cursor + kEntryHeader;
    // The last record is kept so that CheckSDOAndContinue can compare it with the value read back.
    d->dcfSize = size;
    d->dcfData = record->data;
    d->dcfCursor = cursor + kEntryHeader + size;
    ++d->dcfEntryCount;
    return 1;
}

// Returns 0 only when no entry is left. It returns 1 even if the SDO failed to start; the walk has
// then been stopped.
uint8_t write_consise_dcf_next_entry(struct_CO_Data* d, uint8_t nodeId) {
    CO_DcfRecord record;
    if (!get_next_DCF_data(d, &record, nodeId)) return 0;
    if (writeNetworkDictCallBackAI(d, nodeId, record.index, record.subIndex, record.size, 0,
                                   record.data, CheckSDOAndContinue, 0, 0) != 0)
        stopWalk(d, nodeId);
    return 1;
}

// The node is recorded as operational right after sending, without waiting for any confirmation.
void start_node(struct_CO_Data* d, uint8_t nodeId) {
    masterSendNMTstateChange(d, nodeId, 0x01);
    d->nodeTable[nodeId & CO_NODE_ID_MASK].store(CO_STATE_OPERATIONAL);
}

// Returns 0 while a walk is busy, 2 when verification started, and 1 when the node had nothing to
// verify and was started.
uint8_t check_and_start_node(struct_CO_Data* d, uint8_t nodeId) {
    if (d->dcfState != kIdle) return 0;
    if (beginVerification(d, nodeId)) return 2;
    start_node(d, nodeId);
    return 1;
}

uint8_t start_and_seek_node(struct_CO_Data* d, uint8_t nodeId) {
    start_node(d, nodeId);
    // Visits nodes still in initialisation. Those without a block are started at once. The loop
    // ends when one starts a walk, and that walk's end seeks again.
    for (uint8_t i = 0; i < CO_NODE_TABLE_SIZE && d->dcfState == kIdle; ++i) {
        if (d->nodeTable[i].load() != CO_STATE_INITIALISATION) continue;
        if (!beginVerification(d, i)) start_node(d, i);
    }
    // Whatever the slaves did, the local node is moved to operational.
    return setState(d, CO_STATE_OPERATIONAL);
}

void CheckSDOAndContinue(struct_CO_Data* d, uint8_t nodeId) {
    uint32_t abortCode = 0;
    if (d->dcfState == kVerifying) {
        uint8_t value[4] = {};
        uint32_t size = sizeof value;
        if (getReadResultNetworkDict(d, nodeId, value, &size, &abortCode) != CO_SDO_FINISHED) {
            stopWalk(d, nodeId);
            return;
        }
        // One mismatch leads to a rewrite of the whole block, from its first entry.
        if (size == d->dcfSize && std::memcmp(value, d->dcfData, size) == 0) {
            verifyNext(d, nodeId);
            return;
        }
        if (!init_consise_dcf(d, nodeId)) {
            stopWalk(d, nodeId);
            return;
        }
        d->dcfState = kWriting;
        write_consise_dcf_next_entry(d, nodeId);
        return;
    }
    // After the last successful write, the node is started and the next booted node is sought.
    if (d->dcfState == kWriting) {
        if (getWriteResultNetworkDict(d, nodeId, &abortCode) != CO_SDO_FINISHED) {
            stopWalk(d, nodeId);
            return;
        }
        if (!write_consise_dcf_next_entry(d, nodeId)) {
            d->dcfState = kIdle;
            start_and_seek_node(d, nodeId);
        }
    }
}

// Completion goes through CheckSDOAndContinue, which does nothing while dcfState is idle.
uint8_t SaveNode(struct_CO_Data* d, uint8_t nodeId) {
    const uint32_t signature = kSaveSignature;
    return writeNetworkDictCallBackAI(d, nodeId, CO_INDEX_STORE_PARAMETERS, 1, sizeof signature, 0,
                                      &signature, CheckSDOAndContinue, 0, 0);
}
