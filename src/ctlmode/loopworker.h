// LoopWorker: the worker thread of a looping mode (profile position, profile velocity,
// impedance). It runs the mode's legs through an inner mode and ends when its run sees the stop
// request or its event loop is told to quit; finish() asks for both and joins it. The looping
// mode starts it with begin() and finishes it in stop(); each subclass finishes it in its
// destructor, before the members its run uses go.
//
// Threads: begin() and finish() on the owning mode's thread (the GUI thread); run() on the
// worker. The stop request is atomic; everything else a subclass sets is written only while the
// worker does not run (QThread::start orders those writes before the run).
#pragma once

#include <QString>
#include <QThread>
#include <atomic>

class IMotorCtl;

class LoopWorker : public QThread {
public:
    LoopWorker() = default;

    // The stop request, quit(), then wait() without a time limit; at once when not running.
    void finish();
    // finish(), the request cleared, and the run started at the inherited priority.
    void begin();

protected:
    bool stopRequested() const { return stopRequested_.load(); }
    // info(text) or error(text) on ctl, emitted on ctl's thread.
    static void post(IMotorCtl* ctl, const char* signal, const QString& text);

private:
    std::atomic<bool> stopRequested_{false};
};
