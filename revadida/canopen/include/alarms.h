// The alarm table: 32 timed actions shared by every service of the stack.
//
// Threads: the table has no lock of its own; it is guarded by the stack
// critical section (timerloop.h). SetAlarm/DelAlarm are called from inside
// dispatch and alarm callbacks, or by callers holding EnterMutex.
//
// Handles: a handle is a row number, CO_TIMER_NONE (-1) for none. A row is
// reused as soon as it is free, so an owner must drop its handle when the
// alarm is gone: store DelAlarm's result back into the handle, and set the
// handle to CO_TIMER_NONE first thing in a one-shot alarm's callback.
#pragma once

#include "cotypes.h"

constexpr int CO_MAX_ALARMS = 32;
constexpr uint32_t CO_TIMEVAL_NONE = 0xFFFFFFFF;  // "no wake-up planned"

// Arms an alarm due in valueMs, then every periodMs (0: once). Returns the
// handle, or CO_TIMER_NONE when callback is null or the table is full.
CO_TimerHandle SetAlarm(struct_CO_Data* d, uint32_t id, CO_TimerCallback callback, uint32_t valueMs,
                        uint32_t periodMs);

// Frees the row of handle (CO_TIMER_NONE and out-of-range handles are
// ignored); always returns CO_TIMER_NONE for the caller to store back.
CO_TimerHandle DelAlarm(CO_TimerHandle handle);

// Runs every due alarm and plans the next wake-up. Called by the timer thread
// inside the critical section (tests call it directly with their own clock).
void TimeDispatch();

// What the alarm table needs of the platform (timerloop.cpp):
// milliseconds since the last dispatch, on the stack's 32-bit wrapping clock;
uint32_t getElapsedTime();
// the same, taking this moment as the new time base (one clock reading);
uint32_t takeElapsedTime();
// plans the timer thread's next wake-up in valueMs; CO_TIMEVAL_NONE cancels.
void setTimer(uint32_t valueMs);
