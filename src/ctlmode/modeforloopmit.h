// ModeForLoopMIT: looping impedance (mode id 10). The worker LoopMITThread starts an inner
// ModeForMIT, which it owns, with the first set ("LMIT/TargetPos", "LMIT/Vel", "LMIT/Acc",
// "LMIT/Dec", "LMIT/Tor", "LMIT/KP", "LMIT/KD"; "LMIT/Itpv" for both sets), then a precise timer
// in its event loop updates the inner mode every "LMIT/Delay" seconds with the other set: the
// second set after one interval, the first after two, and so on (a negative delay: never). Each
// switch continues the inner stream from where it stands (ModeForMIT::update). A failed inner
// start ends the run; a refused update (which start's check of both sets rules out) stops the
// switching, the inner stream going on with its set, and the worker waits for stop. Both are
// reported by the inner mode; the control state stays Run.
//
// start reads the joint's impedance limits once, refuses a map with a value either set could not
// take (modeinputs.h; the impedance values against those limits) before the worker starts, and
// hands the limits to the inner start; otherwise it never fails. update is not taken (false,
// nothing changes; the log says that the running loop keeps its legs until the next start, which
// takes the values the control stored meanwhile); stop ends the worker (at once
// when its loop is idle, else after the inner start or update in progress), stops the inner mode
// (its stream ends, control word 7, "控制停止!") and then writes control word 7 and announces
// "控制停止!" once more; when the inner stop's control word is not taken, that failure is the
// stop's (reported once, false). The destructor ends the worker and the inner stream and sends
// nothing: a mode goes only once its motion has been stopped, or at exit, when the managers the
// joint library is reached through may already be gone.
//
// Threads: start, update, stop and the destructor on the GUI thread; the inner start, the timer
// and the updates on the worker, which alone uses the inner mode while it runs (stop and the
// destructor end it before they touch the inner mode).
#pragma once

#include "ictlmode.h"
#include "loopworker.h"
#include "mitcommand.h"

class ModeForMIT;

class ModeForLoopMIT : public ICtlMode {
    Q_OBJECT
public:
    struct Params {
        float delay = 0;  // s between switches
        int itpv = 0;
        float targetPos = 0;
        float targetPos2 = 0;
        float vel = 0;
        float vel2 = 0;
        float acc = 0;
        float acc2 = 0;
        float dec = 0;
        float dec2 = 0;
        float tor = 0;
        float tor2 = 0;
        float kp = 0;
        float kp2 = 0;
        float kd = 0;
        float kd2 = 0;
    };

    class LoopMITThread : public LoopWorker {
    public:
        // The inner mode reports through ctl; the thread owns it.
        explicit LoopMITThread(IMotorCtl* ctl);
        ~LoopMITThread() override;
        // Only while the thread is not running. limits: the joint's, as start read them.
        void setParams(const Params& params, const MitCommand& limits) {
            params_ = params;
            limits_ = limits;
        }
        // Only while the thread is not running.
        ModeForMIT* innerMode() const { return innerMode_; }

    protected:
        void loop() override;

    private:
        ModeForMIT* const innerMode_;
        Params params_;
        MitCommand limits_;
    };

    explicit ModeForLoopMIT(IMotorCtl* ctl, QObject* parent = nullptr);
    // Ends the worker (LoopMITThread's destructor), then the inner stream; sends nothing.
    ~ModeForLoopMIT() override;

    static Params parseParams(const QVariantMap& params);

    bool start(const QVariantMap& params) override;
    bool update(const QVariantMap& params) override;
    bool stop() override;
    QString name() const override;

    bool isRunning() const { return thread_.isRunning(); }

private:
    LoopMITThread thread_;
};
