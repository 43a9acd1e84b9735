// NMT master operations (commands, node guarding requests, the node table)
// and the NMT slave side (command reception, boot-up message).
//
// Threads: masterSendNMTstateChange, masterSendNMTnodeguard, getNodeState and
// masterRequestNodeState touch at most node table entries, which are atomic,
// and may be called without the critical section. proceedNMTstateChange runs
// inside dispatch.
#pragma once

#include "cotypes.h"

// NMT command specifiers.
enum : uint8_t {
    CO_NMT_START_NODE = 0x01,
    CO_NMT_STOP_NODE = 0x02,
    CO_NMT_ENTER_PRE_OPERATIONAL = 0x80,
    CO_NMT_RESET_NODE = 0x81,
    CO_NMT_RESET_COMMUNICATION = 0x82,
};

// Sends an NMT command to nodeId (0: all nodes); result of driver_canSend.
uint8_t masterSendNMTstateChange(struct_CO_Data* d, uint8_t nodeId, uint8_t command);
// Sends a node-guard request (remote frame on 0x700 + nodeId).
uint8_t masterSendNMTnodeguard(struct_CO_Data* d, uint8_t nodeId);
// Marks nodeId (0: all) as not answered yet and sends a node-guard request.
uint8_t masterRequestNodeState(struct_CO_Data* d, uint8_t nodeId);
// Last known state of nodeId; 0x0F for ids of 0x80 and above.
CO_NodeState getNodeState(struct_CO_Data* d, uint8_t nodeId);

void proceedNMTstateChange(struct_CO_Data* d, const CO_CanFrame* frame);
// Sends the boot-up message; 0 without sending while the node id is 0xFF.
uint8_t slaveSendBootUp(struct_CO_Data* d);
