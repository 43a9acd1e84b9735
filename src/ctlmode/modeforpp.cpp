/*
 * Drives profile position for one joint. run writes the mode and the profile, then either enables
 * the drive (start) or only sends the profile control word (update), and finally hands over the
 * target. controlWord builds that word from the relative and immediate flags. handOver mirrors the
 * target and velocity locally, writes the drive's target and sends the same word with the
 * new-set-point bit, so that bit rises after a word that had it clear.
 */
#include "modeforpp.h"

#include "drivesteps.h"
#include "paramconversion.h"
#include "revadida.h"
#include "sharedtables.h"

using namespace paramconversion;

namespace {

constexpr quint16 kEnableOperation = 0x0F;
constexpr quint16 kImmediately = 0x20;
constexpr quint16 kRelative = 0x40;
// Added only in handOver, after a word without it, so each new target is marked by a rising edge
// of this bit.
constexpr quint16 kNewSetPoint = 0x10;

}  // namespace

ModeForPP::ModeForPP(IMotorCtl* ctl, QObject* parent) : ICtlMode(ctl, PP, parent) {}

ModeForPP::Params ModeForPP::parseParams(const QVariantMap& params) {
    Params p;
    p.isRelative = readBool(params, Keys::PP::IsRelative);
    p.idImediately = readBool(params, Keys::PP::IdImediately);
    p.vel = readDouble(params, Keys::PP::Vel);
    p.acc = readDouble(params, Keys::PP::Acc);
    p.dec = readDouble(params, Keys::PP::Dec);
    p.targetPos = readDouble(params, Keys::PP::TargetPos);
    return p;
}

quint16 ModeForPP::controlWord(const Params& params) {
    // With relative and immediate set, the word is 0x0F | 0x40 | 0x20 = 0x6F; handOver then sends
    // 0x7F. With only immediate set, it is 0x2F and then 0x3F.
    return quint16(kEnableOperation | (params.isRelative ? kRelative : 0) |
                   (params.idImediately ? kImmediately : 0));
}

bool ModeForPP::start(const QVariantMap& params) { return run(params, true); }

// update skips enabling: the drive stays enabled from start, and the profile word alone clears bit
// 4 before the new target.
bool ModeForPP::update(const QVariantMap& params) { return run(params, false); }

QString ModeForPP::name() const { return tr("轮廓位置模式"); }

bool ModeForPP::writeProfile(const DriveSteps& steps, const Params& p) const {
    const Joint& j = steps.joint();
    // Writes the mode first, then velocity, acceleration and deceleration; the first failed write
    // stops the rest. The doubles go out as the bits of the unsigned 32-bit objects.
    return steps.selectMode(REVADIDA_MODE_PROFILE_POSITION) &&
           DRIVE_STEP(steps,
                      revadida_setProfileVelocity(j.devIndex, j.nodeId, toUInt32Bits(p.vel),
                                                  driveTimeoutMs()),
                      "setProfileVelocity") &&
           DRIVE_STEP(steps,
                      revadida_setProfileAcceleration(j.devIndex, j.nodeId, toUInt32Bits(p.acc),
                                                      driveTimeoutMs()),
                      "setProfileAcceleration") &&
           DRIVE_STEP(steps,
                      revadida_setProfileDeceleration(j.devIndex, j.nodeId, toUInt32Bits(p.dec),
                                                      driveTimeoutMs()),
                      "setProfileDeceleration");
}

bool ModeForPP::handOver(const DriveSteps& steps, const Params& p, qint32 targetPos) const {
    const Joint& j = steps.joint();
    // The profile velocity mirrored as the local target velocity: one beyond int32 is the
    // nearest end, as the joint's own cap would make it.
    return DRIVE_STEP(steps, revadida_setLocalTargetPos(targetPos), "setLocalTargetPos") &&
           DRIVE_STEP(steps, revadida_setLocalTargetVelocity(toInt32Saturated(p.vel)),
                      "setLocalTargetVelocity") &&
           DRIVE_STEP(steps,
                      revadida_setTargetPos(j.devIndex, j.nodeId, targetPos, driveTimeoutMs()),
                      "setTargetPos") &&
           steps.controlWord(quint16(controlWord(p) | kNewSetPoint));
}

bool ModeForPP::run(const QVariantMap& params, bool enable) {
    if (!acceptsInputs(params)) return false;
    const Params p = parseParams(params);
    // Within int32: accepted.
    const qint32 targetPos = toInt32Saturated(p.targetPos);
    const DriveSteps steps(*this, operationJoint());
    if (!writeProfile(steps, p)) return false;
    // start enables with the profile word, bit 4 clear; update only sends that word.
    const bool enabled =
        enable ? steps.enableDrive(controlWord(p), false) : steps.controlWord(controlWord(p));
    return enabled && handOver(steps, p, targetPos);
}
