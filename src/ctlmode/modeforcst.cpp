/*
 * Runs cyclic synchronous torque. Start configures a streaming RPDO carrying target torque, reads
 * the actual torque, writes it as local and remote target, enables the drive and starts a ramp
 * thread. The thread sends one torque set-point per tick, moving from the start torque toward the
 * target at the slope, and sends the target itself once its time passes the ramp's end. Update
 * takes over the running stream between ticks and ramps on from the last torque sent; stop ends
 * the thread before the control word.
 */
#include "modeforcst.h"

#include <cmath>

#include "drivesteps.h"
#include "paramconversion.h"
#include "revadida.h"
#include "sharedtables.h"

using namespace paramconversion;

namespace {

constexpr qint8 kCyclicTorqueMode = 10;
// Object 0x6071 (target torque), subindex 0, 16 bits: the one entry mapped into the RPDO.
constexpr quint32 kTargetTorqueEntry = 0x60710010;

StreamingTexts setupTexts() {
    StreamingTexts t;
    t.operateMode = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(设置操作模式失败!)");
    t.period = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(设置插补周期失败!)");
    t.syncCounter = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(清除同步帧计数失败!)");
    t.invalidCobId = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(无效化RPDO COBID失败!)");
    t.noMapping = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(设置最大映射数量失败!)");
    t.transmitType = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(设置传输类型失败!)");
    t.mapping = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(设置RPDO映射地址失败!)");
    t.mappedCount = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(设置RPDO最大映射数量失败!)");
    t.resetNode = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(重置从节点状态失败!)");
    t.startNode = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(切换从节点状态失败!)");
    t.validCobId = QT_TRANSLATE_NOOP("ModeForCST", "执行失败(有效化RPDO COBID失败!)");
    return t;
}

const char* const kActualTorqueText =
    QT_TRANSLATE_NOOP("ModeForCST", "执行失败(获取实际力矩失败!)");
const char* const kTargetTorqueText =
    QT_TRANSLATE_NOOP("ModeForCST", "执行失败(设置目标力矩失败!)");
const char* const kControlWordText = QT_TRANSLATE_NOOP("ModeForCST", "执行失败,设置控制字失败!");

}  // namespace

// The thread ends before ramp_ and the other members its ticks read are destroyed.
ModeForCST::CSTThread::~CSTThread() { end(); }

qint64 ModeForCST::CSTThread::endMs(const Ramp& ramp) {
    // At most 65535 units at a slope above 0; beyond 2^62 ms only for slopes below 1e-11 per
    // second, which never end in practice.
    const double length =
        std::fabs(double(ramp.targetTor) - double(ramp.startTor)) / double(ramp.slope) * 1000.0;
    constexpr double kLongest = double(qint64(1) << 62);
    return length < kLongest ? qint64(length) : qint64(kLongest);
}

qint16 ModeForCST::CSTThread::torqueAt(const Ramp& ramp, qint64 tMs) {
    const double travelled = double(ramp.slope) * double(tMs) / 1000.0;
    const bool rising = ramp.targetTor > ramp.startTor;
    return toInt16Saturated(double(ramp.startTor) + (rising ? travelled : -travelled));
}

void ModeForCST::CSTThread::startRamp(const Ramp& ramp, const Seam* after) {
    ramp_ = ramp;
    endMs_ = endMs(ramp);
    // A continuing ramp starts one period in: its point at 0 is the last one the taken-over stream
    // sent.
    tMs_ = after && after->streaming ? ramp.itpv : 0;
    sent_ = ramp.startTor;
    begin(after);
}

void ModeForCST::CSTThread::run() { runTicks(ramp_.itpv); }

bool ModeForCST::CSTThread::tick() {
    // Only a ramp that continues a stream can begin past its end.
    if (tMs_ <= endMs_) {
        send(torqueAt(ramp_, tMs_));
        tMs_ += ramp_.itpv;
        if (tMs_ <= endMs_) return true;
    }
    send(ramp_.targetTor);
    return false;
}

void ModeForCST::CSTThread::send(qint16 torque) {
    setpointframe::send(ramp_.target, torque, &revadida_setLocalTargetTorque);
    sent_ = torque;
}

ModeForCST::ModeForCST(IMotorCtl* ctl, QObject* parent) : ICtlMode(ctl, CST, parent) {}

ModeForCST::Params ModeForCST::parseParams(const QVariantMap& params) {
    Params p;
    p.targetTor = readDouble(params, Keys::CST::TargetTor);
    p.slope = readFloat(params, Keys::CST::Slope);
    p.itpv = readInt(params, Keys::CST::Itpv);
    p.isSync = readBool(params, Keys::CST::IsSync);
    return p;
}

bool ModeForCST::start(const QVariantMap& params) {
    const Params p = parseParams(params);
    if (!acceptsInputs(params)) return false;
    // Any running ramp ends first, so no torque frame goes out during the setup.
    thread_.end();
    const DriveSteps steps(*this, operationJoint());
    const Joint& j = steps.joint();
    qint16 actTor = 0;
    if (!steps.setupStreamingRpdo(
            {kCyclicTorqueMode, p.itpv, p.isSync, {kTargetTorqueEntry}, setupTexts()}) ||
        !DRIVE_STEP_TEXT(steps,
                         revadida_getActualTorque(j.devIndex, j.nodeId, &actTor, driveTimeoutMs()),
                         "getActualTorque", steps.userText(kActualTorqueText)))
        return false;
    // The actual torque becomes the local and remote target before enabling, so the drive is
    // enabled at the torque it has and the ramp starts from there.
    revadida_setLocalTargetTorque(actTor);
    if (!DRIVE_STEP_TEXT(steps,
                         revadida_setTargetTorque(j.devIndex, j.nodeId, actTor, driveTimeoutMs()),
                         "setTargetTorque", steps.userText(kTargetTorqueText)) ||
        !steps.enableDrive(DriveSteps::kEnableOperation, false, {},
                           steps.userText(kControlWordText)))
        return false;
    ramp(p, j, actTor);
    return true;
}

bool ModeForCST::update(const QVariantMap& params) {
    const Params p = parseParams(params);
    if (!acceptsInputs(params)) return false;
    // Between two ticks: the new ramp goes on from the last set-point sent, on the same grid.
    const StreamThread::Seam seam = thread_.takeOver();
    // Past the input check update makes no remote call and gives true; the joint only addresses
    // the new ramp's frames.
    ramp(p, operationJoint(), thread_.standing(), &seam);
    return true;
}

bool ModeForCST::stop() {
    // The stream ends before control word 7, so no torque frame follows the stop.
    thread_.end();
    return ICtlMode::stop();
}

QString ModeForCST::name() const { return tr("同步力矩模式"); }

void ModeForCST::ramp(const Params& p, const Joint& joint, qint16 startTor,
                      const StreamThread::Seam* after) {
    Ramp ramp;
    ramp.target = {joint.devIndex, joint.nodeId, p.isSync};
    ramp.targetTor = toInt16Saturated(p.targetTor);
    ramp.startTor = startTor;
    // The slope's sign is dropped: torqueAt takes the direction from start and target, so a slope
    // of -200 ramps like 200.
    ramp.slope = std::fabs(p.slope);
    ramp.itpv = p.itpv;
    thread_.startRamp(ramp, after);
}
