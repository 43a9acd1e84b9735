// PDO engine: receive-PDO unpacking, transmit-PDO packing and triggers.
// Runs inside the stack critical section, except the parameter callback,
// which runs on the thread of the dictionary write (that write takes the
// critical section, since the callback sets alarms).
#pragma once

#include "cotypes.h"

constexpr int CO_TPDO_COUNT = 16;  // transmit PDOs of the master's dictionary

// Status of one transmit PDO.
struct CO_PdoStatus {
    uint8_t flags = 0;  // bit 0: inhibit running / sample ready; types 1..240: SYNC counter
    CO_TimerHandle eventTimer = CO_TIMER_NONE;
    CO_TimerHandle inhibitTimer = CO_TIMER_NONE;
    CO_CanFrame lastMessage = {};
};

uint8_t proceedPDO(struct_CO_Data* d, const CO_CanFrame* frame);  // canDispatch: 0x180-0x57F
void PDOInit(struct_CO_Data* d);
void PDOStop(struct_CO_Data* d);
void _sendPDOevent(struct_CO_Data* d, uint8_t isSyncEvent);
void sendPDOevent(struct_CO_Data* d);
uint8_t sendOnePDOevent(struct_CO_Data* d, uint8_t n);
uint8_t buildPDO(struct_CO_Data* d, uint8_t n, CO_CanFrame* frame);
uint32_t TPDO_Communication_Parameter_Callback(struct_CO_Data* d, const CO_ObjdictEntry* entry,
                                               uint8_t subIndex);
void PDOEventTimerAlarm(struct_CO_Data* d, uint32_t n);
void PDOInhibitTimerAlarm(struct_CO_Data* d, uint32_t n);
uint8_t sendPDOrequest(struct_CO_Data* d, uint16_t rpdoIndex);
void CopyBits(uint8_t count, const uint8_t* src, uint8_t srcBit, int8_t srcReverse, uint8_t* dest,
              uint8_t destBit, int8_t destReverse);
void _RxPDO_EventTimers_Handler(struct_CO_Data* d, uint32_t n);
