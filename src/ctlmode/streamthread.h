// StreamThread: the thread of a streaming control mode or trajectory plan. Its run() plans what
// it needs and calls runTicks(), which fires tick() at absolute deadlines on the steady clock
// (TickSchedule: a fixed grid of one period, a late tick at once, at most one catch-up tick after
// a stall), so that the stream depends neither on the GUI thread nor on an event loop. The thread
// asks for the real-time class when the system grants it (realtimeclass.h). Time in the stream is
// counted as ticks times the period.
//
// Threads: the owner (GUI thread, or a looping mode's worker) starts it and ends it with end()
// (a stop that wakes the wait at once, then a join without a time limit) before it changes the
// thread's members or destroys it; a destructor of an owner or subclass that may run while the
// thread streams calls end() first. tick() runs on the stream's thread only.
#pragma once

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "tickschedule.h"

class StreamThread : public QThread {
    Q_OBJECT
public:
    explicit StreamThread(QObject* parent = nullptr);

    // Stops the stream and joins the thread; at once when the thread is not running. A tick
    // under way ends first; no tick starts after the stop. Afterwards everything the last run
    // touched belongs to the caller again, also when that run had ended by itself.
    void end();

protected:
    // tick() every periodMs on this thread, the first one period after the call, until end() or
    // until tick() gives false. A period below 1 ms returns at once.
    // The last thing a run() does: end() takes the stream's memory over from here.
    void runTicks(int periodMs);
    // One tick; false ends the stream.
    virtual bool tick() = 0;

private:
    // Waits until deadline or a stop; true when stopped.
    bool stoppedBy(TickSchedule::Clock::time_point deadline);

    std::mutex stopLock_;
    std::condition_variable stopWake_;
    // Under stopLock_: set by end(), cleared by end() after the join, so a stop that comes
    // before the run begins still ends it.
    bool stop_ = false;
    // Stored by the stream's thread when runTicks returns, loaded by end() after the join: the
    // join of QThread alone is not seen by the race detector when the thread has already ended.
    std::atomic<bool> ran_{false};
};
