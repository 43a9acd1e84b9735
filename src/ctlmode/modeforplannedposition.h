// ModeForPlannedPosition: what the two position modes that stream a trajectory plan share, the
// interpolated position mode (ModeForIP) and the cyclic synchronous position mode (ModeForCSP).
// Start puts RPDO1 on the mode's one streamed object, sets the drive's target to where the joint
// is, enables the drive and hands the stream to a plan (IPlanStrategy): strategy 0 a trapezoid to
// the target position, 1 a sine around the actual position. Update takes the running plan over
// between two of its ticks: the new plan starts from the last set-point sent and the old plan's
// own velocity there (from the target at rest once a trapezoid has ended; a sine is centred on
// that set-point), and goes on on the old plan's grid of ticks, so that no step across the update
// is larger than the plans' own steps and no tick is lost. It reads nothing from the joint and
// sends nothing else to the drive (the period, the transmission type and the control word stay
// as start left them). Stop ends the plan before control word 7. The two modes differ only in
// their Variant.
//
// Parameters (the mode's own keys): Stragety (int, 0 or 1), TargetPos, Vel, Acc, Dec (trapezoid),
// HZ, FZ (sine), Itpv (int, ms: the plan's tick and the drive's interpolation period) and IsSync
// (bool: RPDO1 on SYNC and a SYNC after each set-point). Refused before anything is sent, a
// running plan left as it is (modeinputs.h): a strategy other than 0 and 1 (no stale plan is ever
// restarted from an old start position), Itpv outside 1..255, for the trapezoid a Vel, Acc or Dec
// that is not finite and above 0 (a Vel of 0 would never end) or a target that is not an int32
// position, for the sine a frequency that is not finite or not below half the stream's rate in
// magnitude (1 / (2 x Itpv): the set-points would show another frequency) or an amplitude beyond
// int32. Refused before any set-point with a "refused: ..." line naming the plan: a trapezoid that
// would not end within 2^31 ms (it would jump from its first point to the target), and a plan
// that would pass beyond the int32 positions (a trapezoid braking from its start velocity past
// the end of the range, a sine whose centre plus or minus its amplitude lies beyond it), whose
// set-points would stick at the end of the range, a stop from full speed within one period.
// Start reads the joint's position and velocity and checks the plan from them before it writes
// anything, so that a refused start puts those two reads on the bus and nothing else; after the
// set-up it reads both again and plans from them, checked again (the joint moved on meanwhile;
// refused then, the set-up stays written and the drive is not enabled).
// Update checks the plan from where the running plan stands, which it then leaves streaming as
// it was. The target and the amplitude are taken as typed: every int32 target is sent exactly,
// 2147483647 among them.
//
// Threads: start, update, stop and the destructor on the caller's thread (the GUI thread through
// IMotorCtl); the set-points on the plan's thread, which the mode stops (or hands over) before it
// replaces or destroys the plan, so plan_ needs no lock; where the running plan stands is read
// under its tick lock (StreamThread::handOver).
#pragma once

#include <memory>

#include "drivesteps.h"
#include "ictlmode.h"
#include "iplanstrategy.h"

// The target and the amplitude are kept as typed (every int32 exactly: a float would round
// 2147483647 to 2^31, beyond the range); the rates as floats.
struct PlannedPositionParams {
    int strategy = 0;
    double targetPos = 0;
    int itpv = 0;
    float vel = 0;
    float acc = 0;
    float dec = 0;
    bool isSync = false;
    float hz = 0;
    double fz = 0;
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
        const char* actualPosText = nullptr;
        const char* targetPosText = nullptr;
        const char* controlWordText = nullptr;
        const char* actualVelText = nullptr;
    };

    ModeForPlannedPosition(IMotorCtl* ctl, int modeId, ParamKeys keys, const Variant& variant,
                           QObject* parent = nullptr);
    // The plan stops with it.
    ~ModeForPlannedPosition() override;

    PlannedPositionParams parseParams(const QVariantMap& params) const;

    // The actual position and velocity and the plan's check from them; then the streaming
    // set-up, the actual position and velocity again and the plan's check from those, the actual
    // position as the drive's target, 6, 7, 15 (and 31), then the plan.
    bool start(const QVariantMap& params) override;
    // Checks the new plan from where the running one stands; then a new plan continues the
    // stream from there. Refused, the running plan goes on as it was.
    bool update(const QVariantMap& params) override;
    // Stops the plan, then control word 7 and "控制停止!".
    bool stop() override;

    // The most recent plan, running or ended; nullptr before the first successful start.
    IPlanStrategy* plan() const { return plan_.get(); }
    // A new plan of the strategy (0 or 1, checked by the caller) for nodeId replaces the old one,
    // which is stopped first, and starts; with after it continues the stream handed over there.
    void createPlan(const PlannedPositionParams& params, int nodeId, double startPos,
                    float startVel, const StreamThread::Seam* after = nullptr);

private:
    // What keeps a plan from startPos at startVel from streaming as planned: a trapezoid that
    // would not end within int32 ms, or a plan that would pass beyond the int32 positions
    // (beyond: the position it would reach farthest out).
    struct PlanCheck {
        enum Fault { Fits, TooLong, BeyondRange };
        Fault fault = Fits;
        double beyond = 0;
    };
    static PlanCheck checkPlan(const PlannedPositionParams& params, double startPos,
                               float startVel);
    // checkPlan, otherwise reported (refusePlan).
    bool planFits(const PlannedPositionParams& params, double startPos, float startVel) const;
    // Reports why the plan from startPos at startVel is refused: the log line "refused: ..."
    // naming its move and the fault, and "执行失败"; false.
    bool refusePlan(const PlanCheck& check, const PlannedPositionParams& params, double startPos,
                    float startVel) const;
    // The actual position, then the actual velocity; a failed read reports its text.
    bool readMotion(const DriveSteps& steps, qint32* pos, qint32* vel) const;

    const ParamKeys keys_;
    const Variant variant_;
    std::unique_ptr<IPlanStrategy> plan_;
};
