// SYNC producer and consumer. Runs inside the stack critical section; the
// write callback on 0x1005/0x1006 runs on the writer's thread, which holds the
// critical section for those entries.
#pragma once

#include "cotypes.h"

void startSYNC(struct_CO_Data* d);
void stopSYNC(struct_CO_Data* d);
uint8_t proceedSYNC(struct_CO_Data* d);  // canDispatch: cobId 0x080
void SyncAlarm(struct_CO_Data* d, uint32_t id);
uint32_t OnCOB_ID_SyncUpdate(struct_CO_Data* d, const CO_ObjdictEntry* entry, uint8_t subIndex);
uint8_t sendSYNCMessage(struct_CO_Data* d);
uint8_t sendSYNC(struct_CO_Data* d);
