#include "mastersdoclient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "answerledger.h"
#include "coprotocol.h"
#include "expectedanswer.h"
#include "frameconversion.h"
#include "hooks.h"
#include "objectaccess.h"
#include "sdoexchange.h"
#include "stackevents.h"
#include "stacklock.h"
#include "tarvo_log.h"

namespace revadida {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kClientSide = CO_SDO_CLIENT;
constexpr uint8_t kLineFinished = CO_SDO_FINISHED;
constexpr uint8_t kAbortedByServer = CO_SDO_ABORTED_BY_PEER;
constexpr uint8_t kAbortedLocally = CO_SDO_ABORTED_LOCALLY;
// The stack's refusal to start a transfer whose request the adapter refused: a marker the adapter
// refused ends the call with it.
constexpr int kRequestRefused = 0xFF;

// The transfer in progress, guarded by the stack critical section.
struct PendingTransfer {
    bool active = false;
    uint8_t devIndex = 0;
    uint8_t nodeId = 0;
    uint16_t index = 0;
    uint8_t subIndex = 0;
    uint64_t number = 0;         // its requests carry it in the ledger
    bool started = false;        // the stack has its line: its first request went out
    bool sendingMarker = false;  // the frame going out is the call's marker, not the stack's
    // When the stack was handed the latest frame of the transfer's server (the library's clock;
    // max: none yet). Every end of a transfer but the stack's own time-out (which fails it
    // anyway) comes with such a frame: it is the moment the transfer ended, whenever its caller
    // gets to look.
    Clock::time_point lastTaken = Clock::time_point::max();
};
PendingTransfer pending;
uint64_t transfersStarted = 0;

// Every server's requests and answers, guarded by the stack critical section. Its probes are
// drawn from a seed of this process's own, so that another process of the library draws others.
AnswerLedger ledger{std::random_device{}()};
// The servers that do not answer probes as asked, logged once each. Guarded by the stack
// critical section.
std::set<AnswerLedger::Server> loggedProbeService;

bool isNodeId(uint8_t nodeId) { return nodeId >= 1 && nodeId <= CO_NODE_ID_MAX; }

// Caller holds the stack critical section: nothing is pending any more.
void endPending() {
    pending.active = false;
    ledger.setInProgress(0);
}

// Caller holds the stack critical section: the transfer's line is freed and nothing is pending.
void closeTransfer(uint8_t nodeId) {
    closeSDOtransfer(&TestMaster_Data, nodeId, kClientSide);
    endPending();
}

// The caller's deadline came with the transfer in progress: the server is told (SDO time-out
// abort). An answer it still owes stays counted in the ledger. A transfer whose end came at or
// after the deadline has its line closed already, and nothing is sent.
void abandonTransfer(uint8_t nodeId) {
    StackLock lock;
    endPending();
    abortSDOtransfer(&TestMaster_Data, nodeId, CO_ABORT_TIMEOUT);
}

// The client's hands for one transfer of the stack (sdoexchange.h): start() starts it inside the
// stack critical section, result() polls the stack's state of it.
template <class Start, class Result>
class StackExchange {
public:
    StackExchange(Clock::time_point deadline, uint8_t nodeId, Start start, Result result)
        : deadline_(deadline), nodeId_(nodeId), start_(start), result_(result) {}

    StackLock hold() const { return StackLock(); }

    // The stack sends SDO frames only in the pre-operational and operational states.
    bool maySend() const {
        const CO_NodeState state = getState(&TestMaster_Data);
        return state == CO_STATE_PRE_OPERATIONAL || state == CO_STATE_OPERATIONAL;
    }

    bool sendMarker(const ExpectedAnswer& marker) {
        CO_CanFrame frame{};
        frame.cobId = uint16_t(CO_COBID_SDO_RX + nodeId_);
        frame.len = kMaxDataBytes;
        frame.data[0] = uint8_t(CO_SDO_CCS_UPLOAD_INIT << CO_SDO_SPECIFIER_SHIFT);
        frame.data[1] = uint8_t(marker.index());
        frame.data[2] = uint8_t(marker.index() >> 8);
        frame.data[3] = marker.subIndex();
        pending.sendingMarker = true;
        const bool sent = driver_canSend(&frame) == 0;
        pending.sendingMarker = false;
        return sent;
    }

    int start() {
        if (_setNodeID(nodeId_) != kOk) return kLocalWriteRefused;
        pending.started = true;
        return start_();
    }

    template <class Ready>
    bool waitUntil(Ready ready) {
        return StackEvents::instance().waitUntil(deadline_, ready);
    }

    // When the transfer ended: the moment the stack took the latest frame of its server (the
    // moment seen when it took none); nothing while it is in progress. The line is closed as
    // soon as the transfer ended.
    StackEvents::Happened ended() {
        StackLock lock;
        const uint8_t state = result_();
        if (state != kLineFinished && state != kAbortedByServer && state != kAbortedLocally)
            return std::nullopt;
        finished_ = state == kLineFinished;
        const Clock::time_point at = std::min(pending.lastTaken, StackEvents::instance().now());
        closeTransfer(nodeId_);
        return at;
    }

    bool finished() const { return finished_; }

private:
    const Clock::time_point deadline_;
    const uint8_t nodeId_;
    Start start_;
    Result result_;
    bool finished_ = false;
};

// One transfer of (index, subIndex) to nodeId on devIndex, its first request asking for first:
// start() starts it (inside the stack critical section) and result() polls the stack's state of
// it, until it ends or the deadline comes (sdoexchange.h). 0 when the server's answer finished
// it before the deadline, however late the caller got to look; 6 or the stack's refusal to start
// (254, 255; 255 also when the adapter refused a marker); timeoutStatus when it ended at or after
// the deadline or was still in progress then, the server aborted, or the stack aborted on a
// protocol error.
template <class Start, class Result>
int runTransfer(uint8_t devIndex, uint8_t nodeId, const ExpectedAnswer& first, uint16_t index,
                uint8_t subIndex, uint32_t timeoutMs, int timeoutStatus, Start start,
                Result result) {
    if (!isNodeId(nodeId)) return kFailed;
    StackExchange<Start, Result> io(
        StackEvents::deadlineAfter(StackEvents::instance().now(), timeoutMs), nodeId, start,
        result);
    {
        StackLock lock;
        pending = PendingTransfer{true, devIndex, nodeId, index, subIndex, ++transfersStarted};
        ledger.setInProgress(pending.number);
    }
    int refusal = 0;
    switch (runExchange(ledger, {devIndex, nodeId}, first, io, refusal)) {
        case ExchangeEnd::Ended:
            return io.finished() ? kOk : timeoutStatus;
        case ExchangeEnd::TimedOut:
            abandonTransfer(nodeId);
            return timeoutStatus;
        case ExchangeEnd::MarkerRefused:
            refusal = kRequestRefused;
            break;
        case ExchangeEnd::Refused:
            break;
    }
    StackLock lock;
    endPending();
    return refusal;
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
    uint8_t nodeId = 0;
    if (!isRequestToNode(frame, nodeId)) return;
    const AnswerLedger::Server server{devIndex, nodeId};
    const bool ofTransfer =
        pending.active && devIndex == pending.devIndex && nodeId == pending.nodeId;
    ExpectedAnswer expected;
    if (!ofTransfer) {
        ledger.noteRawRequest(server, frame.data, frame.len);
    } else if (ExpectedAnswer::of(frame.data, pending.index, pending.subIndex, expected)) {
        if (pending.sendingMarker)
            ledger.noteMarker(server, expected);
        else
            ledger.noteRequest(server, expected, pending.number);
    }
}

bool isRequestToNode(const CO_CanFrame& frame, uint8_t& nodeId) {
    if (frame.cobId <= CO_COBID_SDO_RX || frame.cobId > CO_COBID_SDO_RX + CO_NODE_ID_MAX)
        return false;
    nodeId = uint8_t(frame.cobId - CO_COBID_SDO_RX);
    return true;
}

void noteRawRequest(uint8_t devIndex, const CO_CanFrame& frame) {
    uint8_t nodeId = 0;
    if (isRequestToNode(frame, nodeId))
        ledger.noteRawRequest({devIndex, nodeId}, frame.data, frame.len);
}

void adapterClosed(uint8_t devIndex) { ledger.adapterClosed(devIndex); }

const CO_CanFrame* sdoFrameForStack(uint8_t devIndex, const CO_CanFrame& frame) {
    uint8_t requestedNode = 0;
    if (isRequestToNode(frame, requestedNode)) {
        // Another client on the bus asks the node: its answer is on the node's answer
        // identifier too.
        ledger.noteOtherRequest({devIndex, requestedNode}, frame.data, frame.len);
        return &frame;
    }
    if (frame.cobId <= CO_COBID_SDO_TX || frame.cobId > CO_COBID_SDO_TX + CO_NODE_ID_MAX)
        return &frame;
    const auto nodeId = uint8_t(frame.cobId - CO_COBID_SDO_TX);
    // Every SDO frame has 8 bytes: a shorter one answers nothing. From the server of the transfer
    // in progress it ends that transfer as the stack ends it (an abort of its own).
    if (frame.len != kMaxDataBytes) {
        const bool ofTransfer = pending.active && pending.started && devIndex == pending.devIndex &&
                                nodeId == pending.nodeId;
        if (!ofTransfer) return nullptr;
        pending.lastTaken = StackEvents::instance().now();
        return &frame;
    }
    const AnswerLedger::Server server{devIndex, nodeId};
    const AnswerLedger::Verdict verdict = ledger.takeAnswer(server, frame.data);
    const AnswerLedger::ProbeService service = ledger.probeService(server);
    if (service != AnswerLedger::ProbeService::AsAsked && loggedProbeService.insert(server).second)
        LOG_Helper("revadida", tarvo::LogLevel::WARN, __FILE__, __LINE__).getSS()
            << "node " << int(nodeId) << " on device " << int(devIndex)
            << " does not answer probes as CiA 301 asks: "
            << (service == AnswerLedger::ProbeService::WithoutProbes
                    ? "its calls go without probes"
                    : "its calls fail while it may owe answers to requests not heard");
    if (verdict != AnswerLedger::Verdict::Deliver) return nullptr;
    // Only the answer to the latest request of the transfer in progress is delivered.
    pending.lastTaken = StackEvents::instance().now();
    return &frame;
}

}  // namespace revadida
