#include "mastersdoclient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "answerledger.h"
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
constexpr uint8_t kSdoAbortCommand = 0x80;  // an abort frame asks for no answer
// The margin of a request (docs/sdo-timeouts.md): its answer is known for its own when it comes
// within kMarginFactor times the time-out of its call after the request was sent, and at least
// within the time-out plus kMinMarginExtraMs.
constexpr uint64_t kMarginFactor = 3;
constexpr uint64_t kMinMarginExtraMs = 20;

// The transfer in progress, guarded by the stack critical section.
struct PendingTransfer {
    bool active = false;
    uint8_t devIndex = 0;
    uint8_t nodeId = 0;
    uint32_t timeoutMs = 0;  // of the call that runs it: the margin of its requests
};
PendingTransfer pending;

// Every server's requests and answers, guarded by the stack critical section.
AnswerLedger ledger;

bool isNodeId(uint8_t nodeId) { return nodeId >= 1 && nodeId <= CO_NODE_ID_MAX; }

milliseconds marginOf(uint32_t timeoutMs) {
    return milliseconds(std::max(kMarginFactor * timeoutMs, timeoutMs + kMinMarginExtraMs));
}

// Caller holds the stack critical section: the transfer's line is freed and nothing is pending.
void closeTransfer(uint8_t nodeId) {
    closeSDOtransfer(&TestMaster_Data, nodeId, kClientSide);
    pending.active = false;
}

// The caller's time-out has passed: the server is told (SDO time-out abort). An answer it still
// owes stays counted in the ledger.
void abandonTransfer(uint8_t nodeId) {
    StackLock lock;
    pending.active = false;
    abortSDOtransfer(&TestMaster_Data, nodeId, CO_ABORT_TIMEOUT);
}

// Waits, before the call's deadline, until a request may go to the server: it owes no answer
// and is in step (docs/sdo-timeouts.md). false: the deadline came first, nothing may be sent.
bool waitInStep(const AnswerLedger::Server& server, Clock::time_point deadline) {
    const auto mayAsk = [&server](Clock::time_point& changeAt) {
        StackLock lock;
        return ledger.mayAsk(server, Clock::now(), changeAt);
    };
    // Nothing else asks the server meanwhile: every transfer runs under the device lock. Its
    // frames wake the wait; the end of a margin or of a quiet time is looked at again.
    for (;;) {
        Clock::time_point changeAt = deadline;
        if (mayAsk(changeAt)) return true;
        const bool ready = StackEvents::instance().waitUntil(std::min(changeAt, deadline), [&] {
            Clock::time_point ignored;
            return mayAsk(ignored);
        });
        if (ready) return true;
        if (Clock::now() >= deadline) return false;
    }
}

// One transfer to nodeId on devIndex: waits until the server may be asked, points the client at
// it, starts the transfer with start() (inside the stack critical section) and waits for its end,
// polling the line with result() (the stack's state of the transfer). 0 when the server's answer
// finished it; 6 or the stack's refusal to start (254, 255); timeoutStatus when the deadline came
// first, the server aborted, or the answer cannot be told for this request's own.
template <class Start, class Result>
int runTransfer(uint8_t devIndex, uint8_t nodeId, uint32_t timeoutMs, int timeoutStatus,
                Start start, Result result) {
    if (!isNodeId(nodeId)) return kFailed;
    const auto deadline = StackEvents::deadlineAfter(Clock::now(), timeoutMs);
    const AnswerLedger::Server server{devIndex, nodeId};
    if (!waitInStep(server, deadline)) return timeoutStatus;
    if (_setNodeID(nodeId) != kOk) return kLocalWriteRefused;
    {
        StackLock lock;
        pending = PendingTransfer{true, devIndex, nodeId, timeoutMs};
        const uint8_t started = start();
        if (started != 0) {
            pending.active = false;
            return started;
        }
    }
    bool finished = false;
    const bool ended = StackEvents::instance().waitUntil(deadline, [&] {
        StackLock lock;
        const uint8_t state = result();
        if (state != kLineFinished && state != kAbortedByServer) return false;
        // The server answered more often than it was asked while this transfer ran: the answer
        // that finished the line may be another request's.
        finished = state == kLineFinished && !ledger.outOfStep(server);
        closeTransfer(nodeId);
        return true;
    });
    if (!ended) abandonTransfer(nodeId);
    return finished ? kOk : timeoutStatus;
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
    // The stack copies an answer out as soon as the line finishes, also one that the transfer
    // then cannot tell for its own; the caller's value is written only when the read succeeds.
    std::vector<uint8_t> answer(size);
    uint32_t received = 0;
    const int status = runTransfer(
        devIndex, nodeId, timeoutMs, kReadTimeout,
        [&] { return readNetworkDict(&TestMaster_Data, nodeId, index, subIndex, dataType, 0); },
        [&] {
            uint32_t capacity = size;
            uint32_t abortCode = 0;
            const uint8_t state = getReadResultNetworkDict(&TestMaster_Data, nodeId, answer.data(),
                                                           &capacity, &abortCode);
            received = capacity;
            return state;
        });
    if (status != kOk) return status;
    // A short answer must not leave the caller's old bytes behind the received ones.
    std::memcpy(value, answer.data(), std::min(received, size));
    if (received < size) std::memset(static_cast<uint8_t*>(value) + received, 0, size - received);
    return status;
}

int _writeSDOHelper(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                    const void* value, uint8_t dataType, uint32_t size, uint32_t timeoutMs) {
    return runTransfer(
        devIndex, nodeId, timeoutMs, kWriteTimeout,
        [&] {
            return writeNetworkDict(&TestMaster_Data, nodeId, index, subIndex, size, dataType,
                                    value, 0);
        },
        [&] {
            uint32_t abortCode = 0;
            return getWriteResultNetworkDict(&TestMaster_Data, nodeId, &abortCode);
        });
}

void noteRequestFrame(uint8_t devIndex, const CO_CanFrame& frame) {
    if (!pending.active || devIndex != pending.devIndex ||
        frame.cobId != CO_COBID_SDO_RX + pending.nodeId || frame.data[0] == kSdoAbortCommand)
        return;
    ledger.noteRequest({devIndex, pending.nodeId}, Clock::now(), marginOf(pending.timeoutMs));
}

void forgetAdapterAnswers(uint8_t devIndex) { ledger.forgetAdapter(devIndex); }

bool acceptSdoAnswer(uint8_t devIndex, const CO_CanFrame& frame) {
    if (frame.cobId <= CO_COBID_SDO_TX || frame.cobId > CO_COBID_SDO_TX + CO_NODE_ID_MAX)
        return true;
    const auto nodeId = uint8_t(frame.cobId - CO_COBID_SDO_TX);
    if (!ledger.takeAnswer({devIndex, nodeId}, Clock::now())) return false;
    // An answer owed to a request whose call gave up is dropped unseen; of the answers of the
    // transfer's own server, the stack takes only those its transfer expects.
    return pending.active && devIndex == pending.devIndex && nodeId == pending.nodeId;
}

}  // namespace revadida
