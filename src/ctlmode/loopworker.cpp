#include "loopworker.h"

#include "imotorctl.h"

void LoopWorker::finish() {
    stopRequested_.store(true);
    quit();
    wait();
}

void LoopWorker::begin() {
    finish();
    stopRequested_.store(false);
    start(QThread::InheritPriority);
}

void LoopWorker::post(IMotorCtl* ctl, const char* signal, const QString& text) {
    QMetaObject::invokeMethod(ctl, signal, Qt::AutoConnection, Q_ARG(QString, text));
}
