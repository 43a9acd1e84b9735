// StreamThread: the thread of a streaming control mode or trajectory plan. Its run() plans what
// it needs and calls runTicks(), which fires tick() every period from a precise timer in the
// thread's own event loop, so that the stream does not depend on the GUI thread. Time in the
// stream is counted as ticks times the period.
//
// Threads: the owner (GUI thread, or a looping mode's worker) starts it and ends it with end()
// (quit, then wait without a time limit) before it changes the thread's members or destroys it;
// a destructor of an owner or subclass that may run while the thread streams calls end() first.
// tick() runs on the stream's thread only.
#pragma once

#include <QThread>
#include <atomic>

class StreamThread : public QThread {
    Q_OBJECT
public:
    explicit StreamThread(QObject* parent = nullptr);

    // quit() and wait(); at once when the thread is not running. Afterwards everything the last
    // run touched belongs to the caller again, also when that run had ended by itself.
    void end();

protected:
    // tick() every periodMs on this thread until quit() or until tick() gives false (which stops
    // the timer and quits). A period below 1 ms returns at once: a timer of interval 0 would spin.
    // The last thing a run() does: end() takes the stream's memory over from here.
    void runTicks(int periodMs);
    // One tick; false ends the stream.
    virtual bool tick() = 0;

private:
    // Stored by the stream's thread when runTicks returns, loaded by end() after the join: the
    // join of QThread alone is not seen by the race detector when the thread has already ended.
    std::atomic<bool> ran_{false};
};
