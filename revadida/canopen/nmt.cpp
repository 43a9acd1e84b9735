/*
 * Builds and sends NMT master frames and node-guard requests, keeps the per-node state table that
 * guard requests reset, and applies NMT commands aimed at this node to its own state. A received
 * command goes through proceedNMTstateChange, which checks the current state and the target before
 * calling setState. slaveSendBootUp announces the node, but only once it has a configured ID.
 */
#include "nmt.h"

#include "coprotocol.h"
#include "dispatch.h"
#include "hooks.h"
#include "nodedata.h"

namespace {

// Node guarding asks for a node's state with a remote frame on that node's error-control COB-ID;
// the frame carries no data, so len stays 0.
uint8_t sendGuardRequest(uint8_t nodeId) {
    CO_CanFrame frame{};
    frame.cobId = static_cast<uint16_t>(CO_COBID_NMT_ERROR_CONTROL + nodeId);
    frame.rtr = 1;
    return driver_canSend(&frame);
}

}  // namespace

uint8_t masterSendNMTstateChange(struct_CO_Data*, uint8_t nodeId, uint8_t command) {
    CO_CanFrame frame{};
    frame.cobId = CO_COBID_NMT;
    frame.len = 2;
    frame.data[0] = command;
    frame.data[1] = nodeId;
    return driver_canSend(&frame);
}

uint8_t masterSendNMTnodeguard(struct_CO_Data*, uint8_t nodeId) { return sendGuardRequest(nodeId); }

// The entry is marked as not answering before the request goes out. nodeId 0 marks the whole
// table, and an ID past the table is sent without marking anything.
uint8_t masterRequestNodeState(struct_CO_Data* d, uint8_t nodeId) {
    if (nodeId == 0) {
        for (auto& entry : d->nodeTable) entry.store(CO_STATE_NO_ANSWER);
    } else if (nodeId < CO_NODE_TABLE_SIZE) {
        d->nodeTable[nodeId].store(CO_STATE_NO_ANSWER);
    }
    return sendGuardRequest(nodeId);
}

CO_NodeState getNodeState(struct_CO_Data* d, uint8_t nodeId) {
    // IDs beyond the table read as not answering instead of indexing past it.
    if (nodeId >= CO_NODE_TABLE_SIZE) return CO_STATE_NO_ANSWER;
    return d->nodeTable[nodeId].load();
}

void proceedNMTstateChange(struct_CO_Data* d, const CO_CanFrame* frame) {
    // Commands are acted on only in pre-operational, operational or stopped state. A frame shorter
    // than two bytes, or one naming another node than 0 or this node, is ignored.
    const CO_NodeState state = d->nodeState;
    if (state != CO_STATE_PRE_OPERATIONAL && state != CO_STATE_OPERATIONAL &&
        state != CO_STATE_STOPPED)
        return;
    if (frame->len < 2) return;
    const uint8_t target = frame->data[1];
    if (target != 0 && target != *d->bDeviceNodeId) return;
    switch (frame->data[0]) {
        case CO_NMT_START_NODE:
            if (state == CO_STATE_PRE_OPERATIONAL || state == CO_STATE_STOPPED)
                setState(d, CO_STATE_OPERATIONAL);
            break;
        case CO_NMT_STOP_NODE:
            if (state == CO_STATE_OPERATIONAL || state == CO_STATE_PRE_OPERATIONAL)
                setState(d, CO_STATE_STOPPED);
            break;
        case CO_NMT_ENTER_PRE_OPERATIONAL:
            if (state == CO_STATE_STOPPED || state == CO_STATE_OPERATIONAL)
                setState(d, CO_STATE_PRE_OPERATIONAL);
            break;
        case CO_NMT_RESET_NODE:
            if (d->nodeResetHook != nullptr) d->nodeResetHook(d);
            setState(d, CO_STATE_INITIALISATION);
            break;
        // A communication reset clears the node ID and then takes the one held for LSS before
        // re-initialising.
        case CO_NMT_RESET_COMMUNICATION:
            if (d->commResetHook != nullptr) d->commResetHook(d);
            *d->bDeviceNodeId = CO_NODE_ID_UNCONFIGURED;
            setNodeId(d, d->lss.nodeId);
            setState(d, CO_STATE_INITIALISATION);
            break;
        default:
            break;
    }
}

uint8_t slaveSendBootUp(struct_CO_Data* d) {
    const uint8_t nodeId = *d->bDeviceNodeId;
    // Without a configured ID there is no boot-up COB-ID, so this returns 0 without sending.
    if (nodeId == CO_NODE_ID_UNCONFIGURED) return 0;
    CO_CanFrame frame{};
    frame.cobId = static_cast<uint16_t>(CO_COBID_NMT_ERROR_CONTROL + nodeId);
    frame.len = 1;
    frame.data[0] = 0x00;
    return driver_canSend(&frame);
}
