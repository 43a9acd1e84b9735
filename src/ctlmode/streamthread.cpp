#include "streamthread.h"

#include <sys/prctl.h>

#include "realtimeclass.h"

StreamThread::StreamThread(QObject* parent) : QThread(parent) {}

void StreamThread::end() {
    {
        const std::lock_guard<std::mutex> lock(stopLock_);
        stop_ = true;
    }
    stopWake_.notify_all();
    wait();
    ran_.load(std::memory_order_acquire);
    const std::lock_guard<std::mutex> lock(stopLock_);
    stop_ = false;
}

bool StreamThread::stoppedBy(TickSchedule::Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(stopLock_);
    return stopWake_.wait_until(lock, deadline, [this] { return stop_; });
}

void StreamThread::runTicks(int periodMs) {
    if (periodMs < 1) {
        ran_.store(true, std::memory_order_release);
        return;
    }
    // Without the real-time class the kernel's default slack of 50 us would be added to every
    // wake-up; 1 ns asks for it on time (this thread only).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    realtimeclass::request();
    TickSchedule schedule(TickSchedule::Clock::now(), std::chrono::milliseconds(periodMs));
    while (!stoppedBy(schedule.deadline()) && tick()) schedule.ticked(TickSchedule::Clock::now());
    ran_.store(true, std::memory_order_release);
}
