/*
 * Moves a joint back and forth with an inner ModeForPP on a worker thread. start stores the
 * parameters and the loop count on the stopped worker, then starts it. loop alternates two leg
 * maps: each leg is one inner start, followed by polling the actual position until it lies within
 * kArrivalBand of the leg's target. Progress and errors are posted to the control.
 */
#include "modeforlooppp.h"

#include <cmath>

#include "currentjoint.h"
#include "modeforpp.h"
#include "paramconversion.h"
#include "revadida.h"
#include "sharedtables.h"

using namespace paramconversion;

namespace {

constexpr int kPollMs = 100;
constexpr int kPositionReads = 3;
// A leg has arrived when the joint is closer than this to its target.
constexpr double kArrivalBand = 100;

// The same flags go to both legs; only the motion values and target come from the selected set.
QVariantMap legMap(const ModeForLoopPP::Params& p, bool second) {
    return {{Keys::PP::IsRelative, p.isRelative},
            {Keys::PP::IdImediately, p.isImmediately},
            {Keys::PP::Vel, second ? p.vel2 : p.vel},
            {Keys::PP::Acc, second ? p.acc2 : p.acc},
            {Keys::PP::Dec, second ? p.dec2 : p.dec},
            {Keys::PP::TargetPos, second ? p.targetPos2 : p.targetPos}};
}

}  // namespace

ModeForLoopPP::LoopPPThread::LoopPPThread(IMotorCtl* ctl)
    : ctl_(ctl), innerMode_(new ModeForPP(ctl, this)) {}

ModeForLoopPP::LoopPPThread::~LoopPPThread() { finish(); }

void ModeForLoopPP::LoopPPThread::setRun(const Params& params, quint32 loopCnt) {
    params_ = params;
    loopCnt_ = loopCnt;
}

bool ModeForLoopPP::LoopPPThread::readPosition(const Joint& joint, qint32* pos) const {
    for (int read = 0; read < kPositionReads; ++read) {
        // A read counts as successful only on a return of 0. The three tries follow each other
        // with no pause.
        if (revadida_getActualPos(joint.devIndex, joint.nodeId, pos, driveTimeoutMs()) == 0)
            return true;
    }
    post(ctl_, "error", tr("执行失败,获取位置失败!"));
    return false;
}

void ModeForLoopPP::LoopPPThread::loop() {
    const QVariantMap legs[2] = {legMap(params_, false), legMap(params_, true)};
    // The joint is taken once from the inner mode and used for every position read of the run.
    const Joint joint = innerMode_->operationJoint();
    int selected = 0;
    // 64 bits: twice the largest count still fits.
    quint64 leg = 0;
    for (;;) {
        // Example: loopCnt 3 ends when leg reaches 6, after three cycles of two legs; loopCnt 0
        // never ends here.
        if (loopCnt_ != 0 && leg >= 2 * quint64(loopCnt_)) {
            post(ctl_, "info", tr("控制结束，请点击停止按钮!"));
            return;
        }
        if (stopRequested()) return;
        // Legs 0 and 1 both announce cycle 1, legs 2 and 3 cycle 2.
        post(ctl_, "info", tr("正在执行第%1次循环!").arg(leg / 2 + 1));
        double target = legs[selected].value(Keys::PP::TargetPos).toDouble();
        qint32 pos = 0;
        // A relative leg ends its distance away from where it begins. The joint is read before
        // the leg starts: once started it may already be well on its way when a read after the
        // start is answered, and the leg would then wait for a point it never reaches.
        if (params_.isRelative) {
            // Example: a relative target of 5000 read at position 1200 gives an absolute target of
            // 6200.
            if (!readPosition(joint, &pos)) return;
            target += pos;
        }
        if (!innerMode_->start(legs[selected])) return;
        while (!stopRequested()) {
            if (!readPosition(joint, &pos)) return;
            // pos is converted to double for the comparison. Only arrival switches the set; a stop
            // during polling leaves selected unchanged, and the next pass returns.
            if (std::fabs(pos - target) < kArrivalBand) {
                selected = 1 - selected;
                break;
            }
            msleep(kPollMs);
        }
        ++leg;
    }
}

ModeForLoopPP::ModeForLoopPP(IMotorCtl* ctl, QObject* parent)
    : ICtlMode(ctl, LoopPP, parent), thread_(ctl) {}

ModeForLoopPP::Params ModeForLoopPP::parseParams(const QVariantMap& params) {
    Params p;
    p.isRelative = readBool(params, Keys::LPP::IsRelative);
    p.isImmediately = readBool(params, Keys::LPP::IdImediately);
    p.targetPos = readDouble(params, Keys::LPP::TargetPos);
    p.targetPos2 = readDouble(params, Keys::LPP::TargetPos2);
    p.vel = readDouble(params, Keys::LPP::Vel);
    p.vel2 = readDouble(params, Keys::LPP::Vel2);
    p.acc = readDouble(params, Keys::LPP::Acc);
    p.acc2 = readDouble(params, Keys::LPP::Acc2);
    p.dec = readDouble(params, Keys::LPP::Dec);
    p.dec2 = readDouble(params, Keys::LPP::Dec2);
    return p;
}

bool ModeForLoopPP::start(const QVariantMap& params) {
    if (!acceptsInputs(params)) return false;
    thread_.finish();
    // A missing or non-numeric count converts to 0, which loops without end.
    thread_.setRun(parseParams(params), params.value(Keys::LPP::LoopCnt).toUInt());
    thread_.begin();
    return true;
}

bool ModeForLoopPP::update(const QVariantMap&) { return false; }

bool ModeForLoopPP::stop() {
    thread_.finish();
    return ICtlMode::stop();
}

QString ModeForLoopPP::name() const { return tr("轮廓位置模式(往复)"); }
