#include "mastersdoclient.h"

#include <chrono>
#include <cstring>

#include "coprotocol.h"
#include "objectaccess.h"
#include "stackevents.h"
#include "stacklock.h"

namespace revadida {
namespace {

constexpr uint8_t kClientSide = CO_SDO_CLIENT;
constexpr uint8_t kLineFinished = CO_SDO_FINISHED;

// The transfer in progress, guarded by the stack critical section.
struct PendingTransfer {
    bool active = false;
    bool initiated = false;  // the node has answered the initiate request
    uint8_t devIndex = 0;
    uint8_t nodeId = 0;
    uint16_t index = 0;
    uint8_t subIndex = 0;
};
PendingTransfer pending;

bool isNodeId(uint8_t nodeId) { return nodeId >= 1 && nodeId <= CO_NODE_ID_MAX; }

void beginPending(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex) {
    pending = PendingTransfer{true, false, devIndex, nodeId, index, subIndex};
}

void closeTransfer(uint8_t nodeId) {
    StackLock lock;
    closeSDOtransfer(&TestMaster_Data, nodeId, kClientSide);
    pending.active = false;
}

}  // namespace

int _setNodeID(uint8_t nodeId) {
    const uint32_t clientToServer = CO_COBID_SDO_RX + nodeId;
    const uint32_t serverToClient = CO_COBID_SDO_TX + nodeId;
    struct Write {
        uint8_t subIndex;
        const void* value;
        uint32_t size;
    };
    const Write writes[] = {
        {1, &clientToServer, sizeof clientToServer},
        {2, &serverToClient, sizeof serverToClient},
        {3, &nodeId, sizeof nodeId},
    };
    StackLock lock;
    for (const Write& w : writes) {
        uint32_t size = w.size;
        if (_setODentry(&TestMaster_Data, CO_INDEX_SDO_CLIENT, w.subIndex, w.value, &size, 0, 0) !=
            0)
            return kLocalWriteRefused;
    }
    return kOk;
}

int _readSDOHelper(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex, void* value,
                   uint8_t dataType, uint32_t size, uint32_t timeoutMs) {
    if (!isNodeId(nodeId)) return kFailed;
    if (_setNodeID(nodeId) != kOk) return kLocalWriteRefused;
    {
        StackLock lock;
        beginPending(devIndex, nodeId, index, subIndex);
        const uint8_t started =
            readNetworkDict(&TestMaster_Data, nodeId, index, subIndex, dataType, 0);
        if (started != 0) {
            pending.active = false;
            return started;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    uint32_t received = 0;
    const bool done = StackEvents::instance().waitUntil(start, timeoutMs, [&] {
        uint32_t capacity = size;
        uint32_t abortCode = 0;
        StackLock lock;
        if (getReadResultNetworkDict(&TestMaster_Data, nodeId, value, &capacity, &abortCode) !=
            kLineFinished)
            return false;
        received = capacity;
        return true;
    });
    closeTransfer(nodeId);
    if (!done) return kReadTimeout;
    // A short answer must not leave the caller's old bytes behind the received ones.
    if (received < size) std::memset(static_cast<uint8_t*>(value) + received, 0, size - received);
    return kOk;
}

int _writeSDOHelper(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                    const void* value, uint8_t dataType, uint32_t size, uint32_t timeoutMs) {
    if (!isNodeId(nodeId)) return kFailed;
    if (_setNodeID(nodeId) != kOk) return kLocalWriteRefused;
    {
        StackLock lock;
        beginPending(devIndex, nodeId, index, subIndex);
        const uint8_t started =
            writeNetworkDict(&TestMaster_Data, nodeId, index, subIndex, size, dataType, value, 0);
        if (started != 0) {
            pending.active = false;
            return started;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const bool done = StackEvents::instance().waitUntil(start, timeoutMs, [&] {
        uint32_t abortCode = 0;
        StackLock lock;
        return getWriteResultNetworkDict(&TestMaster_Data, nodeId, &abortCode) == kLineFinished;
    });
    closeTransfer(nodeId);
    return done ? kOk : kWriteTimeout;
}

bool acceptSdoAnswer(uint8_t devIndex, const CO_CanFrame& frame) {
    if (!pending.active || frame.cobId != CO_COBID_SDO_TX + pending.nodeId) return true;
    if (devIndex != pending.devIndex) return false;
    if (pending.initiated) return true;
    // Until the node has answered the request, only an answer naming our object counts: an
    // initiate response or an abort. Segments and answers for other objects are leftovers of
    // an abandoned transfer.
    if (frame.len != 8) return true;  // the stack aborts malformed answers itself
    const uint8_t command = frame.data[0] >> 5;
    const bool initiateResponse = command == 2 || command == 3;
    const bool abort = command == 4;
    const uint16_t index = uint16_t(frame.data[1] | (frame.data[2] << 8));
    const bool ours = index == pending.index && frame.data[3] == pending.subIndex;
    if (!ours || !(initiateResponse || abort)) return false;
    pending.initiated = initiateResponse;
    return true;
}

}  // namespace revadida
