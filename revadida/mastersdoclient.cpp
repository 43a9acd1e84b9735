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
constexpr uint8_t kAbortedByServer = CO_SDO_ABORTED_BY_PEER;
constexpr uint8_t kAnswerOwed = 1;  // abortSDOtransfer: the server had not answered yet
constexpr uint8_t kNoLine = 0xFF;   // abortSDOtransfer: the stack's own time-out freed the line
// The margin of a request (docs/sdo-timeouts.md): its answer is known for a stale one when it
// comes within kMarginFactor times the time-out of its call after the request was sent, and at
// least within the time-out plus kMinMarginExtraMs.
constexpr uint64_t kMarginFactor = 3;
constexpr uint64_t kMinMarginExtraMs = 20;

// The transfer in progress, guarded by the stack critical section.
struct PendingTransfer {
    bool active = false;
    uint8_t devIndex = 0;
    uint8_t nodeId = 0;
    Clock::time_point lastRequestAt;  // when its latest request was handed to the adapter
};
PendingTransfer pending;

// A server that owes answers to requests whose calls gave up (docs/sdo-timeouts.md): every
// frame from it is one of them and is dropped unseen, and no request goes to it while one of
// them can still come within its margin. Guarded by the stack critical section.
struct OwedAnswers {
    uint32_t count = 0;         // requests that timed out and have not been answered
    Clock::time_point quietAt;  // the end of the margin of the latest of them
};
using ServerKey = std::pair<uint8_t, uint8_t>;  // adapter, node id
std::map<ServerKey, OwedAnswers> owed;

bool isNodeId(uint8_t nodeId) { return nodeId >= 1 && nodeId <= CO_NODE_ID_MAX; }

milliseconds marginOf(uint32_t timeoutMs) {
    return milliseconds(std::max(kMarginFactor * timeoutMs, timeoutMs + kMinMarginExtraMs));
}

// Caller holds the stack critical section: the transfer's line is freed and nothing is pending.
void closeTransfer(uint8_t nodeId) {
    closeSDOtransfer(&TestMaster_Data, nodeId, kClientSide);
    pending.active = false;
}

// The caller's time-out has passed: the server is told (SDO time-out abort), and when it still
// owes an answer to the transfer's latest request, that answer is counted against it.
void abandonTransfer(uint8_t devIndex, uint8_t nodeId, uint32_t timeoutMs) {
    StackLock lock;
    pending.active = false;
    const uint8_t ended = abortSDOtransfer(&TestMaster_Data, nodeId, CO_ABORT_TIMEOUT);
    if (ended != kAnswerOwed && ended != kNoLine) return;
    OwedAnswers& server = owed[{devIndex, nodeId}];
    ++server.count;
    server.quietAt = std::max(server.quietAt, pending.lastRequestAt + marginOf(timeoutMs));
}

// Waits, before the call's deadline, until the server of nodeId on devIndex owes no answer that
// can still come within its margin. false: the deadline came first, nothing may be sent.
bool waitQuiet(uint8_t devIndex, uint8_t nodeId, Clock::time_point deadline) {
    const ServerKey key{devIndex, nodeId};
    Clock::time_point quietAt;
    {
        StackLock lock;
        const auto found = owed.find(key);
        if (found == owed.end()) return true;
        quietAt = found->second.quietAt;
    }
    // Nothing adds to the count meanwhile: every transfer runs under the device lock.
    const bool answered = StackEvents::instance().waitUntil(std::min(quietAt, deadline), [&] {
        StackLock lock;
        return owed.count(key) == 0;
    });
    if (answered) return true;
    if (quietAt >= deadline) return false;
    StackLock lock;
    owed.erase(key);
    return true;
}

// Starts a transfer with start() inside the stack critical section; 0 or the stack's refusal.
template <class Start>
uint8_t beginTransfer(uint8_t devIndex, uint8_t nodeId, Start start) {
    StackLock lock;
    pending = PendingTransfer{true, devIndex, nodeId, Clock::now()};
    const uint8_t started = start();
    if (started != 0) pending.active = false;
    return started;
}

// Waits for the transfer's end, polling the line with result() (the stack's state of the
// transfer). true: the transfer ended before the deadline, with the server's answer or its
// abort (finished tells which), and the line is free; false: the deadline came first and the
// transfer was abandoned.
template <class Result>
bool awaitTransfer(uint8_t devIndex, uint8_t nodeId, Clock::time_point deadline, uint32_t timeoutMs,
                   bool& finished, Result result) {
    const bool ended = StackEvents::instance().waitUntil(deadline, [&] {
        StackLock lock;
        const uint8_t state = result();
        if (state != kLineFinished && state != kAbortedByServer) return false;
        finished = state == kLineFinished;
        closeTransfer(nodeId);
        return true;
    });
    if (!ended) abandonTransfer(devIndex, nodeId, timeoutMs);
    return ended;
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
    const auto deadline = StackEvents::deadlineAfter(Clock::now(), timeoutMs);
    if (!waitQuiet(devIndex, nodeId, deadline)) return kReadTimeout;
    if (_setNodeID(nodeId) != kOk) return kLocalWriteRefused;
    const uint8_t started = beginTransfer(devIndex, nodeId, [&] {
        return readNetworkDict(&TestMaster_Data, nodeId, index, subIndex, dataType, 0);
    });
    if (started != 0) return started;
    uint32_t received = 0;
    bool finished = false;
    if (!awaitTransfer(devIndex, nodeId, deadline, timeoutMs, finished,
                       [&] {
                           uint32_t capacity = size;
                           uint32_t abortCode = 0;
                           const uint8_t state = getReadResultNetworkDict(
                               &TestMaster_Data, nodeId, value, &capacity, &abortCode);
                           received = capacity;
                           return state;
                       }) ||
        !finished)
        return kReadTimeout;
    // A short answer must not leave the caller's old bytes behind the received ones.
    if (received < size) std::memset(static_cast<uint8_t*>(value) + received, 0, size - received);
    return kOk;
}

int _writeSDOHelper(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                    const void* value, uint8_t dataType, uint32_t size, uint32_t timeoutMs) {
    if (!isNodeId(nodeId)) return kFailed;
    const auto deadline = StackEvents::deadlineAfter(Clock::now(), timeoutMs);
    if (!waitQuiet(devIndex, nodeId, deadline)) return kWriteTimeout;
    if (_setNodeID(nodeId) != kOk) return kLocalWriteRefused;
    const uint8_t started = beginTransfer(devIndex, nodeId, [&] {
        return writeNetworkDict(&TestMaster_Data, nodeId, index, subIndex, size, dataType, value,
                                0);
    });
    if (started != 0) return started;
    bool finished = false;
    if (!awaitTransfer(devIndex, nodeId, deadline, timeoutMs, finished,
                       [&] {
                           uint32_t abortCode = 0;
                           return getWriteResultNetworkDict(&TestMaster_Data, nodeId, &abortCode);
                       }) ||
        !finished)
        return kWriteTimeout;
    return kOk;
}

void noteSentFrame(uint8_t devIndex, uint16_t cobId) {
    if (pending.active && devIndex == pending.devIndex && cobId == CO_COBID_SDO_RX + pending.nodeId)
        pending.lastRequestAt = Clock::now();
}

bool acceptSdoAnswer(uint8_t devIndex, const CO_CanFrame& frame) {
    if (frame.cobId > CO_COBID_SDO_TX && frame.cobId <= CO_COBID_SDO_TX + CO_NODE_ID_MAX) {
        // No transfer to a server that owes answers runs, so its frame is one of them.
        const auto found = owed.find({devIndex, uint8_t(frame.cobId - CO_COBID_SDO_TX)});
        if (found != owed.end()) {
            if (--found->second.count == 0) owed.erase(found);
            return false;
        }
    }
    if (!pending.active || frame.cobId != CO_COBID_SDO_TX + pending.nodeId) return true;
    // The stack takes, of the answers of the node in question, only those its transfer expects.
    return devIndex == pending.devIndex;
}

}  // namespace revadida
