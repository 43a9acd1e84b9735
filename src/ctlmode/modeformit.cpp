/*
 * Streams impedance commands for one joint. Start reads the joint's limits and position, sets up
 * RPDO1 streaming, writes the master's local set values and enables the drive, then hands a Motion
 * to MitThread. Update takes the running stream over at a seam and restarts it from where it
 * stands. MitThread plans a trapezoidal profile in startMotion. On each tick it evaluates that
 * profile at elapsedMs_, sends the position inside a command whose other fields were fixed in run,
 * and records the point in standing_. elapsedMs_ advances one period per tick but never past
 * totalMs_, so once the profile ends each tick resends its final point.
 */
#include "modeformit.h"

#include <cmath>

#include "controlmanager.h"
#include "drivesteps.h"
#include "imitprotocolmgr.h"
#include "mitlimits.h"
#include "paramconversion.h"
#include "revadida.h"
#include "sharedtables.h"

using namespace paramconversion;

namespace {

constexpr qint8 kImpedanceMode = 11;
// RPDO1 carries the two 32-bit command words: the 8 bytes of one command frame.
const std::vector<quint32> kCommandWords{0x21300020, 0x21310020};
// The master's MIT set values of motor 0.
constexpr quint8 kMotor = 0;
constexpr double kPi = 3.141592653589793;

}  // namespace

ModeForMIT::MitThread::~MitThread() { end(); }

void ModeForMIT::MitThread::startMotion(const Motion& motion, const Seam* after) {
    motion_ = motion;
    profile_ = TrapezoidalProfile();
    profile_.plan(motion.targetPos, motion.startPos, motion.startVel, motion.maxVelocity,
                  motion.acceleration, motion.deceleration);
    // An endless profile (maximum velocity 0) or one beyond int32 ms keeps its last point.
    totalMs_ = toInt32Saturated(double(profile_.totalTime()) * 1000.0);
    // When this continues a stream that was still streaming, its point at 0 equals the last
    // command already sent, so the first tick lands one period into the new profile. The offset is
    // capped at totalMs_: with periodMs 4 and a 2 ms profile, the first tick already sends the end
    // point. A fresh start sends the start point first.
    elapsedMs_ = after && after->streaming ? std::min<qint64>(motion.periodMs, totalMs_) : 0;
    // Until the first tick, the stream stands at its start at the start velocity.
    standing_ = {motion.startPos, motion.startVel};
    begin(after);
}

void ModeForMIT::MitThread::run() {
    // Fetched once per run; each tick still asks the manager for the protocol current at that
    // moment.
    protocols_ = ControlManager::getInstance().getMitProtocolMgr();
    // Every field but pos stays fixed for the whole stream: the limit fields from setLimits,
    // velocity 0, and the motion's torque, KP and KD.
    command_ = limits_;
    command_.vel = 0;
    command_.tor = motion_.tor;
    command_.kp = motion_.kp;
    command_.kd = motion_.kd;
    runTicks(motion_.periodMs);
}

bool ModeForMIT::MitThread::tick() {
    const ProfilePoint point = profile_.evaluate(double(elapsedMs_) / 1000.0);
    command_.pos = float(point.position);
    const std::shared_ptr<IMitProtocol> protocol = protocols_->getProtocol();
    protocol->send(motion_.joint, command_);
    standing_ = {point.position, point.velocity};
    // The cap keeps the profile from being evaluated past its end; returning true keeps the ticks
    // going.
    elapsedMs_ = std::min(elapsedMs_ + motion_.periodMs, totalMs_);
    return true;
}

ModeForMIT::ModeForMIT(IMotorCtl* ctl, QObject* parent) : ICtlMode(ctl, MIT, parent) {}

ModeForMIT::Params ModeForMIT::parseParams(const QVariantMap& params) {
    Params p;
    p.targetPos = readFloat(params, Keys::MIT::TargetPos);
    p.vel = readFloat(params, Keys::MIT::Vel);
    p.acc = readFloat(params, Keys::MIT::Acc);
    p.dec = readFloat(params, Keys::MIT::Dec);
    p.itpv = readInt(params, Keys::MIT::Itpv);
    p.tor = readFloat(params, Keys::MIT::Tor);
    p.kp = readFloat(params, Keys::MIT::KP);
    p.kd = readFloat(params, Keys::MIT::KD);
    return p;
}

bool ModeForMIT::loadLimits(const ICtlMode& mode, const Joint& joint, MitCommand* limits) {
    const int failed = mitlimits::load(joint.devIndex, joint.nodeId);
    // load returns the index of the first limit it could not read, or kCount when all were read;
    // that index names the getter in the failure text.
    if (failed < mitlimits::kCount)
        return mode.fail(__FILE__, __LINE__,
                         QStringLiteral("failed to revadida_") + mitlimits::getterName(failed));
    mitlimits::copyInto(limits);
    return true;
}

bool ModeForMIT::start(const QVariantMap& params) {
    if (!acceptsInputs(params)) return false;
    // The set-points within the joint's limits: read first, nothing written before.
    MitCommand limits;
    // The values that need no limits were checked just above; startWithLimits checks them again,
    // this time against the limits just loaded.
    return loadLimits(*this, operationJoint(), &limits) && startWithLimits(params, limits);
}

bool ModeForMIT::startWithLimits(const QVariantMap& params, const MitCommand& limits) {
    const Params p = parseParams(params);
    if (!acceptsInputs(params, &limits)) return false;
    // Ends any running stream first, because the thread's members are written only while it does
    // not run.
    thread_.end();
    const DriveSteps steps(*this, operationJoint());
    const Joint& j = steps.joint();
    float startPos = 0;
    if (!steps.setupStreamingRpdo({kImpedanceMode, p.itpv, false, kCommandWords, {}}) ||
        !readStartPosition(steps, &startPos))
        return false;
    // The master's local MIT set values of motor 0 start at the joint's position, with the
    // requested velocity and torque.
    revadida_setLocalMitMutiMotorSetPos(kMotor, startPos);
    revadida_setLocalMitMutiMotorSetVel(kMotor, p.vel);
    revadida_setLocalMitMutiMotorSetTor(kMotor, p.tor);
    if (!steps.enableDrive(DriveSteps::kEnableOperation, true)) return false;
    // Set before stream starts the thread, which copies the limits into its command in run.
    thread_.setLimits(limits);
    stream(p, j, {startPos, 0});
    return true;
}

bool ModeForMIT::update(const QVariantMap& params) {
    const Params p = parseParams(params);
    // Within the limits the stream's commands are scaled into.
    if (!acceptsInputs(params, &thread_.limits())) return false;
    // Between two ticks: the new profile goes on from the last command, on the same grid.
    const StreamThread::Seam seam = thread_.takeOver();
    Standing from = thread_.standing();
    // A stream that has ended (a stop whose control word did not arrive) holds its last command:
    // the new one sets off from there at rest.
    if (!seam.streaming) from.velocity = 0;
    // The seam makes startMotion skip the point the old stream already sent, so the new profile's
    // first tick falls one period after that stream's last.
    stream(p, operationJoint(), from, &seam);
    return true;
}

bool ModeForMIT::stop() {
    thread_.end();
    return ICtlMode::stop();
}

QString ModeForMIT::name() const { return tr("力位混合模式"); }

bool ModeForMIT::readStartPosition(const DriveSteps& steps, float* startPos) const {
    const Joint& j = steps.joint();
    qint32 counts = 0;
    quint32 countsPerTurn = 0;
    // Reads the position, then the counts per turn; the second read is skipped if the first fails.
    // The position in rad is counts / countsPerTurn × 2π: 5000 counts at 10000 per turn give 0.5
    // turn, π rad.
    if (!DRIVE_STEP(steps, revadida_getActualPos(j.devIndex, j.nodeId, &counts, driveTimeoutMs()),
                    "getActualPos") ||
        !DRIVE_STEP(steps,
                    revadida_getGearRatioShaftRevolutions(j.devIndex, j.nodeId, &countsPerTurn,
                                                          driveTimeoutMs()),
                    "getGearRatioShaftRevolutions"))
        return false;
    // Without a resolution every position would be infinite or NaN: nothing could be streamed.
    if (countsPerTurn == 0)
        return fail(__FILE__, __LINE__,
                    QStringLiteral("refused: 0x6091:2 is 0, the position has no resolution"));
    *startPos = toFloat(double(counts) / double(countsPerTurn) * 360.0 * kPi / 180.0);
    return true;
}

void ModeForMIT::stream(const Params& p, const Joint& joint, const Standing& from,
                        const StreamThread::Seam* after) {
    Motion motion;
    motion.joint = joint;
    motion.targetPos = p.targetPos;
    motion.startPos = from.position;
    motion.startVel = from.velocity;
    motion.maxVelocity = p.vel;
    motion.acceleration = p.acc;
    motion.deceleration = p.dec;
    motion.periodMs = p.itpv;
    motion.tor = p.tor;
    motion.kp = p.kp;
    motion.kd = p.kd;
    // startMotion needs a thread that does not run: start has ended it and update has taken it
    // over before this call.
    thread_.startMotion(motion, after);
}
