// ModeForCSV: cyclic synchronous velocity (mode id 7, operation mode 9). Start puts RPDO1 on the
// target velocity (0x60FF), sets the drive's target velocity (and the master's) to the joint's
// actual velocity, enables the drive with 6, 7 and 15 and starts CSVThread: every "CSV/Itpv" ms
// one set-point of a linear ramp from the actual velocity toward "CSV/TargetVel" (truncated
// toward zero) at "CSV/Acc" per second, through 0 when the sign changes,
// until it has sent the target itself; so every step is at most Acc x Itpv / 1000 (+1 for the
// truncation), whatever the limits. Update takes the stream over between two ticks and ramps on
// from the last set-point sent (the target once the ramp has ended) on the same grid of ticks,
// so that the step across it is one of the new ramp's; it reads nothing from the joint and sends
// nothing else to the drive. Stop ends the ramp (the target need not have been reached), then
// control word 7.
//
// Parameters ("CSV/" keys): Itpv (int, ms, 1..255), IsSync (bool), Acc, Dec (float), TargetVel
// (kept as typed, a double: every int32 ends the ramp unchanged).
// The ramp speeds up and slows down with Acc; Dec takes no part in it. Refused before anything is
// sent, a running ramp left as it is (modeinputs.h): Itpv outside 1..255, Acc or Dec not finite or
// not above 0, a TargetVel that is not finite or beyond int32. Every failed step reports
// "执行失败".
//
// Threads: start, update, stop and the destructor on the caller's thread; the set-points on
// CSVThread, whose members the mode writes only while it does not run (every operation ends it
// first), so they need no lock; the last set-point sent is read under the tick lock
// (StreamThread::handOver).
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
        double targetVel = 0;
    };

    // What one ramp streams.
    struct Ramp {
        StreamTarget target;
        qint32 startVel = 0;
        int itpv = 1;
        float acc = 0;  // above 0
        double targetVel = 0;
    };

    class CSVThread : public StreamThread {
    public:
        // Ends the stream first.
        ~CSVThread() override;
        // Starts the ramp; only while the thread does not run. after: the ramp continues the
        // stream handOver ended there (its first tick one period into the ramp).
        void startRamp(const Ramp& ramp, const Seam* after = nullptr);
        const Ramp& ramp() const { return ramp_; }
        // The last set-point sent (the ramp's start before its first tick): inside handOver's
        // decide, or while the thread does not run.
        qint32 standing() const { return sent_; }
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
        qint32 sent_ = 0;  // under the tick lock
    };

    explicit ModeForCSV(IMotorCtl* ctl, QObject* parent = nullptr);

    static Params parseParams(const QVariantMap& params);

    bool start(const QVariantMap& params) override;
    bool update(const QVariantMap& params) override;
    bool stop() override;
    QString name() const override;

    bool isStreaming() const { return thread_.isRunning(); }

private:
    void ramp(const Params& params, const Joint& joint, qint32 startVel,
              const StreamThread::Seam* after = nullptr);

    CSVThread thread_;
};
