/*
 * Routes received CAN frames to the protocol services and keeps the node's NMT state. canDispatch
 * picks a service from the frame's function code and passes the frame on only if that service is
 * on in d->commState. setState moves the node between states through switchCommunicationState,
 * which starts or stops each service whose flag differs, then runs the state's hook from d.
 * setNodeId moves the node-based COB-IDs of the SDO server, the first four RPDOs and TPDOs and
 * EMCY to a new id.
 */
#include "dispatch.h"

#include "coprotocol.h"
#include "dictionary.h"
#include "emcy.h"
#include "hooks.h"
#include "lifeguard.h"
#include "lss.h"
#include "nmt.h"
#include "nodedata.h"
#include "pdo.h"
#include "sdo.h"
#include "sync.h"

namespace {

// Services wanted in each state (boot-up, SDO, EMCY, SYNC, life guard, PDO, LSS).
constexpr CO_CommState kInitialisation{1, 0, 0, 0, 0, 0, 0};
constexpr CO_CommState kPreOperational{0, 1, 1, 1, 1, 0, 1};
constexpr CO_CommState kOperational{0, 1, 1, 1, 1, 1, 0};
constexpr CO_CommState kStopped{0, 0, 0, 0, 1, 0, 1};

// Reads the flag through the pointer on every call.
bool isSlave(const struct_CO_Data* d) { return *d->iam_a_slave != 0; }

// Switches one service when its flag differs from the wanted one.
void switchService(struct_CO_Data* d, uint8_t CO_CommState::*flag, const CO_CommState& wanted,
                   void (*start)(struct_CO_Data*), void (*stop)(struct_CO_Data*)) {
    // Unchanged flags do nothing, so entering the same set again restarts no service. The flag is
    // written before the action runs.
    if (d->commState.*flag == wanted.*flag) return;
    d->commState.*flag = wanted.*flag;
    // A null action changes only the flag. SDO has no start and boot-up has no start.
    void (*action)(struct_CO_Data*) = wanted.*flag ? start : stop;
    if (action != nullptr) action(d);
}

void sendBootUp(struct_CO_Data* d) { slaveSendBootUp(d); }

// Moves one COB-ID sub-entry from base + oldId to base + newId; an unconfigured
// old id moves it whatever it held.
void moveCobId(struct_CO_Data* d, uint16_t index, uint8_t subIndex, uint32_t base, uint8_t oldId,
               uint8_t newId) {
    uint32_t cobId = 0;
    uint32_t size = sizeof(cobId);
    uint8_t type = 0;
    if (_getODentry(d, index, subIndex, &cobId, &size, &type, 0, 0) != CO_ABORT_NONE) return;
    // Example: with old id 5, a COB-ID of base+5 becomes base+new, while any other value is kept
    // as it was.
    if (cobId != base + oldId && oldId != CO_NODE_ID_UNCONFIGURED) return;
    cobId = base + newId;
    size = sizeof(cobId);
    // checkAccess is 0, so read-only COB-IDs change too. The result is not checked.
    _setODentry(d, index, subIndex, &cobId, &size, 0, 0);
}

// Moves sub 1 of the first four entries of a PDO range.
void movePdoCobIds(struct_CO_Data* d, uint16_t first, uint16_t last, const uint32_t bases[4],
                   uint8_t oldId, uint8_t newId) {
    // A first position of 0 means the quick index has no such range.
    if (first == 0) return;
    // objdict is indexed by position, and only the first four positions in the range are moved.
    for (uint16_t i = 0; i < 4 && first + i <= last; ++i)
        moveCobId(d, d->objdict[first + i].index, 1, bases[i], oldId, newId);
}

}  // namespace

void switchCommunicationState(struct_CO_Data* d, const CO_CommState* wanted) {
    switchService(d, &CO_CommState::lss, *wanted, startLSS, stopLSS);
    switchService(d, &CO_CommState::sdo, *wanted, nullptr, resetSDO);
    switchService(d, &CO_CommState::sync, *wanted, startSYNC, stopSYNC);
    switchService(d, &CO_CommState::lifeGuard, *wanted, lifeGuardInit, lifeGuardStop);
    switchService(d, &CO_CommState::emcy, *wanted, emergencyInit, emergencyStop);
    switchService(d, &CO_CommState::pdo, *wanted, PDOInit, PDOStop);
    // Boot-up is on only in initialisation, so leaving it runs the stop action and sends boot-up
    // last, after every other service was switched.
    switchService(d, &CO_CommState::bootUp, *wanted, nullptr, sendBootUp);
}

void canDispatch(struct_CO_Data* d, const CO_CanFrame* frame) {
    // A frame longer than a CAN frame can carry never reaches a service.
    if (frame->len > 8) return;
    const uint16_t cobId = frame->cobId;
    // Identifiers at or past CO_COBID_COUNT are dropped before the function code is taken.
    if (cobId >= CO_COBID_COUNT) return;
    const CO_CommState& on = d->commState;
    switch (CO_functionCode(cobId)) {
        case CO_FC_NMT:
            // Only a slave obeys NMT commands.
            if (isSlave(d)) proceedNMTstateChange(d, frame);
            break;
        case CO_FC_SYNC_EMCY:
            if (cobId == CO_COBID_SYNC) {
                if (on.sync) proceedSYNC(d);
            } else if (on.emcy) {
                proceedEMCY(d, frame);
            }
            break;
        case CO_FC_TPDO1:
        case CO_FC_RPDO1:
        case CO_FC_TPDO2:
        case CO_FC_RPDO2:
        case CO_FC_TPDO3:
        case CO_FC_RPDO3:
        case CO_FC_TPDO4:
        case CO_FC_RPDO4:
            if (on.pdo) proceedPDO(d, frame);
            break;
        case CO_FC_SDO_TX:
        case CO_FC_SDO_RX:
            if (on.sdo) proceedSDO(d, frame);
            break;
        case CO_FC_NMT_ERROR_CONTROL:
            // A heartbeat or guard answer without its state byte says nothing.
            if (frame->rtr == 0 && frame->len == 0) break;
            if (on.lifeGuard) proceedNODE_GUARD(d, frame);
            break;
        case CO_FC_LSS:
            if (!on.lss) break;
            // Slaves take only requests and masters only responses; any other LSS frame is
            // dropped.
            if (isSlave(d) && cobId == CO_COBID_LSS_REQUEST)
                proceedLSS_Slave(d, frame);
            else if (!isSlave(d) && cobId == CO_COBID_LSS_RESPONSE)
                proceedLSS_Master(d, frame);
            break;
        default:  // TIME and 0x680-0x6FF carry nothing for this node
            break;
    }
}

uint8_t setState(struct_CO_Data* d, CO_NodeState state) {
    // Returns the reached state as a byte, or 0xFF if refused. Asking for the current state runs
    // no hooks.
    if (state == d->nodeState) return static_cast<uint8_t>(state);
    switch (state) {
        case CO_STATE_INITIALISATION:
            d->nodeState = CO_STATE_INITIALISATION;
            switchCommunicationState(d, &kInitialisation);
            d->initialisation(d);
            [[fallthrough]];  // initialisation always ends in pre-operational
        case CO_STATE_PRE_OPERATIONAL:
            d->nodeState = CO_STATE_PRE_OPERATIONAL;
            switchCommunicationState(d, &kPreOperational);
            d->preOperational(d);
            break;
        case CO_STATE_STOPPED:
            // Stopped and operational cannot be entered straight from initialisation.
            if (d->nodeState == CO_STATE_INITIALISATION) return 0xFF;
            d->nodeState = CO_STATE_STOPPED;
            switchCommunicationState(d, &kStopped);
            d->stopped(d);
            break;
        case CO_STATE_OPERATIONAL:
            if (d->nodeState == CO_STATE_INITIALISATION) return 0xFF;
            d->nodeState = CO_STATE_OPERATIONAL;
            switchCommunicationState(d, &kOperational);
            d->operational(d);
            break;
        default:
            return 0xFF;
    }
    return static_cast<uint8_t>(d->nodeState);
}

CO_NodeState getState(struct_CO_Data* d) { return d->nodeState; }

// lss.nodeId is updated even when the id is then ignored. An id of 0 or above CO_NODE_ID_MAX stops
// here.
void setNodeId(struct_CO_Data* d, uint8_t nodeId) {
    d->lss.nodeId = nodeId;
    if (nodeId == CO_NODE_ID_UNCONFIGURED) {
        *d->bDeviceNodeId = CO_NODE_ID_UNCONFIGURED;
        return;
    }
    if (nodeId == 0 || nodeId > CO_NODE_ID_MAX) return;
    // The old id is read first and bDeviceNodeId is written last, so every move compares against
    // the old id.
    const uint8_t old = *d->bDeviceNodeId;
    const CO_QuickIndex& first = *d->firstIndex;
    const CO_QuickIndex& last = *d->lastIndex;
    if (first.sdoServer != 0) {
        const uint16_t server = d->objdict[first.sdoServer].index;
        moveCobId(d, server, 1, CO_COBID_SDO_RX, old, nodeId);
        moveCobId(d, server, 2, CO_COBID_SDO_TX, old, nodeId);
    }
    static const uint32_t kRpdoBases[4] = {CO_COBID_RPDO1, CO_COBID_RPDO2, CO_COBID_RPDO3,
                                           CO_COBID_RPDO4};
    static const uint32_t kTpdoBases[4] = {CO_COBID_TPDO1, CO_COBID_TPDO2, CO_COBID_TPDO3,
                                           CO_COBID_TPDO4};
    movePdoCobIds(d, first.rpdoParam, last.rpdoParam, kRpdoBases, old, nodeId);
    movePdoCobIds(d, first.tpdoParam, last.tpdoParam, kTpdoBases, old, nodeId);
    moveCobId(d, CO_INDEX_COBID_EMCY, 0, CO_COBID_EMCY, old, nodeId);
    *d->bDeviceNodeId = nodeId;
}

uint8_t getNodeId(struct_CO_Data* d) { return *d->bDeviceNodeId; }

void _initialisation(struct_CO_Data*) {}

void _preOperational(struct_CO_Data* d) {
    // Node id 0 addresses every node, so a master resets the whole network on entering
    // pre-operational.
    if (!isSlave(d)) masterSendNMTstateChange(d, 0, CO_NMT_RESET_NODE);
}

void _operational(struct_CO_Data*) {}

void _stopped(struct_CO_Data*) {}
