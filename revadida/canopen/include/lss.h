// LSS (CiA 305) master and slave. Runs inside the stack critical section.
#pragma once

#include "cotypes.h"

using CO_LssCallback = void (*)(struct_CO_Data* d, uint8_t command);
using CO_LssStoreCallback = uint8_t (*)(struct_CO_Data* d, uint8_t* errorCode,
                                        uint8_t* specificError);

// One of these sits in each node record as its lss field and holds both the master and the slave
// LSS state; a fresh record starts idle, with no timers and no callbacks.
struct CO_LssState {
    uint8_t state = 0;  // 0 idle, 1 finished, 2 timed out, 3 request in progress
    uint8_t command = 0;
    uint8_t mode = 0;  // slave: 0 waiting, 1 configuration
    uint32_t dat1 = 0;
    uint8_t dat2 = 0;
    uint8_t nodeId = 0;  // to apply (slave) or last given to setNodeId
    uint8_t selectiveMatch = 0;
    uint8_t identifyMatch = 0;
    const char* bitRate = "none";
    uint16_t switchDelay = 0;  // ms
    uint8_t switchDelayState = 0;
    const char* switchBitRate = nullptr;
    CO_TimerHandle messageTimer = CO_TIMER_NONE;
    CO_TimerHandle switchTimer = CO_TIMER_NONE;
    CO_LssCallback callback = nullptr;
    // Besides its own uint8_t result, it reports an error code and a specific error through its
    // two pointer arguments.
    CO_LssStoreCallback storeCallback = nullptr;
};

// data1 and data2 are untyped, so what they point at depends on command; callback has the same
// type as the callback field of CO_LssState.
uint8_t configNetworkNode(struct_CO_Data* d, uint8_t command, const void* data1, const void* data2,
                          CO_LssCallback callback);
// dat1 and dat2 have the same types as the dat1 and dat2 fields of CO_LssState.
uint8_t getConfigResultNetworkNode(struct_CO_Data* d, uint8_t command, uint32_t* dat1,
                                   uint8_t* dat2);
// sendLSS, sendMasterLSSMessage and sendSlaveLSSMessage share one signature: a command and two
// untyped data pointers.
uint8_t sendLSS(struct_CO_Data* d, uint8_t command, const void* data1, const void* data2);
uint8_t sendMasterLSSMessage(struct_CO_Data* d, uint8_t command, const void* data1,
                             const void* data2);
uint8_t sendSlaveLSSMessage(struct_CO_Data* d, uint8_t command, const void* data1,
                            const void* data2);
uint8_t proceedLSS_Master(struct_CO_Data* d, const CO_CanFrame* frame);  // LSS responses
uint8_t proceedLSS_Slave(struct_CO_Data* d, const CO_CanFrame* frame);   // LSS requests
void LssAlarmMSG(struct_CO_Data* d, uint32_t id);
void LssAlarmSDELAY(struct_CO_Data* d, uint32_t id);
void startLSS(struct_CO_Data* d);
void stopLSS(struct_CO_Data* d);
