// ModeForLoopPV: looping profile velocity (mode id 3). The worker LoopPVThread switches the joint
// between two velocity set-ups with an inner ModeForPV, which it owns: set B ("LPV/TargetVel2",
// "LPV/Acc2", "LPV/Dec2") first, then set A ("LPV/TargetVel", "LPV/Acc", "LPV/Dec"), and so on,
// each leg one start of the inner mode and lasting just over "LPV/Delay" seconds (checked every
// 100 ms; the inner start counts toward the leg). No end of its own; a failed leg start
// (reported by the inner mode) ends the run while the control state stays Run.
//
// start refuses a map with a value either leg could not take (both sets, modeinputs.h) before
// the worker starts, and otherwise never fails; update is refused (false, nothing changes); stop
// ends the worker (after its current 100 ms sleep or the inner start in progress), then control
// word 7 and "控制停止!". The destructor ends the worker without sending anything.
//
// Threads: start, update, stop and the destructor on the GUI thread; the legs on the worker,
// which alone uses the inner mode.
#pragma once

#include "ictlmode.h"
#include "loopworker.h"

class ModeForPV;

class ModeForLoopPV : public ICtlMode {
    Q_OBJECT
public:
    struct Params {
        double targetVel = 0;  // kept as typed, as the inner mode keeps them
        double targetVel2 = 0;
        double acc = 0;
        double acc2 = 0;
        double dec = 0;
        double dec2 = 0;
        float delay = 0;  // s per leg
    };

    class LoopPVThread : public LoopWorker {
    public:
        // The inner mode reports through ctl; the thread owns it.
        explicit LoopPVThread(IMotorCtl* ctl);
        ~LoopPVThread() override;
        // Only while the thread is not running.
        void setParams(const Params& params) { params_ = params; }

    protected:
        void loop() override;

    private:
        ModeForPV* const innerMode_;
        Params params_;
    };

    explicit ModeForLoopPV(IMotorCtl* ctl, QObject* parent = nullptr);

    static Params parseParams(const QVariantMap& params);

    bool start(const QVariantMap& params) override;
    bool update(const QVariantMap& params) override;
    bool stop() override;
    QString name() const override;

    bool isRunning() const { return thread_.isRunning(); }

private:
    LoopPVThread thread_;
};
