// LoopWorker: the worker thread of a looping mode (profile position, profile velocity,
// impedance). Its loop() runs the mode's legs through an inner mode and ends when it sees the
// stop request or its event loop is told to quit; finish() asks for both and joins it, after which
// everything the run touched belongs to the caller again. The looping
// mode starts it with begin() and finishes it in stop(); each subclass finishes it in its
// destructor, before the members its run uses go.
//
// Threads: begin() and finish() on the owning mode's thread (the GUI thread); loop() on the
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
    // The legs of the mode, on the worker; returns when the run ends.
    virtual void loop() = 0;
    bool stopRequested() const { return stopRequested_.load(); }
    // info(text) or error(text) on ctl, emitted on ctl's thread.
    static void post(IMotorCtl* ctl, const char* signal, const QString& text);

private:
    // loop(), then hands the run's memory to finish().
    void run() final;

    std::atomic<bool> stopRequested_{false};
    // Stored when loop() has returned, loaded by finish() after the join: the join of QThread
    // alone is not seen by the race detector when the thread has already ended.
    std::atomic<bool> ran_{false};
};
