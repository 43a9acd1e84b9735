/*
 * Drives one joint through a selected mode and a state object: start, update and stop save the
 * parameters, let the state decide whether the mode is called, and move to the new state only on
 * success. The joint a motion was started on is packed into an atomic word, so motionJoint gives
 * that joint on any thread while the motion runs. A failed stop marks the control so that updates
 * are refused until a stop succeeds. Every change of state or of that mark is told to
 * RunningMotions.
 */
#include "imotorctl.h"

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"
#include "runningmotions.h"
#include "tarvo_log.h"

namespace {

// Flag bit above the device index (bits 8 to 15) and the node id (bits 0 to 7); it tells a held
// joint from the empty word 0, so device 0, node 0 can still be held.
constexpr quint32 kHeldJoint = 1u << 16;

}  // namespace

IMotorCtl::IMotorCtl(IMotorMgr* motorMgr, QObject* parent) : IManager(parent), motorMgr_(motorMgr) {
    // Receivers on other threads get the signal queued.
    qRegisterMetaType<ICtlState::State>();
    RunningMotions::instance().add(this);
}

IMotorCtl::~IMotorCtl() {
    // The mode, with any stream it runs, is destroyed while this control is still registered with
    // RunningMotions.
    mode_.reset();
    RunningMotions::instance().remove(this);
}

bool IMotorCtl::init() {
    replaceMode(ICtlMode::create(this, ICtlMode::PP));
    state_ = ICtlState::create(ICtlState::Stop);
    return true;
}

void IMotorCtl::uninit() { stop(); }

bool IMotorCtl::setMode(int modeId) {
    if (mode_ && mode_->getModeId() == modeId) return true;
    if (state_ && state_->getState() != ICtlState::Stop) {
        LOG_Helper("app", tarvo::LogLevel::WARN, __FILE__, __LINE__).getSS()
            << "mode " << modeId << " not taken: the motion of mode " << mode_->getModeId()
            << " runs";
        return false;
    }
    std::unique_ptr<ICtlMode> next = ICtlMode::create(this, modeId);
    if (!next) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "no control mode " << modeId;
        return false;
    }
    replaceMode(std::move(next));
    return true;
}

bool IMotorCtl::start(const QVariantMap& params) {
    ICtlMode::saveParams(params);
    if (!state_) return false;
    // Only a stopped control starts (the other states refuse): the joint is taken now.
    const bool stopped = state_->getState() == ICtlState::Stop;
    // Releasing first makes motionJoint read the open adapter's index and the current node id,
    // which then become the motion's joint; e.g. device 1, node 5 is stored as 0x10105.
    if (stopped) {
        releaseJoint();
        holdJoint(motionJoint());
    }
    if (!state_->start(mode_.get(), params)) {
        // Only a start from Stop took the joint, so only that start lets it go; a start refused in
        // Run keeps the running motion's joint.
        if (stopped) releaseJoint();
        return false;
    }
    changeState(ICtlState::Run);
    return true;
}

bool IMotorCtl::update(const QVariantMap& params) {
    ICtlMode::saveParams(params);
    if (!state_) return false;
    if (stopFailed_) return refuseUpdate();
    if (!state_->update(mode_.get(), params)) return false;
    changeState(ICtlState::Update);
    return true;
}

bool IMotorCtl::stop() {
    if (!state_) return false;
    if (!state_->stop(mode_.get())) {
        // Stop refuses without asking the mode; in Run or Update the mode's stop failed.
        if (isRunning()) markStopFailed(true);
        return false;
    }
    releaseJoint();
    markStopFailed(false);
    changeState(ICtlState::Stop);
    return true;
}

bool IMotorCtl::isRunning() const { return state_ && state_->getState() != ICtlState::Stop; }

Joint IMotorCtl::motionJoint() const {
    const quint32 held = heldJoint_.load();
    // Device index from bits 8 to 15, node id from bits 0 to 7.
    if (held & kHeldJoint) return {quint8(held >> 8), quint8(held)};
    return {quint8(ControlManager::getInstance().getDevManager()->getDevIndex()),
            quint8(motorMgr_->getCurrentId())};
}

void IMotorCtl::holdJoint(const Joint& joint) {
    heldJoint_.store(kHeldJoint | quint32(joint.devIndex) << 8 | joint.nodeId);
}

void IMotorCtl::releaseJoint() { heldJoint_.store(0); }

void IMotorCtl::markStopFailed(bool failed) {
    // RunningMotions is told only of a real change, so repeated successful stops raise nothing.
    if (stopFailed_ == failed) return;
    stopFailed_ = failed;
    RunningMotions::instance().stateChanged();
}

bool IMotorCtl::refuseUpdate() {
    const Joint joint = motionJoint();
    LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
        << "update refused: the last stop of joint " << int(joint.nodeId) << " (device "
        << int(joint.devIndex) << ") failed; the joint may still move, stop it first";
    emit error(tr("电机ID:%1 (设备%2)的上次停止失败,它可能仍在运动:请先停止,不能更新!")
                   .arg(joint.nodeId)
                   .arg(joint.devIndex));
    return false;
}

void IMotorCtl::setState(ICtlState::State state) {
    std::unique_ptr<ICtlState> next = ICtlState::create(state);
    // A kind that create does not know keeps the current state and emits nothing.
    if (!next) return;
    state_ = std::move(next);
    emit motorCtlStateChanged(state);
    RunningMotions::instance().stateChanged();
}

void IMotorCtl::changeState(ICtlState::State state) {
    // The same kind makes no new object and no signal; e.g. a second update in Update leaves the
    // state object and emits nothing.
    if (!state_ || state_->getState() != state) setState(state);
}

void IMotorCtl::replaceMode(std::unique_ptr<ICtlMode> mode) { mode_ = std::move(mode); }
