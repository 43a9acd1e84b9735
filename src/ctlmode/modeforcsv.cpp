/*
 * Streams a cyclic synchronous velocity ramp to one joint. start and update both validate the map
 * before sending anything, then go through the private ramp, which fills a Ramp and hands it to
 * CSVThread::startRamp. The thread calls tick every itpv ms: each tick sends velocityAt at the
 * counted time, keeps it in sent_ and advances the count, until the target itself has been sent.
 * update continues from standing() and the seam from takeOver, so a new ramp picks up where the
 * old one stopped.
 */
#include "modeforcsv.h"

#include <cmath>

#include "drivesteps.h"
#include "paramconversion.h"
#include "revadida.h"
#include "sharedtables.h"

using namespace paramconversion;

namespace {

constexpr qint8 kCyclicVelocityMode = 9;
constexpr quint32 kTargetVelocityEntry = 0x60FF0020;

}  // namespace

ModeForCSV::CSVThread::~CSVThread() { end(); }

// The ramp ends here, not at targetVel itself, so a target of 1000.7 ends on 1000.
qint32 ModeForCSV::CSVThread::targetOf(const Ramp& ramp) {
    return toInt32Saturated(ramp.targetVel);
}

// Example: startVel 200, target -300, acc 1000, tMs 400 gives distance -500 and covered 400, so
// 200 - 400 = -200, crossing 0. At tMs 500 covered reaches 500, so the exact target is returned.
qint32 ModeForCSV::CSVThread::velocityAt(const Ramp& ramp, qint64 tMs) {
    const qint32 target = targetOf(ramp);
    const double distance = double(target) - double(ramp.startVel);
    const double covered = double(ramp.acc) * double(tMs) / 1000.0;
    if (covered >= std::fabs(distance)) return target;
    return toInt32Saturated(double(ramp.startVel) + (distance > 0 ? covered : -covered));
}

void ModeForCSV::CSVThread::startRamp(const Ramp& ramp, const Seam* after) {
    ramp_ = ramp;
    // A fresh stream's first tick is at tMs 0, which is startVel itself; after a seam the first
    // tick is already one period in, so the step across the seam is one of the new ramp's own
    // steps.
    tMs_ = after && after->streaming ? ramp.itpv : 0;
    // Keeps standing() at the start value until the first tick replaces it.
    sent_ = ramp.startVel;
    begin(after);
}

void ModeForCSV::CSVThread::run() { runTicks(ramp_.itpv); }

bool ModeForCSV::CSVThread::tick() {
    const qint32 velocity = velocityAt(ramp_, tMs_);
    setpointframe::send(ramp_.target, velocity, &revadida_setLocalTargetVelocity);
    sent_ = velocity;
    tMs_ += ramp_.itpv;
    // The stream goes on while this is true; when start already equals the target, the first tick
    // sends it and stops.
    return velocity != targetOf(ramp_);
}

ModeForCSV::ModeForCSV(IMotorCtl* ctl, QObject* parent) : ICtlMode(ctl, CSV, parent) {}

ModeForCSV::Params ModeForCSV::parseParams(const QVariantMap& params) {
    Params p;
    p.itpv = readInt(params, Keys::CSV::Itpv);
    p.isSync = readBool(params, Keys::CSV::IsSync);
    p.acc = readFloat(params, Keys::CSV::Acc);
    p.dec = readFloat(params, Keys::CSV::Dec);
    p.targetVel = readDouble(params, Keys::CSV::TargetVel);
    return p;
}

bool ModeForCSV::start(const QVariantMap& params) {
    const Params p = parseParams(params);
    // The map is parsed first but refused before the old stream is ended, so a refusal leaves a
    // running ramp untouched.
    if (!acceptsInputs(params)) return false;
    thread_.end();
    const DriveSteps steps(*this, operationJoint());
    const Joint& j = steps.joint();
    qint32 actVel = 0;
    if (!steps.setupStreamingRpdo(
            {kCyclicVelocityMode, p.itpv, p.isSync, {kTargetVelocityEntry}, {}}) ||
        !DRIVE_STEP(steps,
                    revadida_getActualVelocity(j.devIndex, j.nodeId, &actVel, driveTimeoutMs()),
                    "getActualVelocity"))
        return false;
    // Master and drive both take the actual velocity before enable, so the drive does not jump
    // when it is switched on, and the ramp starts from that same value.
    revadida_setLocalTargetVelocity(actVel);
    if (!DRIVE_STEP(steps,
                    revadida_setTargetVelocity(j.devIndex, j.nodeId, actVel, driveTimeoutMs()),
                    "setTargetVelocity") ||
        !steps.enableDrive(DriveSteps::kEnableOperation, false))
        return false;
    ramp(p, j, actVel);
    return true;
}

bool ModeForCSV::update(const QVariantMap& params) {
    const Params p = parseParams(params);
    if (!acceptsInputs(params)) return false;
    // Between two ticks: the new ramp goes on from the last set-point sent, on the same grid.
    const StreamThread::Seam seam = thread_.takeOver();
    ramp(p, operationJoint(), thread_.standing(), &seam);
    return true;
}

bool ModeForCSV::stop() {
    thread_.end();
    return ICtlMode::stop();
}

QString ModeForCSV::name() const { return tr("同步速度模式"); }

void ModeForCSV::ramp(const Params& p, const Joint& joint, qint32 startVel,
                      const StreamThread::Seam* after) {
    Ramp ramp;
    ramp.target = {joint.devIndex, joint.nodeId, p.isSync};
    ramp.startVel = startVel;
    ramp.itpv = p.itpv;
    ramp.acc = p.acc;
    // Dec is read and checked but takes no part in the ramp.
    ramp.targetVel = p.targetVel;
    thread_.startRamp(ramp, after);
}
