#include "modeforcsv.h"

#include <cmath>

#include "drivesteps.h"
#include "paramconversion.h"
#include "planfortrapezoidal.h"
#include "revadida.h"
#include "sharedtables.h"

using namespace paramconversion;

namespace {

constexpr qint8 kCyclicVelocityMode = 9;
constexpr quint32 kTargetVelocityEntry = 0x60FF0020;
// The ramp is a move this long in the direction of the target velocity: it never ends before
// the velocity is there.
constexpr float kRampDistance = 1e9f;
// The ramp ends once its velocity is this close to the target.
constexpr double kVelocityBand = 100;

}  // namespace

ModeForCSV::CSVThread::~CSVThread() { end(); }

void ModeForCSV::CSVThread::run() {
    profile_ = TrapezoidalProfile();
    profile_.plan(ramp_.targetVel > 0 ? kRampDistance : -kRampDistance, 0, float(ramp_.startVel),
                  std::fabs(ramp_.targetVel), ramp_.acc, ramp_.dec);
    endMs_ = PlanForTrapezoidal::endMs(profile_);
    tMs_ = 0;
    runTicks(ramp_.itpv);
}

bool ModeForCSV::CSVThread::tick() {
    const float velocity = profile_.evaluate(float(double(tMs_) / 1000.0)).velocity;
    setpointframe::send(ramp_.target, toInt32Saturated(velocity), &revadida_setLocalTargetVelocity);
    tMs_ += ramp_.itpv;
    if (std::fabs(double(velocity) - double(ramp_.targetVel)) > kVelocityBand) return true;
    if (tMs_ > endMs_)
        setpointframe::send(ramp_.target, toInt32Saturated(ramp_.targetVel),
                            &revadida_setLocalTargetVelocity);
    return false;
}

ModeForCSV::ModeForCSV(IMotorCtl* ctl, QObject* parent) : ICtlMode(ctl, CSV, parent) {}

ModeForCSV::Params ModeForCSV::parseParams(const QVariantMap& params) {
    Params p;
    p.itpv = readInt(params, Keys::CSV::Itpv);
    p.isSync = readBool(params, Keys::CSV::IsSync);
    p.acc = readFloat(params, Keys::CSV::Acc);
    p.dec = readFloat(params, Keys::CSV::Dec);
    p.targetVel = readFloat(params, Keys::CSV::TargetVel);
    return p;
}

bool ModeForCSV::accepts(const Params& p) const {
    if (!isPeriodMs(p.itpv)) {
        return fail(__FILE__, __LINE__,
                    QStringLiteral("refused: CSV/Itpv %1 is outside %2..%3 ms")
                        .arg(p.itpv)
                        .arg(kMinPeriodMs)
                        .arg(kMaxPeriodMs));
    }
    if (!TrapezoidalProfile::acceptsLimits(std::fabs(p.targetVel), p.acc, p.dec)) {
        return fail(__FILE__, __LINE__,
                    QStringLiteral("refused: CSV/TargetVel %1, CSV/Acc %2, CSV/Dec %3 cannot be "
                                   "planned")
                        .arg(p.targetVel)
                        .arg(p.acc)
                        .arg(p.dec));
    }
    return true;
}

bool ModeForCSV::start(const QVariantMap& params) {
    const Params p = parseParams(params);
    if (!accepts(p)) return false;
    thread_.end();
    const DriveSteps steps(*this, operationJoint());
    const Joint& j = steps.joint();
    qint32 actVel = 0;
    if (!steps.setupStreamingRpdo(
            {kCyclicVelocityMode, p.itpv, p.isSync, {kTargetVelocityEntry}, {}}) ||
        !DRIVE_STEP(steps,
                    revadida_getActualVelocity(j.devIndex, j.nodeId, &actVel, kDriveTimeoutMs),
                    "getActualVelocity"))
        return false;
    revadida_setLocalTargetVelocity(actVel);
    if (!DRIVE_STEP(steps,
                    revadida_setTargetVelocity(j.devIndex, j.nodeId, actVel, kDriveTimeoutMs),
                    "setTargetVelocity") ||
        !steps.enableDrive(DriveSteps::kEnableOperation, false))
        return false;
    ramp(p, j, actVel);
    return true;
}

bool ModeForCSV::update(const QVariantMap& params) {
    const Params p = parseParams(params);
    if (!accepts(p)) return false;
    thread_.end();
    const DriveSteps steps(*this, operationJoint());
    const Joint& j = steps.joint();
    qint32 actVel = 0;
    if (!DRIVE_STEP(steps,
                    revadida_getActualVelocity(j.devIndex, j.nodeId, &actVel, kDriveTimeoutMs),
                    "getActualVelocity"))
        return false;
    ramp(p, j, actVel);
    return true;
}

bool ModeForCSV::stop() {
    thread_.end();
    return ICtlMode::stop();
}

QString ModeForCSV::name() const { return tr("同步速度模式"); }

void ModeForCSV::ramp(const Params& p, const Joint& joint, qint32 startVel) {
    Ramp ramp;
    ramp.target = {joint.devIndex, joint.nodeId, p.isSync};
    ramp.startVel = startVel;
    ramp.itpv = p.itpv;
    ramp.acc = p.acc;
    ramp.dec = p.dec;
    ramp.targetVel = p.targetVel;
    thread_.setRamp(ramp);
    thread_.start(QThread::InheritPriority);
}
