#include "imotorctl.h"

#include "tarvo_log.h"

IMotorCtl::IMotorCtl(IMotorMgr* motorMgr, QObject* parent) : IManager(parent), motorMgr_(motorMgr) {
    // Receivers on other threads get the signal queued.
    qRegisterMetaType<ICtlState::State>();
}

IMotorCtl::~IMotorCtl() = default;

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
    if (!state_ || !state_->start(mode_.get(), params)) return false;
    changeState(ICtlState::Run);
    return true;
}

bool IMotorCtl::update(const QVariantMap& params) {
    ICtlMode::saveParams(params);
    if (!state_ || !state_->update(mode_.get(), params)) return false;
    changeState(ICtlState::Update);
    return true;
}

bool IMotorCtl::stop() {
    if (!state_ || !state_->stop(mode_.get())) return false;
    changeState(ICtlState::Stop);
    return true;
}

void IMotorCtl::setState(ICtlState::State state) {
    std::unique_ptr<ICtlState> next = ICtlState::create(state);
    if (!next) return;
    state_ = std::move(next);
    emit motorCtlStateChanged(state);
}

void IMotorCtl::changeState(ICtlState::State state) {
    if (!state_ || state_->getState() != state) setState(state);
}

void IMotorCtl::replaceMode(std::unique_ptr<ICtlMode> mode) { mode_ = std::move(mode); }
