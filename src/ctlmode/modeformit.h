// ModeForMIT: the impedance mode (mode id 9, operation mode 11). Instead of one target the mode
// streams whole impedance commands (position, velocity 0, torque, stiffness KP, damping KD, each
// scaled into the joint's limits) through the current MIT frame protocol, every "MIT/Itpv" ms.
// The positions follow a trapezoidal profile to "MIT/TargetPos"; after the profile's end every
// command repeats the target. Start plans from the joint's position at rest. Update takes the
// stream over between two of its ticks: the new profile starts from the last position commanded
// and the old profile's velocity there, and goes on on the old stream's grid of ticks (its first
// command one new period after the old one's last), so that no tick is lost or sent twice and the
// commanded motion neither steps nor stops dead; a stream that had ended (a stop whose control
// word did not arrive) goes on from its last command at rest. It reads nothing from the joint and
// sends nothing but the commands. The inner mode of the looping impedance mode.
//
// Parameters ("MIT/" keys): Itpv (int, ms, 1..255), TargetPos (rad), Vel, Acc, Dec (the profile's
// limits), Tor, KP, KD (float). Refused, a running stream left as it is (modeinputs.h): Itpv
// outside 1..255, a value that is not finite, Acc or Dec not above 0, Vel below 0, before
// anything is sent; TargetPos, Vel, Tor, KP or KD outside the joint's impedance limits, by start
// once it has read them (before anything is written), by update against the limits of the
// running stream.
//
// Threads: start, update and stop on the caller's thread; the commands on MitThread, whose
// members the mode writes only while it does not run (start, update, stop and the destructor end
// it or take it over first, so they need no lock); where the stream stands is read under its tick
// lock (StreamThread::takeOver). Each tick takes its own reference to the current protocol, so a
// protocol the GUI thread exchanges meanwhile lives until that tick is done.
#pragma once

#include <memory>

#include "ictlmode.h"
#include "mitcommand.h"
#include "streamthread.h"
#include "trapezoidalprofile.h"

class DriveSteps;
class IMitProtocolMgr;

class ModeForMIT : public ICtlMode {
    Q_OBJECT
public:
    struct Params {
        float targetPos = 0;
        float vel = 0;
        float acc = 0;
        float dec = 0;
        int itpv = 0;
        float tor = 0;
        float kp = 0;
        float kd = 0;
    };

    // What one stream commands.
    struct Motion {
        Joint joint;  // taken when the stream starts
        double targetPos = 0;
        double startPos = 0;  // rad
        double startVel = 0;  // rad/s
        float maxVelocity = 0;
        float acceleration = 0;
        float deceleration = 0;
        int periodMs = 1;
        float tor = 0;
        float kp = 0;
        float kd = 0;
    };

    // Where a stream stands: the position it commanded last (its start before its first tick)
    // and its profile's velocity there.
    struct Standing {
        double position = 0;  // rad
        double velocity = 0;  // rad/s
    };

    class MitThread : public StreamThread {
    public:
        // Ends the stream first.
        ~MitThread() override;
        // Plans the motion and starts the stream; only while the thread does not run. after: the
        // stream continues the one handOver ended there (its first tick one period into the
        // profile, whose point at 0 that stream has commanded already).
        void startMotion(const Motion& motion, const Seam* after = nullptr);
        // The ten limit fields of limits are copied into every command.
        void setLimits(const MitCommand& limits) { limits_ = limits; }
        // Written only while the thread is not running.
        const MitCommand& limits() const { return limits_; }
        const Motion& motion() const { return motion_; }
        // Inside handOver's decide, or while the thread does not run.
        Standing standing() const { return standing_; }

    protected:
        void run() override;
        bool tick() override;

    private:
        Motion motion_;
        MitCommand limits_;
        // Of the running stream.
        IMitProtocolMgr* protocols_ = nullptr;
        TrapezoidalProfile profile_;
        MitCommand command_;
        qint64 elapsedMs_ = 0;
        qint64 totalMs_ = 0;
        // Under the tick lock; written by startMotion and the ticks.
        Standing standing_;
    };

    // The stream ends with the mode (MitThread's destructor), without anything sent.
    explicit ModeForMIT(IMotorCtl* ctl, QObject* parent = nullptr);

    static Params parseParams(const QVariantMap& params);
    // The joint's ten impedance limits into P_MIN..T_MAX (mitlimits.h) and the limit fields of
    // *limits; the first read that fails is reported through mode (its getter's name) and false.
    static bool loadLimits(const ICtlMode& mode, const Joint& joint, MitCommand* limits);

    // The ten limits into P_MIN..T_MAX, then startWithLimits.
    bool start(const QVariantMap& params) override;
    // The start with the joint's limits as the caller has just read them (loadLimits): the RPDO1
    // streaming set-up (mode 11, the two command words 0x2130 and 0x2131), the start position,
    // the local MIT set values, 6, 7, 15, 31, and the stream.
    bool startWithLimits(const QVariantMap& params, const MitCommand& limits);
    // Takes the stream over and continues it from where it stands with the new values; no SDO
    // transfer, no NMT, no control words.
    bool update(const QVariantMap& params) override;
    // Ends the stream, then control word 7 and "控制停止!".
    bool stop() override;
    QString name() const override;

    bool isStreaming() const { return thread_.isRunning(); }

private:
    // The joint's position in rad: 0x6064 over the counts per turn 0x6091:2 (0 refused).
    bool readStartPosition(const DriveSteps& steps, float* startPos) const;
    void stream(const Params& params, const Joint& joint, const Standing& from,
                const StreamThread::Seam* after = nullptr);

    MitThread thread_;
};
