// ModeForPlannedPosition: what the two position modes that stream a trajectory plan share, the
// interpolated position mode (ModeForIP) and the cyclic synchronous position mode (ModeForCSP).
// Start puts RPDO1 on the mode's one streamed object, sets the drive's target to where the joint
// is, enables the drive and hands the stream to a plan (IPlanStrategy): strategy 0 a trapezoid to
// the target position, 1 a sine around the actual position. Update stops the plan and makes a new
// one from the joint's present position and velocity; nothing else goes to the drive (the period,
// the transmission type and the control word stay as start left them). Stop ends the plan before
// control word 7. The two modes differ only in their Variant.
//
// Parameters (the mode's own keys): Stragety (int, 0 or 1), TargetPos, Vel, Acc, Dec (trapezoid),
// HZ, FZ (sine), Itpv (int, ms: the plan's tick and the drive's interpolation period) and IsSync
// (bool: RPDO1 on SYNC and a SYNC after each set-point). Refused before anything is sent, a
// running plan left as it is (modeinputs.h): a strategy other than 0 and 1 (no stale plan is ever
// restarted from an old start position), Itpv outside 1..255, for the trapezoid a Vel, Acc or Dec
// that is not finite and above 0 (a Vel of 0 would never end) or a target that is not an int32
// position, for the sine a frequency that is not finite or an amplitude beyond int32. A
// trapezoid that would not end within 2^31 ms is refused before any set-point (start checks it
// once it has the joint's position, before enabling the drive, and again with its velocity;
// update before its new plan): the plan would jump from its first point to the target.
//
// Threads: start, update, stop and the destructor on the caller's thread (the GUI thread through
// IMotorCtl); the set-points on the plan's thread, which the mode stops before it replaces or
// destroys the plan, so plan_ needs no lock.
#pragma once

#include <memory>

#include "drivesteps.h"
#include "ictlmode.h"
#include "iplanstrategy.h"

struct PlannedPositionParams {
    int strategy = 0;
    float targetPos = 0;
    int itpv = 0;
    float vel = 0;
    float acc = 0;
    float dec = 0;
    bool isSync = false;
    float hz = 0;
    float fz = 0;
};

class ModeForPlannedPosition : public ICtlMode {
    Q_OBJECT
public:
    enum Strategy { Trapezoid = 0, Sine = 1 };

    // The parameter keys of one mode, in the order of PlannedPositionParams.
    struct ParamKeys {
        QString strategy;
        QString targetPos;
        QString itpv;
        QString vel;
        QString acc;
        QString dec;
        QString isSync;
        QString hz;
        QString fz;
    };

    // What tells the two modes apart. Texts are untranslated, in the context of the mode;
    // nullptr reports the mode's failure text.
    struct Variant {
        qint8 operationMode = 0;
        quint32 mapping = 0;          // the one RPDO1 entry
        bool mirrorStartPos = false;  // the actual position into the master's target position
        bool withBit4 = false;        // control word 31 after 15
        StreamingTexts setupTexts;
        const char* actualPosText = nullptr;  // start and update
        const char* targetPosText = nullptr;
        const char* controlWordText = nullptr;
        const char* actualVelText = nullptr;  // start and update
    };

    ModeForPlannedPosition(IMotorCtl* ctl, int modeId, ParamKeys keys, const Variant& variant,
                           QObject* parent = nullptr);
    // The plan stops with it.
    ~ModeForPlannedPosition() override;

    PlannedPositionParams parseParams(const QVariantMap& params) const;

    // The streaming set-up, the actual position as the drive's target, 6, 7, 15 (and 31), the
    // actual velocity, then the plan.
    bool start(const QVariantMap& params) override;
    // Stops the plan, reads the actual position and velocity, starts a new plan.
    bool update(const QVariantMap& params) override;
    // Stops the plan, then control word 7 and "控制停止!".
    bool stop() override;

    // The most recent plan, running or ended; nullptr before the first successful start.
    IPlanStrategy* plan() const { return plan_.get(); }
    // A new plan of the strategy (0 or 1, checked by the caller) for nodeId replaces the old one,
    // which is stopped first, and starts.
    void createPlan(const PlannedPositionParams& params, int nodeId, float startPos,
                    float startVel);

private:
    // True for the sine and for a trapezoid from startPos at startVel that ends within int32 ms;
    // otherwise reported.
    bool moveFits(const PlannedPositionParams& params, float startPos, float startVel) const;
    // The actual position and velocity, each read reporting its text.
    bool readPosition(const DriveSteps& steps, qint32* pos) const;
    bool readVelocity(const DriveSteps& steps, qint32* vel) const;

    const ParamKeys keys_;
    const Variant variant_;
    std::unique_ptr<IPlanStrategy> plan_;
};
