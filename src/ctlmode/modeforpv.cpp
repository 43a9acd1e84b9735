/*
 * Runs profile velocity on the operation joint the same way as the torque mode. start and update
 * share run, differing only in the enable flag given to profileOperation, and run returns false
 * before any drive call when acceptsInputs rejects the map. The first step group writes
 * acceleration then deceleration, and the second writes the local then the drive target velocity.
 */
#include "modeforpv.h"

#include "drivesteps.h"
#include "paramconversion.h"
#include "revadida.h"
#include "sharedtables.h"

using namespace paramconversion;

ModeForPV::ModeForPV(IMotorCtl* ctl, QObject* parent) : ICtlMode(ctl, PV, parent) {}

ModeForPV::Params ModeForPV::parseParams(const QVariantMap& params) {
    Params p;
    p.acc = readDouble(params, Keys::PV::Acc);
    p.dec = readDouble(params, Keys::PV::Dec);
    p.targetVel = readDouble(params, Keys::PV::TargetVel);
    return p;
}

bool ModeForPV::start(const QVariantMap& params) { return run(params, true); }

bool ModeForPV::update(const QVariantMap& params) { return run(params, false); }

QString ModeForPV::name() const { return tr("轮廓速度模式"); }

bool ModeForPV::run(const QVariantMap& params, bool enable) {
    if (!acceptsInputs(params)) return false;
    const Params p = parseParams(params);
    const DriveSteps steps(*this, operationJoint());
    const Joint& j = steps.joint();
    // Truncated toward zero and clamped to int32: -1500.8 gives -1500.
    const qint32 velocity = toInt32Saturated(p.targetVel);
    return steps.profileOperation(
        REVADIDA_MODE_PROFILE_VELOCITY, enable,
        [&] {
            // Each ramp goes through toUInt32Bits, so 2000.9 is sent as 2000; deceleration is not
            // written when acceleration fails.
            return DRIVE_STEP(steps,
                              revadida_setProfileAcceleration(
                                  j.devIndex, j.nodeId, toUInt32Bits(p.acc), driveTimeoutMs()),
                              "setProfileAcceleration") &&
                   DRIVE_STEP(steps,
                              revadida_setProfileDeceleration(
                                  j.devIndex, j.nodeId, toUInt32Bits(p.dec), driveTimeoutMs()),
                              "setProfileDeceleration");
        },
        [&] {
            return DRIVE_STEP(steps, revadida_setLocalTargetVelocity(velocity),
                              "setLocalTargetVelocity") &&
                   DRIVE_STEP(
                       steps,
                       revadida_setTargetVelocity(j.devIndex, j.nodeId, velocity, driveTimeoutMs()),
                       "setTargetVelocity");
        });
}
