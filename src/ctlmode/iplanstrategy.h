// IPlanStrategy: a trajectory plan of the streaming position modes (interpolated position,
// cyclic synchronous position). A thread of its own computes the next position on every tick of
// its stream (streamthread.h) and sends it as a set-point frame to the joint's RPDO1
// (setpointframe.h).
// Strategy 0 is the trapezoid (PlanForTrapezoidal), 1 the sine (PlanForSin).
//
// The node id is given when the mode makes the plan, at its start or update, with the node that
// is current then; the device index is taken by start(). Time is counted, not measured: each tick
// advances the plan by exactly its period, so a late tick stretches the trajectory. A plan that
// takes over a running stream (start with a seam) starts from the set-point that stream sent last:
// that point is its time 0, already sent, so its first tick sends the point one period on, on the
// grid of the stream it continues.
//
// Threads: made, started, stopped and destroyed by the owning mode on its thread (which stops it
// before it goes); run() and the ticks on the plan's thread, which reads only its own members.
// standing() is written by the ticks under the tick lock (StreamThread) and read by the owner
// inside handOver's decide or while the thread does not run.
#pragma once

#include <optional>

#include "setpointframe.h"
#include "streamthread.h"

class IPlanStrategy : public StreamThread {
    Q_OBJECT
public:
    // Where a plan stands: the last set-point it sent (its start before its first tick) and the
    // plan's own velocity there, per second.
    struct Standing {
        qint32 position = 0;
        float velocity = 0;
    };

    IPlanStrategy(int strategyId, int nodeId, QObject* parent = nullptr);

    int strategyId() const { return strategyId_; }
    int nodeId() const { return nodeId_; }

    // Takes the device index of the open adapter and starts the thread at the inherited
    // priority; a plan whose run has returned runs again from the beginning. With after (the
    // seam at which handOver ended a stream) it continues that stream when that one still
    // streamed.
    void start(const Seam* after = nullptr);
    // Returns once run() has returned; at once when the thread is not running.
    virtual void stop();

    // Inside handOver's decide, or while the thread does not run.
    Standing standing() const { return standing_; }

    // Of the lowest and highest positions a plan passes, the one whose set-point (truncated
    // toward zero) would lie beyond int32, the lowest first; nothing when both fit. Set-points
    // are saturated there: the stream would stick at the end of the range, a dead stop.
    static std::optional<double> outsideInt32(double lowest, double highest);

protected:
    StreamTarget target(bool sync) const;
    // On the owner's thread before a run starts: what the ticks use, from the plan's beginning;
    // continuing: the first tick one period into the plan (its point at 0 was sent already).
    virtual void prepare(bool continuing) = 0;

    // Under the tick lock; written by prepare() and the ticks.
    Standing standing_;

private:
    const int strategyId_;
    const int nodeId_;
    quint8 devIndex_ = 0;  // set by start() before the thread runs
};
