// EMCY: the producer's error slots, error register (0x1001) and error
// history (0x1003), and the consumer's reception of other nodes' EMCYs.
#include "emcy.h"

#include "cobid.h"
#include "coprotocol.h"
#include "dictionary.h"
#include "entryvalue.h"
#include "hooks.h"
#include "nodedata.h"

namespace {

// Builds the error register by OR-ing the masks of every active slot: active masks 0x01 and 0x04
// give 0x05, and no active slot gives 0.
uint8_t activeRegister(const struct_CO_Data* d) {
    uint8_t reg = 0;
    for (const CO_ErrorSlot& slot : d->errorSlots) {
        if (slot.active) reg |= slot.errRegMask;
    }
    return reg;
}

// The identifier of our EMCY; false while 0x1014 holds no valid one.
bool emcyCobId(const struct_CO_Data* d, uint16_t* cobId) {
    return CO_cobIdToSend(CO_COBID_KIND_EMCY, CO_loadValue(d->errorCobId), cobId);
}

// Returns 0xFF when 0x1014 holds no valid identifier, else the driver's result; the frame is
// always 8 bytes, and bytes 3-7 stay 0 from the initializer.
uint8_t sendErrorFrame(struct_CO_Data* d, uint16_t errCode, uint8_t errRegister) {
    CO_CanFrame frame = {};
    if (!emcyCobId(d, &frame.cobId)) return 0xFF;
    frame.len = 8;
    putLe16(frame.data, errCode);
    frame.data[2] = errRegister;
    return driver_canSend(&frame);
}

}  // namespace

void emergencyInit(struct_CO_Data* d) {
    // Writing 0x1003 sub 0 then runs OnNumberOfErrorsUpdate.
    RegisterSetODentryCallBack(d, CO_INDEX_ERROR_HISTORY, 0, OnNumberOfErrorsUpdate);
    CO_storeValue(d->errorCount, uint8_t(0));
}

void emergencyStop(struct_CO_Data*) {}

uint32_t OnNumberOfErrorsUpdate(struct_CO_Data* d, const CO_ObjdictEntry*, uint8_t) {
    // Only a count of 0 empties the history; any other value leaves the entries as they are.
    if (CO_loadValue(d->errorCount) == 0) {
        for (uint8_t i = 0; i < d->errorHistorySize; ++i) CO_storeValue(&d->errorHistory[i], 0u);
    }
    return 0;
}

void proceedEMCY(struct_CO_Data* d, const CO_CanFrame* frame) {
    // The sender's node id is the low 7 bits of the COB-ID, so 0x085 reports node 5.
    if (frame->len != 8 || d->post_emcy == nullptr) return;
    d->post_emcy(d, frame->cobId & CO_NODE_ID_MASK, getLe16(frame->data), frame->data[2]);
}

uint8_t EMCY_setError(struct_CO_Data* d, uint16_t errCode, uint8_t errRegMask, uint16_t addInfo) {
    CO_ErrorSlot* slot = nullptr;
    for (CO_ErrorSlot& s : d->errorSlots) {
        // A slot already holding errCode is reused; if it is still active, nothing changes and no
        // frame is sent.
        if (s.errCode == errCode) {
            if (s.active) return 0;
            slot = &s;
            break;
        }
    }
    // Failing that, the first inactive slot is taken.
    for (CO_ErrorSlot& s : d->errorSlots) {
        if (slot == nullptr && !s.active) slot = &s;
    }
    // All eight slots are active with other codes: the error is not recorded.
    if (slot == nullptr) return 1;
    *slot = CO_ErrorSlot{errCode, errRegMask, 1};
    d->errorState = 1;
    const uint8_t reg = activeRegister(d);
    CO_storeValue(d->errorRegister, reg);

    // The newest entry goes to index 0 and the oldest falls off; addInfo 0x0012 with errCode
    // 0x8110 is stored as 0x00128110. The count stops at the history size.
    const uint8_t size = d->errorHistorySize;
    if (size != 0) {
        for (uint8_t i = uint8_t(size - 1); i > 0; --i)
            CO_storeValue(&d->errorHistory[i], CO_loadValue(&d->errorHistory[i - 1]));
        CO_storeValue(&d->errorHistory[0], (uint32_t(addInfo) << 16) | errCode);
        if (CO_loadValue(d->errorCount) < size)
            CO_storeValue(d->errorCount, uint8_t(CO_loadValue(d->errorCount) + 1));
    }
    // With EMCY switched off the error is still recorded, but the call reports 1.
    if (!d->commState.emcy) return 1;
    return sendErrorFrame(d, errCode, reg);
}

void EMCY_errorRecovered(struct_CO_Data* d, uint16_t errCode) {
    CO_ErrorSlot* slot = nullptr;
    for (CO_ErrorSlot& s : d->errorSlots) {
        if (s.active && s.errCode == errCode) slot = &s;
    }
    if (slot == nullptr) return;
    slot->active = 0;
    const uint8_t reg = activeRegister(d);
    bool anyActive = false;
    for (const CO_ErrorSlot& s : d->errorSlots) anyActive = anyActive || s.active;
    // Only when the last active error clears is the reset frame (code 0, register 0) sent.
    if (!anyActive) {
        d->errorState = 0;
        if (d->commState.emcy) sendErrorFrame(d, 0, 0);
    }
    CO_storeValue(d->errorRegister, reg);
}

// Sends whether or not EMCY is switched on; at most 5 data bytes are copied, so len 7 gives an
// 8-byte frame and len 2 a 5-byte one.
uint8_t sendEMCY(struct_CO_Data* d, uint16_t errCode, uint8_t errRegister, const void* data,
                 uint8_t len) {
    CO_CanFrame frame = {};
    if (!emcyCobId(d, &frame.cobId)) return 0xFF;
    putLe16(frame.data, errCode);
    frame.data[2] = errRegister;
    if (data == nullptr) {
        frame.len = 8;
    } else {
        const uint8_t n = len < 5 ? len : 5;
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (uint8_t i = 0; i < n; ++i) frame.data[3 + i] = bytes[i];
        frame.len = uint8_t(3 + n);
    }
    return driver_canSend(&frame);
}
