/*
 * Runs an inner ModeForMIT on a worker thread and switches it between two parameter sets. start
 * checks both sets against the joint's limits, then ends any previous worker, gives it the
 * parameters and starts it. On the worker, loop starts the inner mode with the first set and lets
 * a timer in its own event loop swap sets. stop ends the worker before it touches the inner mode.
 */
#include "modeforloopmit.h"

#include <QTimer>

#include "modeformit.h"
#include "paramconversion.h"
#include "sharedtables.h"
#include "tarvo_log.h"

using namespace paramconversion;

namespace {

// Builds one inner-mode map. Itpv is the same for both sets, since the inner stream keeps one
// period across its updates.
QVariantMap setMap(int itpv, float targetPos, float vel, float acc, float dec, float tor, float kp,
                   float kd) {
    return {{Keys::MIT::Itpv, itpv}, {Keys::MIT::TargetPos, targetPos},
            {Keys::MIT::Vel, vel},   {Keys::MIT::Acc, acc},
            {Keys::MIT::Dec, dec},   {Keys::MIT::Tor, tor},
            {Keys::MIT::KP, kp},     {Keys::MIT::KD, kd}};
}

}  // namespace

ModeForLoopMIT::LoopMITThread::LoopMITThread(IMotorCtl* ctl)
    : innerMode_(new ModeForMIT(ctl, this)) {}

ModeForLoopMIT::LoopMITThread::~LoopMITThread() { finish(); }

void ModeForLoopMIT::LoopMITThread::loop() {
    const Params& p = params_;
    // Both maps are built once. Each switch sends a prebuilt map, so the values stay fixed for the
    // whole run.
    const QVariantMap first = setMap(p.itpv, p.targetPos, p.vel, p.acc, p.dec, p.tor, p.kp, p.kd);
    const QVariantMap second =
        setMap(p.itpv, p.targetPos2, p.vel2, p.acc2, p.dec2, p.tor2, p.kp2, p.kd2);
    if (!innerMode_->startWithLimits(first, limits_) || stopRequested()) return;
    // Delay is in seconds: 0.5 gives 500 ms, and out-of-range products saturate into int.
    const int intervalMs = toInt32Saturated(double(p.delay) * 1000.0);
    // The timer is created inside loop, so it lives on the worker; the direct connection runs the
    // updates on that same thread.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(intervalMs);
    bool firstSet = false;
    connect(
        &timer, &QTimer::timeout, &timer,
        [&] {
            // firstSet starts false, so the first timeout sends the second set. A set only counts
            // as sent when the update succeeds; a refused update stops the timer but leaves exec
            // running until finish.
            if (innerMode_->update(firstSet ? first : second))
                firstSet = !firstSet;
            else
                timer.stop();
        },
        Qt::DirectConnection);
    // A timer cannot run backwards: a negative delay keeps the first set.
    if (intervalMs >= 0) timer.start();
    // A quit asked for after the check above makes exec return at once.
    exec();
}

ModeForLoopMIT::ModeForLoopMIT(IMotorCtl* ctl, QObject* parent)
    : ICtlMode(ctl, LoopMIT, parent), thread_(ctl) {}

ModeForLoopMIT::~ModeForLoopMIT() = default;

ModeForLoopMIT::Params ModeForLoopMIT::parseParams(const QVariantMap& params) {
    Params p;
    p.delay = readFloat(params, Keys::LMIT::Delay);
    p.itpv = readInt(params, Keys::LMIT::Itpv);
    p.targetPos = readFloat(params, Keys::LMIT::TargetPos);
    p.targetPos2 = readFloat(params, Keys::LMIT::TargetPos2);
    p.vel = readFloat(params, Keys::LMIT::Vel);
    p.vel2 = readFloat(params, Keys::LMIT::Vel2);
    p.acc = readFloat(params, Keys::LMIT::Acc);
    p.acc2 = readFloat(params, Keys::LMIT::Acc2);
    p.dec = readFloat(params, Keys::LMIT::Dec);
    p.dec2 = readFloat(params, Keys::LMIT::Dec2);
    p.tor = readFloat(params, Keys::LMIT::Tor);
    p.tor2 = readFloat(params, Keys::LMIT::Tor2);
    p.kp = readFloat(params, Keys::LMIT::KP);
    p.kp2 = readFloat(params, Keys::LMIT::KP2);
    p.kd = readFloat(params, Keys::LMIT::KD);
    p.kd2 = readFloat(params, Keys::LMIT::KD2);
    return p;
}

bool ModeForLoopMIT::start(const QVariantMap& params) {
    // Both sets before the first is streamed: the second would otherwise be refused only at its
    // first switch, which ends the stream.
    MitCommand limits;
    // The plain check runs before the limits are read, so a badly formed map costs no drive
    // access. The second check needs the limits just read.
    if (!acceptsInputs(params) || !ModeForMIT::loadLimits(*this, operationJoint(), &limits) ||
        !acceptsInputs(params, &limits))
        return false;
    // setParams is allowed only while the worker is stopped, so any earlier run is finished first.
    thread_.finish();
    thread_.setParams(parseParams(params), limits);
    thread_.begin();
    return true;
}

bool ModeForLoopMIT::update(const QVariantMap&) {
    LOG_Helper("app", tarvo::LogLevel::INFO, __FILE__, __LINE__).getSS()
        << "looping impedance: update not taken, the running loop keeps its legs until the next "
           "start";
    return false;
}

bool ModeForLoopMIT::stop() {
    // With short-circuit evaluation, a failed inner stop skips the base stop entirely.
    thread_.finish();
    // A control word that did not arrive is reported once; the stop can be tried again.
    return thread_.innerMode()->stop() && ICtlMode::stop();
}

QString ModeForLoopMIT::name() const { return tr("力位混合模式(往复)"); }
