/*
 * Computes the sine's set-points and velocities with static functions and streams them. prepare()
 * fixes the frame target and the starting counted time. Each tick() sends positionAt(tMs_),
 * records that point with its velocity and moves tMs_ on by one period. tick() always returns
 * true, so only a stop ends the stream.
 */
#include "planforsin.h"

#include <cmath>

#include "paramconversion.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

PlanForSin::PlanForSin(int nodeId, const SinPlanParams& params, QObject* parent)
    : IPlanStrategy(1, nodeId, parent), params_(params) {}

PlanForSin::~PlanForSin() { stop(); }

qint32 PlanForSin::positionAt(const SinPlanParams& p, qint64 tMs) {
    return paramconversion::toInt32Saturated(
        p.startPos + double(p.fz) * std::sin(kTwoPi * double(p.hz) * double(tMs) / 1000.0));
}

float PlanForSin::velocityAt(const SinPlanParams& p, qint64 tMs) {
    const double omega = kTwoPi * double(p.hz);
    // This is the derivative of the position, with tMs/1000 in seconds. Example: fz 100 and hz 0.5
    // give omega pi, so the velocity at t = 0 is about 314.16 per second.
    return float(double(p.fz) * omega * std::cos(omega * double(tMs) / 1000.0));
}

std::optional<double> PlanForSin::beyondRange(const SinPlanParams& p) {
    const double amplitude = std::fabs(double(p.fz));
    return outsideInt32(p.startPos - amplitude, p.startPos + amplitude);
}

void PlanForSin::prepare(bool continuing) {
    target_ = target(params_.isSync);
    // When continuing, t = 0 is the previous stream's last set-point, already sent, so the first
    // tick sends the point one period on.
    tMs_ = continuing ? params_.itpv : 0;
    // Before the first tick the plan stands at the curve's t = 0: startPos, since sin 0 is 0, at
    // velocity fz times omega.
    standing_ = {positionAt(params_, 0), velocityAt(params_, 0)};
}

void PlanForSin::run() { runTicks(params_.itpv); }

bool PlanForSin::tick() {
    const qint32 position = positionAt(params_, tMs_);
    setpointframe::send(target_, position, &revadida_setLocalTargetPos);
    standing_ = {position, velocityAt(params_, tMs_)};
    tMs_ += params_.itpv;
    return true;
}
