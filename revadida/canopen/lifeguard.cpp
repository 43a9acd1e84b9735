// Life guard: heartbeat production and consumption, node guarding as master,
// and this node's answers to guard requests. Received heartbeats, boot-ups
// and guard answers keep the node table current.
#include "lifeguard.h"

#include <algorithm>

#include "alarms.h"
#include "coprotocol.h"
#include "dictionary.h"
#include "entryvalue.h"
#include "hooks.h"
#include "nmt.h"
#include "nodedata.h"

namespace {

// Keeps the node table current and drives the life-guard alarms. heartbeatInit arms a one-shot
// alarm for each used consumer entry and a periodic producer alarm. Each received heartbeat or
// guard answer (proceedNODE_GUARD) re-arms the matching consumer alarms, so a node is marked
// disconnected only when nothing arrives from it within its consumer time. Node guarding counts
// nodeGuardStatus down once per guard period and reloads it from the life time factor on every
// answer. Writes to the heartbeat or guard entries restart the matching half through the
// registered callbacks.
uint8_t consumerCount(const struct_CO_Data* d) {
    return std::min<uint8_t>(CO_loadValue(d->consumerHeartbeatCount), CO_HEARTBEAT_CONSUMERS);
}

// Consumer entry i (1-based): node id in bits 16-23, time in ms in bits 0-15.
uint32_t consumerEntry(const struct_CO_Data* d, uint8_t i) {
    return CO_loadValue(&d->consumerHeartbeatEntries[i - 1]);
}
uint8_t consumerNode(uint32_t entry) { return uint8_t(entry >> 16); }
uint16_t consumerTimeMs(uint32_t entry) { return uint16_t(entry); }

// Deletes the running alarm first so re-arming leaves no stale alarm. The alarm carries the
// 1-based entry number, which ConsumerHeartbeatAlarm uses to find this timer; a period of 0 makes
// it one-shot.
void armConsumer(struct_CO_Data* d, uint8_t i, uint16_t timeMs) {
    CO_TimerHandle& timer = d->consumerHeartbeatTimers[i - 1];
    DelAlarm(timer);
    timer = SetAlarm(d, i, ConsumerHeartbeatAlarm, timeMs, 0);
}

uint8_t ownNodeId(const struct_CO_Data* d) { return CO_loadValue(d->bDeviceNodeId); }

// Starts guarding when guard time and life time factor are both set.
void startGuarding(struct_CO_Data* d) {
    const uint16_t guardMs = CO_loadValue(d->guardTime);
    const uint8_t factor = CO_loadValue(d->lifeTimeFactor);
    if (guardMs == 0 || factor == 0) return;
    d->guardTimeTimer = SetAlarm(d, 0, GuardTimeAlarm, guardMs, guardMs);
    for (uint8_t n = 0; n < CO_NODE_TABLE_SIZE; ++n) {
        if (d->nodeTable[n].load() != CO_STATE_NO_ANSWER && n != ownNodeId(d))
            d->nodeGuardStatus[n] = factor;
    }
}

void registerGuardCallbacks(struct_CO_Data* d) {
    RegisterSetODentryCallBack(d, CO_INDEX_GUARD_TIME, 0, OnNodeGuardUpdate);
    RegisterSetODentryCallBack(d, CO_INDEX_LIFE_TIME_FACTOR, 0, OnNodeGuardUpdate);
}

// Answers only requests for this node's own id. Bit 0x80 alternates from answer to answer;
// heartbeatInit resets it, so the first answer after that carries it clear.
void answerGuardRequest(struct_CO_Data* d, uint8_t node) {
    if (node != ownNodeId(d)) return;
    CO_CanFrame answer = {};
    answer.cobId = uint16_t(CO_COBID_NMT_ERROR_CONTROL + node);
    answer.len = 1;
    answer.data[0] = uint8_t(d->nodeState | (d->guardToggle ? 0x80 : 0));
    d->guardToggle ^= 1;
    driver_canSend(&answer);
}

}  // namespace

// The node id comes from the COB-ID. An RTR frame is a guard request to us. Any other frame is
// taken as a heartbeat, boot-up or guard answer: the toggle bit is masked off and the node's guard
// counter is reloaded. The state-change callback runs before the table is written, so it can still
// read the old state there.
void proceedNODE_GUARD(struct_CO_Data* d, const CO_CanFrame* frame) {
    const uint8_t node = frame->cobId & CO_NODE_ID_MASK;
    if (frame->rtr != 0) {
        answerGuardRequest(d, node);
        return;
    }
    const auto state = CO_NodeState(frame->data[0] & 0x7F);
    d->nodeGuardStatus[node] = CO_loadValue(d->lifeTimeFactor);
    if (state != d->nodeTable[node].load()) {
        if (d->post_SlaveStateChange != nullptr) d->post_SlaveStateChange(d, node, state);
        d->nodeTable[node].store(state);
    }
    if (state == CO_STATE_INITIALISATION && d->post_SlaveBootup != nullptr)
        d->post_SlaveBootup(d, node);
    // Reached only when the received state itself is CO_STATE_NO_ANSWER; consumer alarms are then
    // left unarmed.
    if (d->nodeTable[node].load() == CO_STATE_NO_ANSWER) return;
    for (uint8_t i = 1; i <= consumerCount(d); ++i) {
        const uint32_t entry = consumerEntry(d, i);
        // A consumer time of 0 means the entry is not used.
        if (consumerNode(entry) == node && consumerTimeMs(entry) != 0)
            armConsumer(d, i, consumerTimeMs(entry));
    }
}

// Runs when no frame re-armed the consumer within its time. It is one-shot, so the handle is only
// cleared. Out-of-range entry numbers and node ids are ignored.
void ConsumerHeartbeatAlarm(struct_CO_Data* d, uint32_t consumer) {
    if (consumer == 0 || consumer > CO_HEARTBEAT_CONSUMERS) return;
    const uint8_t i = uint8_t(consumer);
    d->consumerHeartbeatTimers[i - 1] = CO_TIMER_NONE;
    const uint8_t node = consumerNode(consumerEntry(d, i));
    if (node >= CO_NODE_TABLE_SIZE) return;
    d->nodeTable[node].store(CO_STATE_DISCONNECTED);
    if (d->heartbeatError != nullptr) d->heartbeatError(d, node);
}

// Arms only entries with a nonzero time and a node id inside the table. With a producer time of 0,
// an existing producer alarm is left alone here; OnHeartbeatProducerUpdate clears it through
// heartbeatStop.
void heartbeatInit(struct_CO_Data* d) {
    RegisterSetODentryCallBack(d, CO_INDEX_PRODUCER_HEARTBEAT, 0, OnHeartbeatProducerUpdate);
    d->guardToggle = 0;
    for (uint8_t i = 1; i <= consumerCount(d); ++i) {
        const uint32_t entry = consumerEntry(d, i);
        if (consumerTimeMs(entry) != 0 && consumerNode(entry) < CO_NODE_TABLE_SIZE)
            armConsumer(d, i, consumerTimeMs(entry));
    }
    const uint16_t periodMs = CO_loadValue(d->producerHeartbeatTime);
    if (periodMs != 0) {
        DelAlarm(d->producerHeartbeatTimer);
        d->producerHeartbeatTimer = SetAlarm(d, 0, ProducerHeartbeatAlarm, periodMs, periodMs);
    }
}

// Clears every consumer slot, not only the configured count, so a shrunken consumer count leaves
// no alarm running.
void heartbeatStop(struct_CO_Data* d) {
    for (uint8_t i = 0; i < CO_HEARTBEAT_CONSUMERS; ++i)
        d->consumerHeartbeatTimers[i] = DelAlarm(d->consumerHeartbeatTimers[i]);
    d->producerHeartbeatTimer = DelAlarm(d->producerHeartbeatTimer);
}

// Stops itself once the producer time has been written to 0. Otherwise it sends a one-byte
// heartbeat with the current state and no toggle bit.
void ProducerHeartbeatAlarm(struct_CO_Data* d, uint32_t) {
    if (CO_loadValue(d->producerHeartbeatTime) == 0) {
        d->producerHeartbeatTimer = DelAlarm(d->producerHeartbeatTimer);
        return;
    }
    CO_CanFrame frame = {};
    frame.cobId = uint16_t(CO_COBID_NMT_ERROR_CONTROL + ownNodeId(d));
    frame.len = 1;
    frame.data[0] = uint8_t(d->nodeState);
    driver_canSend(&frame);
}

uint32_t OnHeartbeatProducerUpdate(struct_CO_Data* d, const CO_ObjdictEntry*, uint8_t) {
    heartbeatStop(d);
    heartbeatInit(d);
    return 0;
}

void nodeguardInit(struct_CO_Data* d) {
    registerGuardCallbacks(d);
    d->guardTimeTimer = DelAlarm(d->guardTimeTimer);
    startGuarding(d);
}

void nodeguardStop(struct_CO_Data* d) { d->guardTimeTimer = DelAlarm(d->guardTimeTimer); }

// Example with guard time 100 ms and factor 3, with no answers: the counter goes 3→2→1→0 over
// three alarms. The fourth alarm, 400 ms after start, finds 0, reports the error and marks the
// node disconnected. A guard request goes out on every pass.
void GuardTimeAlarm(struct_CO_Data* d, uint32_t) {
    if (CO_loadValue(d->guardTime) == 0) {
        d->guardTimeTimer = DelAlarm(d->guardTimeTimer);
        return;
    }
    for (uint8_t n = 0; n < CO_NODE_TABLE_SIZE; ++n) {
        if (d->nodeTable[n].load() == CO_STATE_NO_ANSWER || n == ownNodeId(d)) continue;
        if (d->nodeGuardStatus[n] == 0) {
            if (d->nodeguardError != nullptr) d->nodeguardError(d, n);
            d->nodeTable[n].store(CO_STATE_DISCONNECTED);
        }
        --d->nodeGuardStatus[n];  // an 8-bit counter: after 0 it goes on at 255
        masterSendNMTnodeguard(d, n);
    }
}

// Deletes the old alarm because startGuarding does not, so a changed guard time or factor takes
// effect with its new period.
uint32_t OnNodeGuardUpdate(struct_CO_Data* d, const CO_ObjdictEntry*, uint8_t) {
    d->guardTimeTimer = DelAlarm(d->guardTimeTimer);
    registerGuardCallbacks(d);
    startGuarding(d);
    return 0;
}

void lifeGuardInit(struct_CO_Data* d) {
    heartbeatInit(d);
    nodeguardInit(d);
}

void lifeGuardStop(struct_CO_Data* d) {
    heartbeatStop(d);
    nodeguardStop(d);
}
