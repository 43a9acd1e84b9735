#include "mastersdoclient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "answerledger.h"
#include "coprotocol.h"
#include "expectedanswer.h"
#include "frameconversion.h"
#include "objectaccess.h"
#include "stackevents.h"
#include "stacklock.h"

namespace revadida {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kClientSide = CO_SDO_CLIENT;
constexpr uint8_t kLineFinished = CO_SDO_FINISHED;
constexpr uint8_t kAbortedByServer = CO_SDO_ABORTED_BY_PEER;
constexpr uint8_t kAbortedLocally = CO_SDO_ABORTED_LOCALLY;

// The transfer in progress, guarded by the stack critical section.
struct PendingTransfer {
    bool active = false;
    uint8_t devIndex = 0;
    uint8_t nodeId = 0;
    uint16_t index = 0;
    uint8_t subIndex = 0;
    uint32_t timeoutMs = 0;  // of the call that runs it: the margin of its requests
    uint64_t number = 0;     // its requests carry it in the ledger
    bool undecided = false;  // an answer came that it cannot tell for its own
};
PendingTransfer pending;
uint64_t transfersStarted = 0;

// Every server's requests and answers, guarded by the stack critical section.
AnswerLedger ledger;

bool isNodeId(uint8_t nodeId) { return nodeId >= 1 && nodeId <= CO_NODE_ID_MAX; }

// Caller holds the stack critical section: the transfer's line is freed and nothing is pending.
void closeTransfer(uint8_t nodeId) {
    closeSDOtransfer(&TestMaster_Data, nodeId, kClientSide);
    pending.active = false;
    ledger.setInProgress(0);
}

// The caller's time-out has passed: the server is told (SDO time-out abort). An answer it still
// owes stays counted in the ledger.
void abandonTransfer(uint8_t nodeId) {
    StackLock lock;
    pending.active = false;
    ledger.setInProgress(0);
    abortSDOtransfer(&TestMaster_Data, nodeId, CO_ABORT_TIMEOUT);
}

// Waits, before the call's deadline, until a transfer whose first request asks for first may go
// to the server (docs/sdo-timeouts.md). false: the deadline came first, nothing may be sent.
bool waitForTurn(const AnswerLedger::Server& server, const ExpectedAnswer& first,
                 Clock::time_point deadline) {
    const auto mayAsk = [&](Clock::time_point& changeAt) {
        StackLock lock;
        return ledger.mayAsk(server, first, Clock::now(), changeAt);
    };
    // Nothing else asks the server meanwhile: every transfer runs under the device lock. Its
    // frames wake the wait; the lapse of an owed answer is looked at again.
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

// One transfer of (index, subIndex) to nodeId on devIndex: waits until the server may be asked
// for first, points the client at it, starts the transfer with start() (inside the stack critical
// section) and waits for its end, polling the line with result() (the stack's state of the
// transfer). 0 when the server's answer finished it; 6 or the stack's refusal to start (254,
// 255); timeoutStatus when the deadline came first, the server aborted, the stack aborted on a
// protocol error, or an answer came that cannot be told for this transfer's own.
template <class Start, class Result>
int runTransfer(uint8_t devIndex, uint8_t nodeId, const ExpectedAnswer& first, uint16_t index,
                uint8_t subIndex, uint32_t timeoutMs, int timeoutStatus, Start start,
                Result result) {
    if (!isNodeId(nodeId)) return kFailed;
    const auto deadline = StackEvents::deadlineAfter(Clock::now(), timeoutMs);
    const AnswerLedger::Server server{devIndex, nodeId};
    if (!waitForTurn(server, first, deadline)) return timeoutStatus;
    if (_setNodeID(nodeId) != kOk) return kLocalWriteRefused;
    {
        StackLock lock;
        pending =
            PendingTransfer{true, devIndex, nodeId, index, subIndex, timeoutMs, ++transfersStarted};
        ledger.setInProgress(pending.number);
        const uint8_t started = start();
        if (started != 0) {
            pending.active = false;
            ledger.setInProgress(0);
            return started;
        }
    }
    bool finished = false;
    const bool ended = StackEvents::instance().waitUntil(deadline, [&] {
        StackLock lock;
        // The line is closed without a word to the server: it has answered.
        if (pending.undecided) {
            closeTransfer(nodeId);
            return true;
        }
        const uint8_t state = result();
        if (state != kLineFinished && state != kAbortedByServer && state != kAbortedLocally)
            return false;
        finished = state == kLineFinished;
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
    const ExpectedAnswer first(ExpectedAnswer::Step::UploadInitiate, index, subIndex);
    const int status = runTransfer(
        devIndex, nodeId, first, index, subIndex, timeoutMs, kReadTimeout,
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
    const ExpectedAnswer first(ExpectedAnswer::Step::DownloadInitiate, index, subIndex);
    return runTransfer(
        devIndex, nodeId, first, index, subIndex, timeoutMs, kWriteTimeout,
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
    ExpectedAnswer expected;
    if (!pending.active || devIndex != pending.devIndex ||
        frame.cobId != CO_COBID_SDO_RX + pending.nodeId ||
        !ExpectedAnswer::of(frame.data, pending.index, pending.subIndex, expected))
        return;
    ledger.noteRequest({devIndex, pending.nodeId}, expected, Clock::now(), pending.timeoutMs,
                       pending.number);
}

void adapterClosed(uint8_t devIndex) { ledger.adapterClosed(devIndex); }

bool acceptSdoAnswer(uint8_t devIndex, const CO_CanFrame& frame) {
    if (frame.cobId <= CO_COBID_SDO_TX || frame.cobId > CO_COBID_SDO_TX + CO_NODE_ID_MAX)
        return true;
    // Every SDO frame has 8 bytes: a shorter one answers nothing.
    if (frame.len != kMaxDataBytes) return false;
    const auto nodeId = uint8_t(frame.cobId - CO_COBID_SDO_TX);
    switch (ledger.takeAnswer({devIndex, nodeId}, frame.data, Clock::now())) {
        case AnswerLedger::Verdict::InProgress:
            return true;
        case AnswerLedger::Verdict::Undecided:
            pending.undecided = true;
            return false;
        case AnswerLedger::Verdict::Owed:
        case AnswerLedger::Verdict::Unasked:
            return false;
    }
    return false;
}

}  // namespace revadida
