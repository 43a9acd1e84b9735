// StreamThread: the thread of a streaming control mode or trajectory plan. Its run() plans what
// it needs and calls runTicks(), which fires tick() at absolute deadlines on the steady clock
// (TickSchedule: a fixed grid of one period, a late tick at once, at most one catch-up tick after
// a stall), so that the stream depends neither on the GUI thread nor on an event loop. The thread
// asks for the real-time class when the system grants it (realtimeclass.h). Time in the stream is
// counted as ticks times the period.
//
// An update of a running motion hands the stream over between two ticks (handOver): the owner
// sees exactly where the stream stands, with no tick under way, and either leaves it running as
// it was or ends it there; the next run can then continue it on the same grid (begin with the
// seam), so that no tick is lost across the update.
//
// Threads: the owner (GUI thread, or a looping mode's worker) starts it and ends it with end()
// (a stop that wakes the wait at once, then a join without a time limit) before it changes the
// thread's members or destroys it; a destructor of an owner or subclass that may run while the
// thread streams calls end() first. tick() runs on the stream's thread only, always under the
// tick lock; what a tick writes and the owner reads while the stream runs is guarded by it (the
// owner reads it only inside handOver's decide). Lock order: the tick lock, then the stop lock.
#pragma once

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "tickschedule.h"

class StreamThread : public QThread {
    Q_OBJECT
public:
    // Where a stream stood when handOver saw it: the grid time of its last tick (of its start
    // before its first tick), and whether it still streamed (not ended by itself or by end()).
    struct Seam {
        TickSchedule::Clock::time_point lastTick;
        bool streaming = false;
    };

    explicit StreamThread(QObject* parent = nullptr);

    // Stops the stream and joins the thread; at once when the thread is not running. A tick
    // under way ends first; no tick starts after the stop. Afterwards everything the last run
    // touched belongs to the caller again, also when that run had ended by itself.
    void end();

    // Waits for a tick under way to end and holds the next one back while decide(seam) looks at
    // where the stream stands (what its ticks wrote; of a stream that is not running, the end of
    // its last run). decide true: the stream ends there without another tick and is joined (as
    // end()). decide false: the stream goes on as it was (a tick due meanwhile runs late).
    // decide must not block (no report, no dialog): the stream waits for it.
    bool handOver(const std::function<bool(const Seam&)>& decide);
    // handOver that always ends the stream; the seam. What the ticks wrote is the caller's to
    // read once it returns (the thread is joined).
    Seam takeOver();

    // Starts a run at the inherited priority; only while the thread does not run, its last run
    // joined. With after (a seam from handOver of a stream that still streamed) the run continues
    // that stream: its ticks lie one period of its own apart from after->lastTick on. Otherwise,
    // and for runs started through QThread::start, the first tick comes one period after the run
    // begins.
    void begin(const Seam* after = nullptr);

protected:
    // tick() every periodMs on this thread, the first one period after the call (in a run that
    // begin() continues, one period after that stream's last tick), until end(), a hand-over or
    // until tick() gives false. A period below 1 ms returns at once.
    // The last thing a run() does: end() takes the stream's memory over from here.
    void runTicks(int periodMs);
    // One tick, under the tick lock; false ends the stream.
    virtual bool tick() = 0;

private:
    // Waits until deadline or a stop; true when stopped.
    bool stoppedBy(TickSchedule::Clock::time_point deadline);
    bool stopRequested();

    std::mutex tickLock_;
    // Under tickLock_.
    TickSchedule::Clock::time_point lastTick_;
    bool streaming_ = false;
    // Written by begin() while the thread does not run, taken by the run it starts.
    std::optional<TickSchedule::Clock::time_point> continueFrom_;

    std::mutex stopLock_;
    std::condition_variable stopWake_;
    // Under stopLock_: set by end() and handOver, cleared by end() after the join, so a stop that
    // comes before the run begins still ends it.
    bool stop_ = false;
    // Stored by the stream's thread when runTicks returns, loaded by end() after the join: the
    // join of QThread alone is not seen by the race detector when the thread has already ended.
    std::atomic<bool> ran_{false};
};
