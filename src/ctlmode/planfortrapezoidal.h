// PlanForTrapezoidal: the trapezoid trajectory (strategy 0): a TrapezoidalProfile from the actual
// position and velocity to the target, one point per tick (truncated toward zero; saturated at
// the ends of int32, which the modes never let a move reach: beyondRange). In the tick whose
// counted time passes the profile's end it sends the exact target as a second set-point and ends
// by itself, standing on the target at velocity 0; stopped earlier it sends no target frame.
// Continuing a stream it begins one period into the profile.
//
// Threads: as IPlanStrategy.
#pragma once

#include "iplanstrategy.h"
#include "trapezoidalprofile.h"

struct TrapezoidalPlanParams {
    double startPos = 0;  // the position and velocity the move starts from (a whole position)
    float startVel = 0;
    double targetPos = 0;  // as typed, sent truncated toward zero as the last set-point
    float vel = 0;         // maximum velocity, acceleration, deceleration (per s, per s^2)
    float acc = 0;
    float dec = 0;
    int itpv = 1;  // tick period, ms
    bool isSync = false;
};

class PlanForTrapezoidal : public IPlanStrategy {
    Q_OBJECT
public:
    PlanForTrapezoidal(int nodeId, const TrapezoidalPlanParams& params, QObject* parent = nullptr);
    // Stops the thread first.
    ~PlanForTrapezoidal() override;

    const TrapezoidalPlanParams& params() const { return params_; }
    // The profile's duration in whole ms; INT32_MIN when it is not finite or beyond int32 (the
    // plan then ends after its first tick).
    static qint32 endMs(const TrapezoidalProfile& profile);
    // The set-point of the profile at counted time tMs and its velocity there, per second, from
    // one evaluation of the profile.
    static Standing standingAt(const TrapezoidalProfile& profile, qint64 tMs);
    // The profile run() plans from params.
    static TrapezoidalProfile profileOf(const TrapezoidalPlanParams& params);
    // The modes refuse a move that does not end within int32 ms (endMs below 0: the plan would
    // jump from its first point to the target) and one that passes beyond the int32 positions:
    // braking from its start velocity takes it past the end of the range, where its set-points
    // would stick (a dead stop) until it came back. The position beyond int32 it passes farthest
    // out; nothing when every set-point fits.
    static std::optional<double> beyondRange(const TrapezoidalProfile& profile);

protected:
    void prepare(bool continuing) override;
    void run() override;
    bool tick() override;

private:
    const TrapezoidalPlanParams params_;
    StreamTarget target_;
    TrapezoidalProfile profile_;
    qint64 endMs_ = 0;
    qint64 tMs_ = 0;
};
