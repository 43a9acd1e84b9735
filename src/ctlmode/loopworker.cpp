/*
 * Starts and joins a looping mode's worker thread and posts its texts to the control by signal
 * name.
 */
#include "loopworker.h"

#include "imotorctl.h"

void LoopWorker::finish() {
    stopRequested_.store(true);
    quit();
    wait();
    ran_.load(std::memory_order_acquire);
}

void LoopWorker::begin() {
    finish();
    stopRequested_.store(false);
    start(QThread::InheritPriority);
}

void LoopWorker::run() {
    loop();
    ran_.store(true, std::memory_order_release);
}

void LoopWorker::post(IMotorCtl* ctl, const char* signal, const QString& text) {
    // With AutoConnection the call is queued when ctl lives on another thread than the worker.
    QMetaObject::invokeMethod(ctl, signal, Qt::AutoConnection, Q_ARG(QString, text));
}
