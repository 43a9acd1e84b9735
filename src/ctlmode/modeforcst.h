// ModeForCST: cyclic synchronous torque (mode id 8, operation mode 10). Start puts RPDO1 on the
// target torque (0x6071, 16 bits), sets the drive's target torque (and the master's) to the
// joint's actual torque, enables the drive with 6, 7 and 15 and starts CSTThread: every
// "CST/Itpv" ms the torque of a linear ramp from the actual torque toward "CST/TargetTor" at
// "CST/Slope" per second, up to the last tick within the ramp's whole-ms length, then the exact
// target once more. The target is truncated toward zero before the ramp is planned, so every
// step, the last one too, is at most Slope x Itpv / 1000 (+1 for the truncation). Update takes the
// stream over between two ticks and ramps on from the last set-point sent (the target once the ramp
// has ended) on the same grid of ticks, so that the step across it is one of the new ramp's; it
// reads nothing from the joint (whose torque stops at its limit 0x6072 while the set-points go on)
// and sends nothing else to the drive. Stop ends the ramp (no final target), then control word 7.
//
// Parameters ("CST/" keys): TargetTor (kept as typed, a double), Slope (float), Itpv (int, ms,
// 1..255), IsSync (bool).
// Refused before anything is sent, a running ramp left as it is (modeinputs.h): Itpv outside
// 1..255, a TargetTor that is not finite or beyond int16, a Slope that is not finite or 0 (a step,
// not a ramp); a negative Slope ramps at its magnitude. Each failed step of start reports a text
// of its own.
//
// Threads: start, update, stop and the destructor on the caller's thread; the set-points on
// CSTThread, whose members the mode writes only while it does not run (every operation ends it
// first), so they need no lock; the last set-point sent is read under the tick lock
// (StreamThread::handOver).
#pragma once

#include "ictlmode.h"
#include "setpointframe.h"
#include "streamthread.h"

class ModeForCST : public ICtlMode {
    Q_OBJECT
public:
    struct Params {
        double targetTor = 0;
        float slope = 0;
        int itpv = 0;
        bool isSync = false;
    };

    // What one ramp streams.
    struct Ramp {
        StreamTarget target;
        qint16 targetTor = 0;  // truncated
        qint16 startTor = 0;
        float slope = 0;  // finite, above 0 (the magnitude of the Slope given)
        int itpv = 1;
    };

    class CSTThread : public StreamThread {
    public:
        // Ends the stream first.
        ~CSTThread() override;
        // Starts the ramp; only while the thread does not run. after: the ramp continues the
        // stream handOver ended there (its first tick one period into the ramp; a ramp shorter
        // than that sends only the target).
        void startRamp(const Ramp& ramp, const Seam* after = nullptr);
        const Ramp& ramp() const { return ramp_; }
        // The last set-point sent (the ramp's start before its first tick): inside handOver's
        // decide, or while the thread does not run.
        qint16 standing() const { return sent_; }
        // The ramp's length in whole ms.
        static qint64 endMs(const Ramp& ramp);
        // The set-point at counted time tMs.
        static qint16 torqueAt(const Ramp& ramp, qint64 tMs);

    protected:
        void run() override;
        bool tick() override;

    private:
        void send(qint16 torque);

        Ramp ramp_;
        qint64 endMs_ = 0;
        qint64 tMs_ = 0;
        qint16 sent_ = 0;  // under the tick lock
    };

    explicit ModeForCST(IMotorCtl* ctl, QObject* parent = nullptr);

    static Params parseParams(const QVariantMap& params);

    bool start(const QVariantMap& params) override;
    bool update(const QVariantMap& params) override;
    bool stop() override;
    QString name() const override;

    bool isStreaming() const { return thread_.isRunning(); }

private:
    void ramp(const Params& params, const Joint& joint, qint16 startTor,
              const StreamThread::Seam* after = nullptr);

    CSTThread thread_;
};
