#include "streamthread.h"

#include <QTimer>

StreamThread::StreamThread(QObject* parent) : QThread(parent) {}

void StreamThread::end() {
    quit();
    wait();
}

void StreamThread::runTicks(int periodMs) {
    if (periodMs < 1) return;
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
}
