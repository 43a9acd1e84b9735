// ModeForCSV: cyclic synchronous velocity (mode id 7, operation mode 9). Start puts RPDO1 on the
// target velocity (0x60FF), sets the drive's target velocity (and the master's) to the joint's
// actual velocity, enables the drive with 6, 7 and 15 and starts CSVThread: every "CSV/Itpv" ms
// one set-point of a linear ramp from the actual velocity toward "CSV/TargetVel" (truncated
// toward zero) at "CSV/Acc" per second, through 0 when the sign changes,
// until it has sent the target itself; so every step is at most Acc x Itpv / 1000 (+1 for the
// truncation), whatever the limits. Update ends the ramp and starts a new one from the actual
// velocity, sending nothing else to the drive; stop ends the ramp (the target need not have been
// reached), then control word 7.
//
// Parameters ("CSV/" keys): Itpv (int, ms, 1..255), IsSync (bool), Acc, Dec, TargetVel (float).
// The ramp speeds up and slows down with Acc; Dec takes no part in it. Refused before anything is
// sent, a running ramp left as it is (modeinputs.h): Itpv outside 1..255, Acc or Dec not finite or
// not above 0, a TargetVel that is not finite or beyond int32. Every failed step reports
// "执行失败".
//
// Threads: start, update, stop and the destructor on the caller's thread; the set-points on
// CSVThread, whose members the mode writes only while it does not run (every operation ends it
// first), so they need no lock.
#pragma once

#include "ictlmode.h"
#include "setpointframe.h"
#include "streamthread.h"

class ModeForCSV : public ICtlMode {
    Q_OBJECT
public:
    struct Params {
        int itpv = 0;
        bool isSync = false;
        float acc = 0;
        float dec = 0;
        float targetVel = 0;
    };

    // What one ramp streams.
    struct Ramp {
        StreamTarget target;
        qint32 startVel = 0;
        int itpv = 1;
        float acc = 0;  // above 0
        float targetVel = 0;
    };

    class CSVThread : public StreamThread {
    public:
        // Ends the stream first.
        ~CSVThread() override;
        // Only while the thread is not running.
        void setRamp(const Ramp& ramp) { ramp_ = ramp; }
        const Ramp& ramp() const { return ramp_; }
        // The target velocity the ramp ends on: truncated toward zero, saturated into int32.
        static qint32 targetOf(const Ramp& ramp);
        // The set-point at counted time tMs: the start velocity moved toward the target by
        // acc x tMs / 1000, truncated toward zero; the target once that covers the distance.
        static qint32 velocityAt(const Ramp& ramp, qint64 tMs);

    protected:
        void run() override;
        bool tick() override;

    private:
        Ramp ramp_;
        qint64 tMs_ = 0;
    };

    explicit ModeForCSV(IMotorCtl* ctl, QObject* parent = nullptr);

    static Params parseParams(const QVariantMap& params);

    bool start(const QVariantMap& params) override;
    bool update(const QVariantMap& params) override;
    bool stop() override;
    QString name() const override;

    bool isStreaming() const { return thread_.isRunning(); }

private:
    void ramp(const Params& params, const Joint& joint, qint32 startVel);

    CSVThread thread_;
};
