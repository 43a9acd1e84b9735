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
        double(p.startPos) + double(p.fz) * std::sin(kTwoPi * double(p.hz) * double(tMs) / 1000.0));
}

void PlanForSin::run() {
    target_ = target(params_.isSync);
    tMs_ = 0;
    runTicks(params_.itpv);
}

bool PlanForSin::tick() {
    setpointframe::send(target_, positionAt(params_, tMs_), &revadida_setLocalTargetPos);
    tMs_ += params_.itpv;
    return true;
}
