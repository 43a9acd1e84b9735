#include "alarms.h"

#include "timerloop.h"

namespace {

// bit 0: armed, bit 1: triggered.
enum : uint8_t {
    kFree = 0,
    kArmed = 1,
    kTriggered = 2,
};

struct CO_Alarm {
    uint8_t state = kFree;
    struct_CO_Data* d = nullptr;
    CO_TimerCallback callback = nullptr;
    uint32_t id = 0;
    uint32_t val = 0;       // ms until due, from the last dispatch
    uint32_t interval = 0;  // 0: one-shot
};

// Guarded by the stack critical section, like the whole table.
CO_Alarm timers[CO_MAX_ALARMS];
int16_t last_timer_raw = -1;                  // highest row the scans visit
uint32_t total_sleep_time = CO_TIMEVAL_NONE;  // last dispatch -> planned wake-up

}  // namespace

CO_TimerHandle SetAlarm(struct_CO_Data* d, uint32_t id, CO_TimerCallback callback, uint32_t valueMs,
                        uint32_t periodMs) {
    if (callback == nullptr) return CO_TIMER_NONE;
    int row = 0;
    const int bound = last_timer_raw + 1 < CO_MAX_ALARMS ? last_timer_raw + 1 : CO_MAX_ALARMS - 1;
    while (row <= bound && timers[row].state != kFree) ++row;
    if (row > bound) return CO_TIMER_NONE;
    if (row == last_timer_raw + 1) last_timer_raw = static_cast<int16_t>(row);

    const uint32_t elapsed = getElapsedTime();
    if (elapsed < total_sleep_time && valueMs < total_sleep_time - elapsed) {
        total_sleep_time = elapsed + valueMs;
        setTimer(valueMs);
    }
    CO_Alarm& a = timers[row];
    a.callback = callback;
    a.val = valueMs + elapsed;
    a.state = kArmed;
    a.d = d;
    a.id = id;
    a.interval = periodMs;
    return static_cast<CO_TimerHandle>(row);
}

CO_TimerHandle DelAlarm(CO_TimerHandle handle) {
    if (handle >= 0 && handle < CO_MAX_ALARMS) {
        if (handle == last_timer_raw) --last_timer_raw;
        timers[handle].state = kFree;
    }
    return CO_TIMER_NONE;
}

void TimeDispatch() {
    // Lateness is measured against the planned wake-up, and every remaining
    // delay is re-based on this dispatch.
    const uint32_t real = takeElapsedTime();
    uint32_t next = CO_TIMEVAL_NONE;
    for (int i = 0; i <= last_timer_raw; ++i) {
        CO_Alarm& a = timers[i];
        if (!(a.state & kArmed)) continue;
        if (a.val <= real) {
            if (a.interval == 0) {
                a.state = kTriggered;
            } else {
                const uint32_t late = real - a.val;
                a.val = a.interval - late % a.interval;
                a.state = kArmed | kTriggered;
                if (a.val < next) next = a.val;
            }
        } else {
            a.val -= real;
            if (a.val < next) next = a.val;
        }
    }
    total_sleep_time = next;
    setTimer(next);

    // Callbacks set and delete alarms, so the bound is read again each pass.
    for (int i = 0; i <= last_timer_raw; ++i) {
        CO_Alarm& a = timers[i];
        if (!(a.state & kTriggered)) continue;
        a.state &= static_cast<uint8_t>(~kTriggered);
        if (a.callback != nullptr) a.callback(a.d, a.id);
    }
}
