// EMCY producer (error slots, error history 0x1003, error register 0x1001)
// and consumer. Runs inside the stack critical section.
#pragma once

#include "cotypes.h"

constexpr uint8_t CO_EMCY_SLOTS = 8;

// One active-error slot of the node record.
struct CO_ErrorSlot {
    uint16_t errCode = 0;
    uint8_t errRegMask = 0;
    uint8_t active = 0;
};

void emergencyInit(struct_CO_Data* d);
void emergencyStop(struct_CO_Data* d);
void proceedEMCY(struct_CO_Data* d, const CO_CanFrame* frame);  // canDispatch: 0x081-0x0FF
uint32_t OnNumberOfErrorsUpdate(struct_CO_Data* d, const CO_ObjdictEntry* entry, uint8_t subIndex);
uint8_t EMCY_setError(struct_CO_Data* d, uint16_t errCode, uint8_t errRegMask, uint16_t addInfo);
void EMCY_errorRecovered(struct_CO_Data* d, uint16_t errCode);
uint8_t sendEMCY(struct_CO_Data* d, uint16_t errCode, uint8_t errRegister, const void* data,
                 uint8_t len);
