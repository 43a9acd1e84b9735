// SYNC producer (0x1005 bit 30 with the period of 0x1006) and consumer; each
// SYNC, sent or received, drives the SYNC-triggered transmit PDOs.
#include "sync.h"

#include "alarms.h"
#include "cobid.h"
#include "coprotocol.h"
#include "dictionary.h"
#include "entryvalue.h"
#include "hooks.h"
#include "nodedata.h"
#include "pdo.h"

namespace {

constexpr uint32_t kProducerBit = 0x40000000u;

void registerCallbacks(struct_CO_Data* d, CO_WriteCallback callback) {
    RegisterSetODentryCallBack(d, CO_INDEX_COBID_SYNC, 0, callback);
    RegisterSetODentryCallBack(d, CO_INDEX_CYCLE_PERIOD, 0, callback);
}

// The period in whole milliseconds; 0 for a period below one millisecond.
uint32_t periodMs(const struct_CO_Data* d) { return CO_loadValue(d->syncCyclePeriod) / 1000; }

void afterSync(struct_CO_Data* d) {
    if (d->post_sync != nullptr) d->post_sync(d);
    if (d->commState.pdo) {
        _sendPDOevent(d, 1);
        if (d->post_TPDO != nullptr) d->post_TPDO(d);
    }
}

}  // namespace

void startSYNC(struct_CO_Data* d) {
    if (d->syncTimer != CO_TIMER_NONE) {
        registerCallbacks(d, nullptr);
        d->syncTimer = DelAlarm(d->syncTimer);
    }
    registerCallbacks(d, OnCOB_ID_SyncUpdate);
    if ((CO_loadValue(d->cobIdSync) & kProducerBit) != 0 && CO_loadValue(d->syncCyclePeriod) != 0)
        d->syncTimer = SetAlarm(d, 0, SyncAlarm, periodMs(d), periodMs(d));
}

void stopSYNC(struct_CO_Data* d) {
    registerCallbacks(d, nullptr);
    d->syncTimer = DelAlarm(d->syncTimer);
}

uint32_t OnCOB_ID_SyncUpdate(struct_CO_Data* d, const CO_ObjdictEntry*, uint8_t) {
    startSYNC(d);
    return 0;
}

void SyncAlarm(struct_CO_Data* d, uint32_t) {
    // A period below one millisecond armed a one-shot alarm, whose row is
    // free now: drop the handle so that no later DelAlarm hits a reused row.
    if (periodMs(d) == 0) d->syncTimer = CO_TIMER_NONE;
    sendSYNC(d);
}

uint8_t sendSYNCMessage(struct_CO_Data* d) {
    CO_CanFrame frame = {};
    if (!CO_cobIdToSend(CO_COBID_KIND_SYNC, CO_loadValue(d->cobIdSync), &frame.cobId)) return 0xFF;
    return driver_canSend(&frame);
}

uint8_t sendSYNC(struct_CO_Data* d) {
    const uint8_t result = sendSYNCMessage(d);
    afterSync(d);
    return result;
}

uint8_t proceedSYNC(struct_CO_Data* d) {
    afterSync(d);
    return 0;
}
