/*
 * Drives the stack's alarm table from one background thread. setTimer plans a single wake-up. The
 * thread sleeps on a condition variable until that moment or a stop request, then runs
 * TimeDispatch inside the stack critical section. Elapsed time for the table is measured on a
 * replaceable millisecond clock against timebuffer. The file also provides the critical section
 * itself and receive threads whose end can be awaited for up to one second.
 */
#include "timerloop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "alarms.h"

namespace {

// Milliseconds on the steady clock, truncated to 32 bits. The value wraps after about 49.7 days,
// but unsigned differences stay correct across the wrap.
uint32_t steadyClockMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The stack critical section.
std::recursive_mutex stackMutex;

// Atomic so TimerSetClock can swap the clock while other threads are reading it.
std::atomic<CO_ClockFn> clockFn{steadyClockMs};

// Time base of the alarm table: clock reading at the last dispatch. Guarded by
// the stack critical section.
uint32_t timebuffer = 0;

// The one-shot wake-up of the timer thread, guarded by wakeMutex (taken after
// the stack critical section, never before it).
std::mutex wakeMutex;
std::condition_variable wakeCv;
bool wakePlanned = false;
std::chrono::steady_clock::time_point wakeAt;
uint32_t wakeAtMs = 0;  // the same moment on the stack clock
bool stopRequested = false;

std::thread timerThread;
CO_TimerCallback initCallback = nullptr;

// Both the stop flag and the due time are rechecked after every wake-up, so a spurious or early
// wake-up just waits again.
void timerThreadMain() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(wakeMutex);
            for (;;) {
                if (stopRequested) return;
                if (wakePlanned && std::chrono::steady_clock::now() >= wakeAt) break;
                if (wakePlanned)
                    wakeCv.wait_until(lock, wakeAt);
                else
                    wakeCv.wait(lock);
            }
            // Cleared before dispatch, so a setTimer call made from within TimeDispatch plans the
            // next wake-up.
            wakePlanned = false;  // fires once, like a one-shot timer
        }
        // wakeMutex has already been released here, which keeps the order of the stack section
        // before wakeMutex.
        EnterMutex();
        TimeDispatch();
        LeaveMutex();
    }
}

}  // namespace

uint32_t TimerNowMs() { return clockFn.load()(); }

void TimerSetClock(CO_ClockFn clock) { clockFn.store(clock != nullptr ? clock : steadyClockMs); }

// Unsigned subtraction survives a wrap. With timebuffer at 0xFFFFFFF0 and the clock at 0x10, the
// result is 0x20, which is 32 ms.
uint32_t getElapsedTime() { return TimerNowMs() - timebuffer; }

uint32_t takeElapsedTime() {
    const uint32_t now = TimerNowMs();
    const uint32_t elapsed = now - timebuffer;
    timebuffer = now;
    return elapsed;
}

// CO_TIMEVAL_NONE cancels the plan. The moment is stored on the steady clock for waiting and on
// the stack clock for TimerNextWakeMs.
void setTimer(uint32_t valueMs) {
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        wakePlanned = valueMs != CO_TIMEVAL_NONE;
        if (wakePlanned) {
            wakeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(valueMs);
            wakeAtMs = TimerNowMs() + valueMs;
        }
    }
    // Wakes the thread so it recomputes its wait for the new moment or for the cancellation.
    wakeCv.notify_one();
}

bool TimerNextWakeMs(uint32_t* atMs) {
    std::lock_guard<std::mutex> lock(wakeMutex);
    if (wakePlanned) *atMs = wakeAtMs;
    return wakePlanned;
}

void TimerInit() {
    EnterMutex();
    timebuffer = TimerNowMs();
    LeaveMutex();
}

// The start callback is queued as an alarm due at once with no period, so it runs on the timer
// thread at the first dispatch. The stop flag is cleared first so that a restart after a stop
// runs.
void StartTimerLoop(CO_TimerCallback callback) {
    if (timerThread.joinable()) return;  // one timer thread per process
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopRequested = false;
    }
    initCallback = callback;
    EnterMutex();
    SetAlarm(nullptr, 0, initCallback, 0, 0);
    LeaveMutex();
    timerThread = std::thread(timerThreadMain);
}

// The exit callback runs on the caller's thread inside the critical section. The thread is asked
// to stop and joined only afterwards.
void StopTimerLoop(CO_TimerCallback exitCallback) {
    EnterMutex();
    if (exitCallback != nullptr) exitCallback(nullptr, 0);
    LeaveMutex();
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopRequested = true;
    }
    wakeCv.notify_one();
    if (timerThread.joinable()) timerThread.join();
}

void TimerCleanup() {}

// A null start leaves the task untouched, so its thread stays non-joinable. Otherwise the promise
// moves into the thread and is fulfilled when start returns.
void CreateReceiveTask(void* port, CO_ReceiveTask* task, CO_ReceiveTaskFn start) {
    if (start == nullptr) return;
    std::promise<void> ended;
    task->ended = ended.get_future();
    task->thread = std::thread([port, start, ended = std::move(ended)]() mutable {
        start(port);
        ended.set_value();
    });
}

// Joins the thread only if it ended within 1000 ms; otherwise detaches it and leaves it running.
// Resetting the future makes a second call find a non-joinable thread and return.
void WaitReceiveTaskEnd(CO_ReceiveTask* task) {
    if (!task->thread.joinable()) return;
    constexpr auto kWaitLimit = std::chrono::milliseconds(1000);
    if (task->ended.valid() && task->ended.wait_for(kWaitLimit) == std::future_status::ready)
        task->thread.join();
    else
        task->thread.detach();
    task->ended = std::future<void>();
}

// Recursive, so code already holding the critical section can enter it again.
void EnterMutex() { stackMutex.lock(); }

void LeaveMutex() { stackMutex.unlock(); }
