// IMotorCtl: the one entry through which the program drives a joint. It holds the selected
// control mode (ICtlMode) and the control state (ICtlState), forwards start, update and stop to
// the mode only where the state allows them, and announces every change of state. ControlManager
// makes the application's one (over the application's motor manager, which gives the node id);
// each motor row of the two-motor panel makes its own over its own motor manager.
//
// States: Stop (after init) -start-> Run -update-> Update -update-> Update; Run or Update -stop->
// Stop. A refused or failed operation changes nothing and emits nothing (a failed mode has
// reported through error already): a stop whose control word did not arrive leaves the state in
// Run or Update, so that it can be tried again, and marks the motion (stopFailed) until a stop
// succeeds. Until then an update is refused, said in the log and through error: the failed stop
// has ended the motion's stream, the adapter may be lost, and an update whose set-points cannot
// reach the joint would claim it all the same (a stream looks at no result of its frames); the
// joint keeps its last set-point, and only a stop is sure to be wanted. The mode is exchanged only
// in Stop: a mode whose stream runs is never destroyed under it.
//
// A motion belongs to the joint it was started on: start takes the open adapter's device index
// and the motor manager's current node id, and every update and stop of that motion, and every
// leg or stream it runs, addresses that joint (motionJoint), whatever joint is current meanwhile.
// The joint is let go when a stop has arrived (or the start failed).
//
// Threads: the thread of the caller (the GUI thread for the panels); no lock, never called from
// two threads at once. motorCtlStateChanged is emitted on the calling thread after the new state
// is in place.
#pragma once

#include <QMap>
#include <QVariant>
#include <atomic>
#include <memory>

#include "ictlmode.h"
#include "ictlstate.h"
#include "imanager.h"

class IMotorMgr;

class IMotorCtl : public IManager {
    Q_OBJECT
public:
    // motorMgr is not owned and outlives this. No mode and no state until init. Registered with
    // RunningMotions for its lifetime.
    explicit IMotorCtl(IMotorMgr* motorMgr, QObject* parent = nullptr);
    // Destroys the mode (which ends any stream it runs, sending nothing), then the state.
    ~IMotorCtl() override;

    // Profile position and Stop, replacing what was there; true; emits nothing.
    bool init() override;
    // stop(): the shutdown of the program stops a running motion.
    void uninit() override;

    // A new mode of that id becomes current and the old one goes. true when the current mode has
    // that id already (it stays, with any stream it runs); false, changing nothing, while the
    // state is Run or Update and for an id no mode serves.
    bool setMode(int modeId);
    // The parameters into the settings (whatever follows), then the state's start; Run on
    // success. The state's result.
    bool start(const QVariantMap& params);
    // The parameters into the settings, then the state's update; Update on success. Refused
    // (reported, false) while the last stop has failed.
    bool update(const QVariantMap& params);
    // The state's stop; Stop on success (the motion's joint is let go), else the state stays.
    bool stop();

    // Run or Update.
    bool isRunning() const;
    // The last stop of the running motion failed. Every mode's stop has ended its stream, plan or
    // worker before its control word, and updates are refused, so nothing of the motion writes
    // to the adapter until a stop succeeds.
    bool stopFailed() const { return stopFailed_; }
    // The joint the operations address: while a motion runs, the joint it was started on;
    // otherwise the open adapter's device index and the motor manager's current id, read now.
    // Any thread.
    Joint motionJoint() const;

    // Never null after init.
    ICtlState* getState() const { return state_.get(); }
    ICtlMode* getMode() const { return mode_.get(); }
    IMotorMgr* getMotorMgr() const { return motorMgr_; }

signals:
    void motorCtlStateChanged(ICtlState::State state);

protected:
    // A fresh state object of the kind, the old one destroyed, then the signal.
    void setState(ICtlState::State state);
    // setState when the kind differs from the current one.
    void changeState(ICtlState::State state);
    // mode becomes current (owned), the old one is destroyed.
    void replaceMode(std::unique_ptr<ICtlMode> mode);

private:
    // The joint of a motion from its start on; any thread reads it.
    void holdJoint(const Joint& joint);
    void releaseJoint();
    // stopFailed becomes failed; RunningMotions hears of a change.
    void markStopFailed(bool failed);
    // An update after a failed stop: the log line, error on this control; false.
    bool refuseUpdate();

    IMotorMgr* const motorMgr_;
    // 0 while no motion holds a joint; else kHeldJoint | device index << 8 | node id.
    std::atomic<quint32> heldJoint_{0};
    bool stopFailed_ = false;
    // Destroyed in reverse order: the mode first.
    std::unique_ptr<ICtlState> state_;
    std::unique_ptr<ICtlMode> mode_;
};
