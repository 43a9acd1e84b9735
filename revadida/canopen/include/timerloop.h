// The timer thread, the stack's clock and the stack critical section.
//
// The critical section is the stack's only lock: a recursive mutex (its owner
// may enter again; callbacks run inside dispatch). Receive threads hold it
// around canDispatch, the timer thread around TimeDispatch, API callers around
// each stack operation that touches alarms, SDO lines or the node state.
// Lock order: critical section, then the timer thread's own wake-up mutex
// (taken briefly by setTimer); the wake-up mutex is never held while the
// critical section is taken.
#pragma once

#include <cstdint>
#include <future>
#include <thread>

#include "cotypes.h"

// 32-bit millisecond clock that wraps; tests install their own.
using CO_ClockFn = uint32_t (*)();

// Once per process, before anything else of the alarm layer: takes the clock's
// current reading as the time base.
void TimerInit();

// Starts the timer thread (once: a second call while it runs does nothing).
// A non-null callback runs at its first dispatch.
void StartTimerLoop(CO_TimerCallback callback);

// Runs exitCallback (when set) inside the critical section, then ends the
// timer thread and waits for it.
void StopTimerLoop(CO_TimerCallback exitCallback);

// Nothing to release on this platform; present for symmetry with TimerInit.
void TimerCleanup();

void EnterMutex();
void LeaveMutex();

// A receive task: one thread running start(port). Nothing in this system
// starts one (the joint library runs its own receive threads); the pair is
// kept so that a host may hand the stack's frame loop a thread of its own.
using CO_ReceiveTaskFn = void (*)(void* port);
struct CO_ReceiveTask {
    std::thread thread;
    std::future<void> ended;  // ready once start(port) has returned
};

// Starts the thread of *task running start(port); a null start starts nothing.
void CreateReceiveTask(void* port, CO_ReceiveTask* task, CO_ReceiveTaskFn start);

// Waits up to 1000 ms for the thread of *task to end and releases it. A thread
// still running then cannot be ended from outside on this platform: it is let
// go (detached) and finishes on its own. Afterwards *task holds no thread.
void WaitReceiveTaskEnd(CO_ReceiveTask* task);

// Installs the clock the alarms measure time with; null restores the steady
// monotonic clock. Call only while the timer thread is not running.
void TimerSetClock(CO_ClockFn clock);

// The clock's current reading in milliseconds.
uint32_t TimerNowMs();

// Stack-clock time of the planned wake-up; false when none is planned. Lets a
// test drive TimeDispatch exactly when the timer thread would.
bool TimerNextWakeMs(uint32_t* atMs);
