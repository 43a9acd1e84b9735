#include "streamthread.h"

#include <sys/prctl.h>

#include <utility>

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

bool StreamThread::handOver(const std::function<bool(const Seam&)>& decide) {
    {
        const std::lock_guard<std::mutex> held(tickLock_);
        if (!decide({lastTick_, streaming_})) return false;
        // Before the tick lock goes: a tick that waits for it sees the stop and does not run.
        const std::lock_guard<std::mutex> lock(stopLock_);
        stop_ = true;
    }
    end();
    return true;
}

StreamThread::Seam StreamThread::takeOver() {
    Seam seam;
    handOver([&](const Seam& at) {
        seam = at;
        return true;
    });
    return seam;
}

void StreamThread::begin(const Seam* after) {
    const TickSchedule::Clock::time_point now = TickSchedule::Clock::now();
    continueFrom_.reset();
    if (after && after->streaming) continueFrom_ = after->lastTick;
    {
        // A handOver before the run has begun sees it streaming from here.
        const std::lock_guard<std::mutex> held(tickLock_);
        lastTick_ = continueFrom_.value_or(now);
        streaming_ = true;
    }
    QThread::start(QThread::InheritPriority);
}

bool StreamThread::stoppedBy(TickSchedule::Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(stopLock_);
    return stopWake_.wait_until(lock, deadline, [this] { return stop_; });
}

bool StreamThread::stopRequested() {
    const std::lock_guard<std::mutex> lock(stopLock_);
    return stop_;
}

void StreamThread::runTicks(int periodMs) {
    const std::optional<TickSchedule::Clock::time_point> from =
        std::exchange(continueFrom_, std::nullopt);
    if (periodMs >= 1) {
        // Without the real-time class the kernel's default slack of 50 us would be added to every
        // wake-up; 1 ns asks for it on time (this thread only).
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        realtimeclass::request();
        const TickSchedule::Clock::time_point start = from.value_or(TickSchedule::Clock::now());
        TickSchedule schedule(start, std::chrono::milliseconds(periodMs));
        {
            const std::lock_guard<std::mutex> held(tickLock_);
            lastTick_ = start;
            streaming_ = true;
        }
        while (!stoppedBy(schedule.deadline())) {
            const std::lock_guard<std::mutex> held(tickLock_);
            // A hand-over took the stream while this tick waited for the lock.
            if (stopRequested()) break;
            lastTick_ = schedule.deadline();
            if (!tick()) break;
            schedule.ticked(TickSchedule::Clock::now());
        }
    }
    {
        const std::lock_guard<std::mutex> held(tickLock_);
        streaming_ = false;
    }
    ran_.store(true, std::memory_order_release);
}
