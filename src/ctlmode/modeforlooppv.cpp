/*
 * Alternates an inner ModeForPV between two velocity legs on a worker thread. Each leg is one
 * inner start followed by a wait checked every kCheckMs. start validates the map, finishes any
 * previous worker, sets the parameters and starts it again; stop finishes it, then calls the base
 * stop.
 */
#include "modeforlooppv.h"

#include <QElapsedTimer>

#include "modeforpv.h"
#include "paramconversion.h"
#include "sharedtables.h"

using namespace paramconversion;

namespace {

constexpr int kCheckMs = 100;

QVariantMap legMap(double targetVel, double acc, double dec) {
    return {{Keys::PV::TargetVel, targetVel}, {Keys::PV::Acc, acc}, {Keys::PV::Dec, dec}};
}

}  // namespace

ModeForLoopPV::LoopPVThread::LoopPVThread(IMotorCtl* ctl) : innerMode_(new ModeForPV(ctl, this)) {}

ModeForLoopPV::LoopPVThread::~LoopPVThread() { finish(); }

void ModeForLoopPV::LoopPVThread::loop() {
    const QVariantMap legs[2] = {legMap(params_.targetVel, params_.acc, params_.dec),
                                 legMap(params_.targetVel2, params_.acc2, params_.dec2)};
    // Delay is in seconds: 1.25 gives 1250 ms. A negative value makes the wait below end at once,
    // so the legs follow back to back.
    const qint64 legMs = toInt32Saturated(double(params_.delay) * 1000.0);
    QElapsedTimer legStart;
    // The timer starts before the first inner start, so the start's own time counts toward its
    // leg; later legs are timed from the restart.
    legStart.start();
    // Index 1 is the second set, so set B runs first.
    int selected = 1;
    for (;;) {
        if (stopRequested() || !innerMode_->start(legs[selected])) return;
        // With <= and 100 ms checks, a 1250 ms leg ends after 1300 ms of sleeps at most, plus
        // whatever time the checks take.
        while (legStart.elapsed() <= legMs) {
            if (stopRequested()) return;
            msleep(kCheckMs);
        }
        legStart.restart();
        selected = 1 - selected;
    }
}

ModeForLoopPV::ModeForLoopPV(IMotorCtl* ctl, QObject* parent)
    : ICtlMode(ctl, LoopPV, parent), thread_(ctl) {}

ModeForLoopPV::Params ModeForLoopPV::parseParams(const QVariantMap& params) {
    Params p;
    p.targetVel = readDouble(params, Keys::LPV::TargetVel);
    p.targetVel2 = readDouble(params, Keys::LPV::TargetVel2);
    p.acc = readDouble(params, Keys::LPV::Acc);
    p.acc2 = readDouble(params, Keys::LPV::Acc2);
    p.dec = readDouble(params, Keys::LPV::Dec);
    p.dec2 = readDouble(params, Keys::LPV::Dec2);
    p.delay = readFloat(params, Keys::LPV::Delay);
    return p;
}

bool ModeForLoopPV::start(const QVariantMap& params) {
    if (!acceptsInputs(params)) return false;
    thread_.finish();
    thread_.setParams(parseParams(params));
    thread_.begin();
    return true;
}

bool ModeForLoopPV::update(const QVariantMap&) { return false; }

bool ModeForLoopPV::stop() {
    thread_.finish();
    return ICtlMode::stop();
}

QString ModeForLoopPV::name() const { return tr("轮廓速度模式(往复)"); }
