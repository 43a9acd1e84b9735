#include "mastersdoclient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <utility>

#include "coprotocol.h"
#include "objectaccess.h"
#include "stackevents.h"
#include "stacklock.h"

namespace revadida {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint8_t kClientSide = CO_SDO_CLIENT;
constexpr uint8_t kLineFinished = CO_SDO_FINISHED;
constexpr uint8_t kAnswerOwed = 1;  // abortSDOtransfer: the server had not answered yet
constexpr uint64_t kMinSettleMs = 20;

// The transfer in progress, guarded by the stack critical section.
struct PendingTransfer {
    bool active = false;
    uint8_t devIndex = 0;
    uint8_t nodeId = 0;
};
PendingTransfer pending;

// Servers whose transfer timed out, by adapter and node id, with the end of their settling
// period (docs/sdo-timeouts.md). While a server settles, every frame from it is stale: the first
// one (the answer it owed) ends the settling, and no request goes to it before the end. Guarded
// by the stack critical section.
using ServerKey = std::pair<uint8_t, uint8_t>;
std::map<ServerKey, Clock::time_point> settling;

bool isNodeId(uint8_t nodeId) { return nodeId >= 1 && nodeId <= CO_NODE_ID_MAX; }

void beginPending(uint8_t devIndex, uint8_t nodeId) {
    pending = PendingTransfer{true, devIndex, nodeId};
}

void closeTransfer(uint8_t nodeId) {
    StackLock lock;
    closeSDOtransfer(&TestMaster_Data, nodeId, kClientSide);
    pending.active = false;
}

// The caller's time-out has passed: the server is told (SDO time-out abort), and when it still
// owed an answer it settles for twice the time-out, at least kMinSettleMs. (0xFF: the stack's
// own time-out had already aborted the transfer, the answer is owed as well.)
void abandonTransfer(uint8_t devIndex, uint8_t nodeId, uint32_t timeoutMs) {
    StackLock lock;
    const uint8_t ended = abortSDOtransfer(&TestMaster_Data, nodeId, CO_ABORT_TIMEOUT);
    pending.active = false;
    if (ended == kAnswerOwed || ended == 0xFF) {
        const uint64_t settleMs = std::max(2 * uint64_t(timeoutMs), kMinSettleMs);
        settling[{devIndex, nodeId}] = Clock::now() + milliseconds(settleMs);
    }
}

// Waits, inside the caller's time-out (counted from start), until the server of nodeId on
// devIndex has settled. false: the time-out came first, nothing may be sent.
bool waitSettled(uint8_t devIndex, uint8_t nodeId, Clock::time_point start, uint32_t timeoutMs) {
    const ServerKey key{devIndex, nodeId};
    Clock::time_point until;
    {
        StackLock lock;
        const auto found = settling.find(key);
        if (found == settling.end()) return true;
        until = found->second;
    }
    const auto settleMs = std::chrono::ceil<milliseconds>(until - start).count();
    const bool endsFirst = settleMs < int64_t(timeoutMs);
    const uint32_t limitMs = endsFirst ? uint32_t(std::max<int64_t>(settleMs, 0)) : timeoutMs;
    const bool answered = StackEvents::instance().waitUntil(start, limitMs, [&] {
        StackLock lock;
        return settling.count(key) == 0;
    });
    if (answered) return true;
    if (!endsFirst) return false;
    StackLock lock;
    settling.erase(key);
    return true;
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
    const auto start = Clock::now();
    if (!waitSettled(devIndex, nodeId, start, timeoutMs)) return kReadTimeout;
    if (_setNodeID(nodeId) != kOk) return kLocalWriteRefused;
    {
        StackLock lock;
        beginPending(devIndex, nodeId);
        const uint8_t started =
            readNetworkDict(&TestMaster_Data, nodeId, index, subIndex, dataType, 0);
        if (started != 0) {
            pending.active = false;
            return started;
        }
    }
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
    if (!done) {
        abandonTransfer(devIndex, nodeId, timeoutMs);
        return kReadTimeout;
    }
    closeTransfer(nodeId);
    // A short answer must not leave the caller's old bytes behind the received ones.
    if (received < size) std::memset(static_cast<uint8_t*>(value) + received, 0, size - received);
    return kOk;
}

int _writeSDOHelper(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                    const void* value, uint8_t dataType, uint32_t size, uint32_t timeoutMs) {
    if (!isNodeId(nodeId)) return kFailed;
    const auto start = Clock::now();
    if (!waitSettled(devIndex, nodeId, start, timeoutMs)) return kWriteTimeout;
    if (_setNodeID(nodeId) != kOk) return kLocalWriteRefused;
    {
        StackLock lock;
        beginPending(devIndex, nodeId);
        const uint8_t started =
            writeNetworkDict(&TestMaster_Data, nodeId, index, subIndex, size, dataType, value, 0);
        if (started != 0) {
            pending.active = false;
            return started;
        }
    }
    const bool done = StackEvents::instance().waitUntil(start, timeoutMs, [&] {
        uint32_t abortCode = 0;
        StackLock lock;
        return getWriteResultNetworkDict(&TestMaster_Data, nodeId, &abortCode) == kLineFinished;
    });
    if (!done) {
        abandonTransfer(devIndex, nodeId, timeoutMs);
        return kWriteTimeout;
    }
    closeTransfer(nodeId);
    return kOk;
}

bool acceptSdoAnswer(uint8_t devIndex, const CO_CanFrame& frame) {
    if (frame.cobId > CO_COBID_SDO_TX && frame.cobId <= CO_COBID_SDO_TX + CO_NODE_ID_MAX) {
        // No transfer to a settling server runs, so its frame is stale; the first ends settling.
        const auto found = settling.find({devIndex, uint8_t(frame.cobId - CO_COBID_SDO_TX)});
        if (found != settling.end()) {
            settling.erase(found);
            return false;
        }
    }
    if (!pending.active || frame.cobId != CO_COBID_SDO_TX + pending.nodeId) return true;
    // The stack takes, of the answers of the node in question, only those its transfer expects.
    return devIndex == pending.devIndex;
}

}  // namespace revadida
