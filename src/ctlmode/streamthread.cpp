#include "streamthread.h"

#include <sys/prctl.h>

#include <QTimer>

StreamThread::StreamThread(QObject* parent) : QThread(parent) {}

void StreamThread::end() {
    quit();
    wait();
    ran_.load(std::memory_order_acquire);
}

void StreamThread::runTicks(int periodMs) {
    if (periodMs < 1) {
        ran_.store(true, std::memory_order_release);
        return;
    }
    // The event loop waits in whole milliseconds and a tick later than one period is dropped:
    // the kernel's default slack of 50 us on every wake-up would add up to a lost tick every few
    // dozen periods. 1 ns asks for the wake-up on time (this thread only).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // Made here, so that the timer belongs to this thread and fires in its event loop.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(periodMs);
    connect(
        &timer, &QTimer::timeout, &timer,
        [this, &timer] {
            if (tick()) return;
            timer.stop();
            quit();
        },
        Qt::DirectConnection);
    timer.start();
    exec();
    ran_.store(true, std::memory_order_release);
}
