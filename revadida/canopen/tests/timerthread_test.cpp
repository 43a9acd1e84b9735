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
Clock::time_point armedAt;

void onStart(struct_CO_Data*, uint32_t)
{
    ++startRuns;
}

void onPeriodic(struct_CO_Data*, uint32_t)
{
    ++periodicRuns;
}

void onOneShot(struct_CO_Data*, uint32_t)
{
    oneShotAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - armedAt)
                         .count();
}

TEST(TimerThread, RunsAlarmsOnTheSteadyClock)
{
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
    std::this_thread::sleep_for(std::chrono::milliseconds(210));
    EnterMutex();
    DelAlarm(periodic);
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - armedAt).count();
    LeaveMutex();
    StopTimerLoop(nullptr);

    EXPECT_EQ(startRuns.load(), 1);
    // One run per 20 ms period that has passed, never more: a late thread catches up on the
    // periods it missed but does not invent extra ones. The lower bound is generous for loaded
    // machines.
    EXPECT_GE(periodicRuns.load(), 5);
    EXPECT_LE(periodicRuns.load(), elapsedMs / 20 + 1);
    // Never early by more than one tick of the millisecond clock.
    EXPECT_GE(oneShotAfterMs.load(), 49);
    EXPECT_LT(oneShotAfterMs.load(), 500);
}

TEST(TimerThread, StartWithoutCallbackArmsNothingAndStopRunsExitCallback)
{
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

}  // namespace
