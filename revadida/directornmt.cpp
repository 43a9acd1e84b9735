// NMT commands, node state and raw frames of a Director.
#include <chrono>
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

constexpr uint8_t kStackRefused = 0xFF;

// The node table is atomic: read without the stack critical section, so that callbacks (which
// may run while another thread holds it) can ask for a node's state.
revadida_NodeState tableEntry(uint8_t nodeId) {
    return revadida_NodeState(::getNodeState(&TestMaster_Data, nodeId));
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
    return masterRequestNodeState(&TestMaster_Data, nodeId) != 0 ? kFailed : kOk;
}

int Director::getNodeState(uint8_t nodeId, revadida_NodeState* state, uint32_t timeoutMs) {
    const int requested = _requestNodeState(nodeId);
    if (requested != kOk) return requested;
    *state = REVADIDA_NODE_UNKNOWN;
    StackEvents::instance().waitUntil(std::chrono::steady_clock::now(), timeoutMs, [&] {
        *state = tableEntry(nodeId);
        return *state != REVADIDA_NODE_UNKNOWN;
    });
    return *state == REVADIDA_NODE_UNKNOWN ? kFailed : kOk;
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
