// IPlanStrategy: a trajectory plan of the streaming position modes (interpolated position,
// cyclic synchronous position). A thread of its own computes the next position on every tick of
// its stream (streamthread.h) and sends it as a set-point frame to the joint's RPDO1
// (setpointframe.h).
// Strategy 0 is the trapezoid (PlanForTrapezoidal), 1 the sine (PlanForSin).
//
// The node id is given when the mode makes the plan, at its start or update, with the node that
// is current then; the device index is taken by start(). Time is counted, not measured: each tick
// advances the plan by exactly its period, so a late tick stretches the trajectory.
//
// Threads: made, started, stopped and destroyed by the owning mode on its thread (which stops it
// before it goes); run() and the ticks on the plan's thread, which reads only its own members.
#pragma once

#include "setpointframe.h"
#include "streamthread.h"

class IPlanStrategy : public StreamThread {
    Q_OBJECT
public:
    IPlanStrategy(int strategyId, int nodeId, QObject* parent = nullptr);

    int strategyId() const { return strategyId_; }
    int nodeId() const { return nodeId_; }

    // Takes the device index of the open adapter and starts the thread at the inherited
    // priority; a plan whose run has returned runs again from the beginning.
    virtual void start();
    // Returns once run() has returned; at once when the thread is not running.
    virtual void stop();

protected:
    StreamTarget target(bool sync) const;

private:
    const int strategyId_;
    const int nodeId_;
    quint8 devIndex_ = 0;  // set by start() before the thread runs
};
