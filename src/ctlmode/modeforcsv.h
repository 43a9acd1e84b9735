// ModeForCSV: cyclic synchronous velocity (mode id 7, operation mode 9). Start puts RPDO1 on the
// target velocity (0x60FF), sets the drive's target velocity (and the master's) to the joint's
// actual velocity, enables the drive with 6, 7 and 15 and starts CSVThread: every "CSV/Itpv" ms
// the velocity of a trapezoidal profile planned as a very long move in the direction of the
// target velocity (start velocity the actual one, maximum velocity |TargetVel|, Acc, Dec), until
// that velocity is within 100 of the target. When the profile's whole-ms duration has passed by
// then (a target of 0, whose profile never ends, or a move beyond int32 ms), the exact target
// follows as one more set-point. Update ends the ramp and starts a new one from the actual
// velocity, sending nothing else to the drive; stop ends the ramp (no final set-point), then
// control word 7.
//
// Parameters ("CSV/" keys): Itpv (int, ms, 1..255), IsSync (bool), Acc, Dec, TargetVel (float).
// Refused before anything is sent, a running ramp left as it is: Itpv outside 1..255, limits the
// profile cannot plan (not finite, Acc or Dec not above 0). Every failed step reports "执行失败".
//
// Threads: start, update, stop and the destructor on the caller's thread; the set-points on
// CSVThread, whose members the mode writes only while it does not run (every operation ends it
// first), so they need no lock.
#pragma once

#include "ictlmode.h"
#include "setpointframe.h"
#include "streamthread.h"
#include "trapezoidalprofile.h"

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
        float acc = 0;
        float dec = 0;
        float targetVel = 0;
    };

    class CSVThread : public StreamThread {
    public:
        // Ends the stream first.
        ~CSVThread() override;
        // Only while the thread is not running.
        void setRamp(const Ramp& ramp) { ramp_ = ramp; }
        const Ramp& ramp() const { return ramp_; }

    protected:
        void run() override;
        bool tick() override;

    private:
        Ramp ramp_;
        TrapezoidalProfile profile_;
        qint64 endMs_ = 0;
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
    bool accepts(const Params& params) const;
    void ramp(const Params& params, const Joint& joint, qint32 startVel);

    CSVThread thread_;
};
