/*
 * Streams a planned trajectory for either of the two planned position modes; all they differ in is
 * held in keys_ and variant_. Start reads position and velocity and checks the plan, then writes
 * the streaming set-up and reads and checks again. It then sets the drive's target to where the
 * joint stands, enables the drive and creates the plan. Update asks the running plan to hand over
 * and replaces it only if the new plan, checked from where the old one stands, fits. checkPlan
 * decides whether a plan fits, refusePlan turns its fault into the failure text, and createPlan
 * builds a trapezoid or sine plan and starts it, on the old plan's seam when one is given.
 */
#include "modeforplannedposition.h"

#include "paramconversion.h"
#include "planforsin.h"
#include "planfortrapezoidal.h"
#include "revadida.h"

using namespace paramconversion;

namespace {

// The trapezoid starts from startPos at startVel and ends at the target as typed.
TrapezoidalPlanParams trapezoid(const PlannedPositionParams& p, double startPos, float startVel) {
    return {startPos, startVel, p.targetPos, p.vel, p.acc, p.dec, p.itpv, p.isSync};
}

// The sine is centred on the given position: the actual position at start, the last set-point on
// update.
SinPlanParams sine(const PlannedPositionParams& p, double centre) {
    return {centre, p.hz, p.fz, p.itpv, p.isSync};
}

}  // namespace

ModeForPlannedPosition::ModeForPlannedPosition(IMotorCtl* ctl, int modeId, ParamKeys keys,
                                               const Variant& variant, QObject* parent)
    : ICtlMode(ctl, modeId, parent), keys_(std::move(keys)), variant_(variant) {}

ModeForPlannedPosition::~ModeForPlannedPosition() = default;

PlannedPositionParams ModeForPlannedPosition::parseParams(const QVariantMap& params) const {
    PlannedPositionParams p;
    p.strategy = readInt(params, keys_.strategy);
    p.targetPos = readDouble(params, keys_.targetPos);
    p.itpv = readInt(params, keys_.itpv);
    p.vel = readFloat(params, keys_.vel);
    p.acc = readFloat(params, keys_.acc);
    p.dec = readFloat(params, keys_.dec);
    p.isSync = readBool(params, keys_.isSync);
    p.hz = readFloat(params, keys_.hz);
    p.fz = readDouble(params, keys_.fz);
    return p;
}

ModeForPlannedPosition::PlanCheck ModeForPlannedPosition::checkPlan(const PlannedPositionParams& p,
                                                                    double startPos,
                                                                    float startVel) {
    // Stays empty while the plan keeps within range; otherwise it holds the farthest position the
    // plan would reach.
    std::optional<double> beyond;
    if (p.strategy == Sine) {
        beyond = PlanForSin::beyondRange(sine(p, startPos));
    } else {
        const TrapezoidalProfile profile =
            PlanForTrapezoidal::profileOf(trapezoid(p, startPos, startVel));
        // A negative end time marks a trapezoid too long for int32 ms; it is refused before its
        // range is checked.
        if (PlanForTrapezoidal::endMs(profile) < 0) return {PlanCheck::TooLong};
        beyond = PlanForTrapezoidal::beyondRange(profile);
    }
    if (beyond) return {PlanCheck::BeyondRange, *beyond};
    return {};
}

bool ModeForPlannedPosition::planFits(const PlannedPositionParams& p, double startPos,
                                      float startVel) const {
    const PlanCheck check = checkPlan(p, startPos, startVel);
    // A fitting plan returns true without any report; otherwise refusePlan reports the fault and
    // its result is returned.
    return check.fault == PlanCheck::Fits || refusePlan(check, p, startPos, startVel);
}

bool ModeForPlannedPosition::refusePlan(const PlanCheck& check, const PlannedPositionParams& p,
                                        double startPos, float startVel) const {
    if (check.fault == PlanCheck::TooLong)
        return fail(
            __FILE__, __LINE__,
            QStringLiteral("refused: the move from %1 to %2 at %3 would last beyond 2^31 ms")
                .arg(typedText(startPos), typedText(p.targetPos), floatText(p.vel)));
    // The farthest position is printed without decimals, next to the start, target and rates the
    // plan was built from.
    const QString plan =
        p.strategy == Sine
            ? QStringLiteral("the sine around %1 of amplitude %2 would reach %3")
                  .arg(typedText(startPos), typedText(p.fz), QString::number(check.beyond, 'f', 0))
            : QStringLiteral("the move from %1 at %2 per s to %3 (Acc %4, Dec %5) would pass %6")
                  .arg(typedText(startPos), floatText(startVel), typedText(p.targetPos),
                       floatText(p.acc), floatText(p.dec), QString::number(check.beyond, 'f', 0));
    return fail(__FILE__, __LINE__,
                QStringLiteral("refused: %1, beyond the int32 positions").arg(plan));
}

bool ModeForPlannedPosition::readMotion(const DriveSteps& steps, qint32* pos, qint32* vel) const {
    const Joint& j = steps.joint();
    // The velocity is read only after the position read succeeds, and each failure is reported
    // with the variant's own text.
    return DRIVE_STEP_TEXT(steps,
                           revadida_getActualPos(j.devIndex, j.nodeId, pos, driveTimeoutMs()),
                           "getActualPos", steps.userText(variant_.actualPosText)) &&
           DRIVE_STEP_TEXT(steps,
                           revadida_getActualVelocity(j.devIndex, j.nodeId, vel, driveTimeoutMs()),
                           "getActualVelocity", steps.userText(variant_.actualVelText));
}

bool ModeForPlannedPosition::start(const QVariantMap& params) {
    const PlannedPositionParams p = parseParams(params);
    if (!acceptsInputs(params)) return false;
    const DriveSteps steps(*this, operationJoint());
    const Joint& j = steps.joint();
    qint32 pos = 0;
    qint32 vel = 0;
    // The plan is checked from the joint's position and velocity before anything is written: a
    // refused start leaves the drive as it found it (its mode, its RPDO1, no NMT reset under a
    // moving shaft, whose brake a reset may act on; enabled, the drive would hold the position
    // read and stop a joint still coasting at once).
    if (!readMotion(steps, &pos, &vel) || !planFits(p, pos, float(vel))) return false;
    // The joint moves on during the set-up's pauses: the plan starts from where it stands once
    // the set-up is done, checked again.
    if (!steps.setupStreamingRpdo(
            {variant_.operationMode, p.itpv, p.isSync, {variant_.mapping}, variant_.setupTexts}) ||
        !readMotion(steps, &pos, &vel) || !planFits(p, pos, float(vel)))
        return false;
    // Only a variant that mirrors copies the start position into the master's local target
    // position.
    if (variant_.mirrorStartPos) revadida_setLocalTargetPos(pos);
    // The drive's target becomes the position read last, the same one the plan starts from; the
    // drive is enabled only if that write succeeded.
    if (!DRIVE_STEP_TEXT(steps, revadida_setTargetPos(j.devIndex, j.nodeId, pos, driveTimeoutMs()),
                         "setTargetPos", steps.userText(variant_.targetPosText)) ||
        !steps.enableDrive(DriveSteps::kEnableOperation, variant_.withBit4, {},
                           steps.userText(variant_.controlWordText)))
        return false;
    // The velocity read as an int32 goes in as a float; the position as a double keeps every int32
    // exact.
    createPlan(p, j.nodeId, pos, float(vel));
    return true;
}

bool ModeForPlannedPosition::update(const QVariantMap& params) {
    const PlannedPositionParams p = parseParams(params);
    if (!acceptsInputs(params)) return false;
    // Without a plan from a successful start there is nothing to continue.
    if (!plan_) return fail(__FILE__, __LINE__, QStringLiteral("refused: no plan to update"));
    const Joint joint = operationJoint();
    // The new plan is checked from exactly where the running one stands, between two of its
    // ticks; refused, the running plan streams on untouched.
    IPlanStrategy::Standing from;
    StreamThread::Seam seam;
    PlanCheck check;
    // The callback runs between two ticks under the plan's tick lock. Returning false leaves the
    // running plan streaming. Returning true hands the stream over at the seam captured here.
    const bool handedOver = plan_->handOver([&](const StreamThread::Seam& at) {
        from = plan_->standing();
        seam = at;
        check = checkPlan(p, from.position, from.velocity);
        return check.fault == PlanCheck::Fits;
    });
    // The refusal reports the check made inside the callback, from the same standing the new plan
    // would start from.
    if (!handedOver) return refusePlan(check, p, from.position, from.velocity);
    // The new plan continues on the old plan's grid of ticks from the seam.
    createPlan(p, joint.nodeId, from.position, from.velocity, &seam);
    return true;
}

bool ModeForPlannedPosition::stop() {
    // The plan is stopped but kept, so plan() still returns it afterwards.
    if (plan_) plan_->stop();
    return ICtlMode::stop();
}

void ModeForPlannedPosition::createPlan(const PlannedPositionParams& p, int nodeId, double startPos,
                                        float startVel, const StreamThread::Seam* after) {
    std::unique_ptr<IPlanStrategy> next;
    if (p.strategy == Sine) {
        next = std::make_unique<PlanForSin>(nodeId, sine(p, startPos));
    } else {
        next = std::make_unique<PlanForTrapezoidal>(nodeId, trapezoid(p, startPos, startVel));
    }
    // The old plan's destructor stops it before it goes.
    plan_ = std::move(next);
    // Given a seam, the plan begins where the old stream left off; without one it begins a fresh
    // stream.
    plan_->start(after);
}
