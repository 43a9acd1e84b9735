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

class StreamThread : public QThread {
    Q_OBJECT
public:
    explicit StreamThread(QObject* parent = nullptr);

    // quit() and wait(); at once when the thread is not running.
    void end();

protected:
    // tick() every periodMs on this thread until quit() or until tick() gives false (which stops
    // the timer and quits). A period below 1 ms returns at once: a timer of interval 0 would spin.
    void runTicks(int periodMs);
    // One tick; false ends the stream.
    virtual bool tick() = 0;
};
