// NMT commands, node state and raw frames of a Director.
#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

#include "candrv.h"
#include "director.h"
#include "frameconversion.h"
#include "mastersdoclient.h"
#include "objectaccess.h"
#include "stackevents.h"
#include "stacklock.h"

namespace revadida {
namespace {

using Clock = StackEvents::Clock;

constexpr uint8_t kStackRefused = 0xFF;

// The node table is atomic: read without the stack critical section, so that callbacks (which
// may run while another thread holds it) can ask for a node's state.
revadida_NodeState tableEntry(uint8_t nodeId) {
    return revadida_NodeState(::getNodeState(&TestMaster_Data, nodeId));
}

// When each node's entry became known since a request cleared it: the moment the receive thread
// dispatched the node's frame that set it (the library's clock; max: no frame did). Written inside
// the stack critical section, read by waiting callers without it.
std::array<std::atomic<Clock::time_point>, CO_NODE_TABLE_SIZE> knownSince;

// The stack's report of a node's new state, before it enters it in the table, on the receive
// thread that dispatches the node's frame (inside the stack critical section).
void nodeStateChanged(struct_CO_Data* d, uint8_t nodeId, CO_NodeState) {
    if (nodeId < CO_NODE_TABLE_SIZE && ::getNodeState(d, nodeId) == CO_STATE_NO_ANSWER)
        knownSince[nodeId].store(StackEvents::instance().now());
}

// Caller holds the stack critical section, about to clear the entry of nodeId (0: every node).
// The master's own dictionary leaves the stack's report empty: the library takes it from the
// first request on, when a wait may need it.
void forgetNodeAnswers(uint8_t nodeId) {
    TestMaster_Data.post_SlaveStateChange = nodeStateChanged;
    for (uint8_t n = 0; n < CO_NODE_TABLE_SIZE; ++n)
        if (nodeId == 0 || n == nodeId) knownSince[n].store(Clock::time_point::max());
}

}  // namespace

int Director::setNodeState(uint8_t nodeId, revadida_NMTState command) {
    std::lock_guard<std::mutex> lock(_devMutex);
    if (!address()) return kNotOpen;
    StackLock stack;
    const uint8_t sent = masterSendNMTstateChange(&TestMaster_Data, nodeId, uint8_t(command));
    return sent != 0 ? kFailed : kOk;
}

int Director::_requestNodeState(uint8_t nodeId) {
    std::lock_guard<std::mutex> lock(_devMutex);
    if (!address()) return kNotOpen;
    StackLock stack;
    forgetNodeAnswers(nodeId);
    return masterRequestNodeState(&TestMaster_Data, nodeId) != 0 ? kFailed : kOk;
}

int Director::getNodeState(uint8_t nodeId, revadida_NodeState* state, uint32_t timeoutMs) {
    const int requested = _requestNodeState(nodeId);
    if (requested != kOk) return requested;
    StackEvents& events = StackEvents::instance();
    const auto windowEnd = StackEvents::deadlineAfter(events.now(), timeoutMs);
    // The receive thread ends its reads by the window's end, so that it soon finds whether
    // anything more had come by then.
    ReceiveHorizon::Notice notice(horizon_, windowEnd);
    revadida_NodeState seen = REVADIDA_NODE_UNKNOWN;
    const auto answeredAt = [&]() -> StackEvents::Happened {
        seen = tableEntry(nodeId);
        if (seen == REVADIDA_NODE_UNKNOWN) return std::nullopt;
        return std::min(knownSince[nodeId].load(), events.now());
    };
    // An answer handled before the window's end counts however late this caller gets to look
    // (stackevents.h).
    bool answered = events.waitUntil(windowEnd, answeredAt);
    if (!answered) {
        // So does one that had reached the adapter by then, however long the host kept the
        // receive thread from reading it: one handled before the thread next found the adapter
        // empty. An answer that came later does not.
        const std::optional<Clock::time_point> passed = notice.awaitPassed();
        const StackEvents::Happened at = answeredAt();
        answered = passed && at && *at < *passed;
    }
    *state = answered ? seen : REVADIDA_NODE_UNKNOWN;
    return answered ? kOk : kFailed;
}

int Director::drainReceived() {
    return horizon_.awaitHandled(StackEvents::instance().now()) ? kOk : kNotOpen;
}

int Director::_queryNodeState(uint8_t nodeId, revadida_NodeState* state) {
    *state = tableEntry(nodeId);
    return kOk;
}

int Director::setLocalNodeState(revadida_NodeState state) {
    StackLock stack;
    return ::setState(&TestMaster_Data, CO_NodeState(state)) == kStackRefused ? kFailed : kOk;
}

int Director::sendOnOwnHandle(const _revadida_CanMsg& record) {
    const _candrv_CanMsg message = toAdapterFrame(record);
    const CO_CanFrame frame = toStackFrame(record);
    uint8_t nodeId = 0;
    const bool sdoRequest = !record.extended && isRequestToNode(frame, nodeId);
    std::optional<StackLock> stack;
    if (sdoRequest) stack.emplace();
    const int result = candrv_writeMessage(handle_, &message);
    if (result != 0) {
        if (sdoRequest && refusalMayHaveMoved(result, type_)) noteRawRequest(devIndex_, frame);
        return kFrameRefused;
    }
    notifySent(devIndex_, record);
    if (sdoRequest) noteRawRequest(devIndex_, frame);
    return kOk;
}

int Director::writeCanData(uint16_t cobId, const uint8_t* data, uint8_t len) {
    if (len > kMaxDataBytes || (len > 0 && data == nullptr)) return kFailed;
    // Sent on this adapter's own handle; the stack's current adapter stays where it is, so a
    // transfer running for another adapter keeps its bus.
    std::shared_lock<std::shared_mutex> sends(sendGuard_);
    if (closed_) return kNotOpen;
    return sendOnOwnHandle(dataFrame(cobId, data, len));
}

int Director::writeCanMsg(const _revadida_CanMsg* msg) {
    if (msg->len > kMaxDataBytes) return kFailed;
    std::lock_guard<std::mutex> lock(_devMutex);
    if (!address()) return kNotOpen;
    return sendOnOwnHandle(*msg);
}

}  // namespace revadida
