// Life guard: heartbeat production and consumption, node guarding as master
// and answers to guard requests. Runs inside the stack critical section; the
// write callbacks on 0x1017 (and the guard entries) run on the writer's thread,
// which holds the critical section for those entries.
#pragma once

#include "cotypes.h"

constexpr uint8_t CO_HEARTBEAT_CONSUMERS = 4;  // entries of 0x1016

void lifeGuardInit(struct_CO_Data* d);  // heartbeatInit, then nodeguardInit
void lifeGuardStop(struct_CO_Data* d);  // heartbeatStop, then nodeguardStop
void heartbeatInit(struct_CO_Data* d);
void heartbeatStop(struct_CO_Data* d);
void nodeguardInit(struct_CO_Data* d);
void nodeguardStop(struct_CO_Data* d);
void proceedNODE_GUARD(struct_CO_Data* d, const CO_CanFrame* frame);  // canDispatch: 0x700-0x77F
void ProducerHeartbeatAlarm(struct_CO_Data* d, uint32_t id);
void ConsumerHeartbeatAlarm(struct_CO_Data* d, uint32_t consumer);
void GuardTimeAlarm(struct_CO_Data* d, uint32_t id);
uint32_t OnHeartbeatProducerUpdate(struct_CO_Data* d, const CO_ObjdictEntry* entry,
                                   uint8_t subIndex);
uint32_t OnNodeGuardUpdate(struct_CO_Data* d, const CO_ObjdictEntry* entry, uint8_t subIndex);
