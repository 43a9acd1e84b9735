/*
 * Runs profile torque on the operation joint. start and update share run and differ only in the
 * enable flag given to profileOperation. run returns false before any drive call when
 * acceptsInputs rejects the map, then passes the torque mode id, a step writing the slope and a
 * step writing the target.
 */
#include "modeforpt.h"

#include "drivesteps.h"
#include "paramconversion.h"
#include "revadida.h"
#include "sharedtables.h"

using namespace paramconversion;

ModeForPT::ModeForPT(IMotorCtl* ctl, QObject* parent) : ICtlMode(ctl, PT, parent) {}

ModeForPT::Params ModeForPT::parseParams(const QVariantMap& params) {
    Params p;
    p.slope = readDouble(params, Keys::PT::Slope);
    p.targetTor = readDouble(params, Keys::PT::TargetTor);
    return p;
}

bool ModeForPT::start(const QVariantMap& params) { return run(params, true); }

bool ModeForPT::update(const QVariantMap& params) { return run(params, false); }

QString ModeForPT::name() const { return tr("轮廓力矩模式"); }

bool ModeForPT::run(const QVariantMap& params, bool enable) {
    if (!acceptsInputs(params)) return false;
    const Params p = parseParams(params);
    const DriveSteps steps(*this, operationJoint());
    const Joint& j = steps.joint();
    // Truncated and clamped to int16 once (123.9 gives 123), so both targets below get the same
    // value.
    const qint16 torque = toInt16Saturated(p.targetTor);
    return steps.profileOperation(
        REVADIDA_MODE_PROFILE_TORQUE, enable,
        [&] {
            return DRIVE_STEP(steps,
                              revadida_setTorqueSlope(j.devIndex, j.nodeId, toUInt32Bits(p.slope),
                                                      driveTimeoutMs()),
                              "setTorqueSlope");
        },
        [&] {
            // && stops at the first failed step, so the drive's target is written only after the
            // local one succeeded.
            return DRIVE_STEP(steps, revadida_setLocalTargetTorque(torque),
                              "setLocalTargetTorque") &&
                   DRIVE_STEP(
                       steps,
                       revadida_setTargetTorque(j.devIndex, j.nodeId, torque, driveTimeoutMs()),
                       "setTargetTorque");
        });
}
