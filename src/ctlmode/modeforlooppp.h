// ModeForLoopPP: looping profile position (mode id 1). The worker LoopPPThread moves the joint
// back and forth with an inner ModeForPP, which it owns: a leg is one start of the inner mode with
// the first ("LPP/TargetPos", "LPP/Vel", "LPP/Acc", "LPP/Dec") or the second set (the same keys
// ending in 2), then the actual position is polled every 100 ms until it is within 100 of the
// leg's target; then the other set follows. For relative legs that target is the position read
// right after the leg's start plus the relative target. "LPP/LoopCnt" cycles of two legs, or
// without end for 0. Each leg announces its cycle ("正在执行第%1次循环!"), a finished count
// "控制结束，请点击停止按钮!"; a failed leg start (reported by the inner mode) or three failed
// position reads in a row ("执行失败,获取位置失败!") end the run. The control state stays Run
// until stop.
//
// start refuses a map with a value either leg could not take (both sets, modeinputs.h) before
// the worker starts, and otherwise never fails; update is refused (false, nothing changes); stop
// ends the worker (after its current 100 ms sleep or the call in progress), then control word 7 and
// "控制停止!". The destructor ends the worker without sending anything.
//
// Threads: start, update, stop and the destructor on the GUI thread; the legs on the worker,
// which alone uses the inner mode. The texts reach the control queued.
#pragma once

#include "ictlmode.h"
#include "loopworker.h"

class ModeForPP;

class ModeForLoopPP : public ICtlMode {
    Q_OBJECT
public:
    struct Params {
        bool isRelative = false;
        bool isImmediately = false;
        double targetPos = 0;  // kept as typed, as the inner mode keeps them
        double targetPos2 = 0;
        double vel = 0;
        double vel2 = 0;
        double acc = 0;
        double acc2 = 0;
        double dec = 0;
        double dec2 = 0;
    };

    class LoopPPThread : public LoopWorker {
    public:
        // The inner mode reports through ctl; the thread owns it.
        explicit LoopPPThread(IMotorCtl* ctl);
        ~LoopPPThread() override;
        // Only while the thread is not running.
        void setRun(const Params& params, quint32 loopCnt);

    protected:
        void loop() override;

    private:
        // Up to three reads of the actual position, no pause between them.
        bool readPosition(const Joint& joint, qint32* pos) const;

        IMotorCtl* const ctl_;
        ModeForPP* const innerMode_;
        Params params_;
        quint32 loopCnt_ = 0;
    };

    explicit ModeForLoopPP(IMotorCtl* ctl, QObject* parent = nullptr);

    static Params parseParams(const QVariantMap& params);

    bool start(const QVariantMap& params) override;
    bool update(const QVariantMap& params) override;
    bool stop() override;
    QString name() const override;

    bool isRunning() const { return thread_.isRunning(); }

private:
    LoopPPThread thread_;
};
