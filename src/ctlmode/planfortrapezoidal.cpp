/*
 * Streams a trapezoidal move. prepare() plans the profile from the parameters and fixes its end in
 * whole ms. Each tick() sends the profile's point at the counted time. The tick whose advanced
 * time passes the end also sends the exact target and ends the stream. The static helpers let the
 * modes check a move before it runs.
 */
#include "planfortrapezoidal.h"

#include <limits>

#include "paramconversion.h"

using paramconversion::toInt32Saturated;

PlanForTrapezoidal::PlanForTrapezoidal(int nodeId, const TrapezoidalPlanParams& params,
                                       QObject* parent)
    : IPlanStrategy(0, nodeId, parent), params_(params) {}

PlanForTrapezoidal::~PlanForTrapezoidal() { stop(); }

qint32 PlanForTrapezoidal::endMs(const TrapezoidalProfile& profile) {
    qint32 ms = 0;
    // A duration that is not finite or does not fit in int32 ms gives INT32_MIN, so the first
    // tick's advanced time already passes it and the plan ends after one point.
    if (!paramconversion::toInt32(profile.totalTime() * 1000.0, &ms))
        return std::numeric_limits<qint32>::min();
    return ms;
}

IPlanStrategy::Standing PlanForTrapezoidal::standingAt(const TrapezoidalProfile& profile,
                                                       qint64 tMs) {
    const ProfilePoint point = profile.evaluate(double(tMs) / 1000.0);
    return {toInt32Saturated(point.position), float(point.velocity)};
}

TrapezoidalProfile PlanForTrapezoidal::profileOf(const TrapezoidalPlanParams& params) {
    TrapezoidalProfile profile;
    profile.plan(params.targetPos, params.startPos, params.startVel, params.vel, params.acc,
                 params.dec);
    return profile;
}

std::optional<double> PlanForTrapezoidal::beyondRange(const TrapezoidalProfile& profile) {
    const ProfileReach reach = profile.reach();
    return outsideInt32(reach.lowest, reach.highest);
}

void PlanForTrapezoidal::prepare(bool continuing) {
    target_ = target(params_.isSync);
    profile_ = profileOf(params_);
    endMs_ = endMs(profile_);
    tMs_ = continuing ? params_.itpv : 0;
    // Before any tick the plan stands at the move's start, saturated to int32, at its start
    // velocity.
    standing_ = {toInt32Saturated(params_.startPos), params_.startVel};
}

void PlanForTrapezoidal::run() { runTicks(params_.itpv); }

bool PlanForTrapezoidal::tick() {
    const Standing point = standingAt(profile_, tMs_);
    setpointframe::send(target_, point.position, &revadida_setLocalTargetPos);
    standing_ = point;
    tMs_ += params_.itpv;
    // Example: with an end of 10 ms and a period of 4 ms, the ticks at 0 and 4 continue. The tick
    // at 8 moves the time to 12, which passes 10, so that tick also sends the target and returns
    // false.
    if (tMs_ <= endMs_) return true;
    const qint32 target = toInt32Saturated(params_.targetPos);
    setpointframe::send(target_, target, &revadida_setLocalTargetPos);
    standing_ = {target, 0};
    return false;
}
