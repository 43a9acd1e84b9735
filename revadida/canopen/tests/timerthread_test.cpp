// The real timer thread on the steady clock: the start callback, periodic
// alarms at their pace, one-shots not early, and a clean stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "stackharness.h"

using canopentest::StackHarness;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<int> startRuns{0};
std::atomic<int> periodicRuns{0};
std::atomic<int64_t> oneShotAfterMs{-1};
std::atomic<int> periodicRunsAtOneShot{-1};
Clock::time_point armedAt;

void onStart(struct_CO_Data*, uint32_t) { ++startRuns; }

void onPeriodic(struct_CO_Data*, uint32_t) { ++periodicRuns; }

void onOneShot(struct_CO_Data*, uint32_t) {
    periodicRunsAtOneShot = periodicRuns.load();
    oneShotAfterMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - armedAt).count();
}

TEST(TimerThread, RunsAlarmsOnTheSteadyClock) {
    StackHarness h;
    TimerSetClock(nullptr);
    TimerInit();

    EnterMutex();
    armedAt = Clock::now();
    const CO_TimerHandle periodic = SetAlarm(h.d(), 0, onPeriodic, 20, 20);
    SetAlarm(h.d(), 0, onOneShot, 50, 0);
    LeaveMutex();
    ASSERT_NE(periodic, CO_TIMER_NONE);

    StartTimerLoop(onStart);
    // A loaded machine may run the timer thread late and seldom, so the test waits for the runs
    // it needs rather than for a fixed time; the deadline only ends a thread that never runs.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while ((periodicRuns.load() < 5 || oneShotAfterMs.load() < 0 || startRuns.load() < 1) &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EnterMutex();
    DelAlarm(periodic);
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - armedAt).count();
    LeaveMutex();
    StopTimerLoop(nullptr);

    EXPECT_EQ(startRuns.load(), 1);
    // At most one run per 20 ms period that has passed: a late thread runs a periodic alarm
    // once for the periods it missed and never invents extra ones.
    EXPECT_GE(periodicRuns.load(), 5);
    EXPECT_LE(periodicRuns.load(), elapsedMs / 20 + 1);
    // Never early by more than one tick of the millisecond clock.
    EXPECT_GE(oneShotAfterMs.load(), 49);
    // Not late either, whatever the load: the one-shot due at 50 ms fires no later than the
    // dispatch that runs the periodic alarm due at 60 ms, so the periodic alarm has run at most
    // for 20, 40 and 60 ms by then.
    EXPECT_GE(periodicRunsAtOneShot.load(), 0);
    EXPECT_LE(periodicRunsAtOneShot.load(), 3);
}

TEST(TimerThread, StartWithoutCallbackArmsNothingAndStopRunsExitCallback) {
    StackHarness h;
    TimerSetClock(nullptr);
    TimerInit();
    uint32_t wake = 0;
    StartTimerLoop(nullptr);
    EnterMutex();
    EXPECT_FALSE(TimerNextWakeMs(&wake));
    LeaveMutex();
    startRuns = 0;
    StopTimerLoop(onStart);
    EXPECT_EQ(startRuns.load(), 1);
}

// A receive task runs start(port) on a thread of its own; waiting for its end
// joins a task that has ended and lets go of one still running after 1000 ms.
struct TaskProbe {
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    std::atomic<bool> onOtherThread{false};
    std::thread::id caller = std::this_thread::get_id();
};

void probeTask(void* port) {
    auto* probe = static_cast<TaskProbe*>(port);
    probe->onOtherThread = std::this_thread::get_id() != probe->caller;
    while (!probe->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    probe->done = true;
}

TEST(ReceiveTask, RunsStartWithItsPortAndIsJoinedWhenItEnds) {
    TaskProbe probe;
    probe.release = true;
    CO_ReceiveTask task;
    CreateReceiveTask(&probe, &task, probeTask);
    ASSERT_TRUE(task.thread.joinable());
    WaitReceiveTaskEnd(&task);
    EXPECT_FALSE(task.thread.joinable());
    EXPECT_TRUE(probe.done.load());
    EXPECT_TRUE(probe.onOtherThread.load());
    WaitReceiveTaskEnd(&task);  // nothing left to wait for

    CO_ReceiveTask none;
    CreateReceiveTask(&probe, &none, nullptr);
    EXPECT_FALSE(none.thread.joinable());
}

TEST(ReceiveTask, WaitGivesUpOnARunningTaskAfterOneSecond) {
    TaskProbe probe;
    CO_ReceiveTask task;
    CreateReceiveTask(&probe, &task, probeTask);
    const auto start = Clock::now();
    WaitReceiveTaskEnd(&task);
    const auto waitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(waitedMs, 1000);
    EXPECT_FALSE(task.thread.joinable());
    EXPECT_FALSE(probe.done.load());
    // The task was let go, not ended: it still finishes on its own.
    probe.release = true;
    while (!probe.done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace
