/*
 * Holds the behaviour the control modes share: a factory turns a mode id into its concrete mode,
 * and helpers save parameters, stop the joint, report failures and check inputs. fail writes a log
 * line, emits the controller's error signal and returns false, so callers can return its result
 * directly. stop sends control word 7 to the joint that the controller reports for motion.
 */
#include "ictlmode.h"

#include "controlmanager.h"
#include "imotorctl.h"
#include "isettings.h"
#include "modeforcsp.h"
#include "modeforcst.h"
#include "modeforcsv.h"
#include "modeforip.h"
#include "modeforloopmit.h"
#include "modeforlooppp.h"
#include "modeforlooppv.h"
#include "modeformit.h"
#include "modeforpp.h"
#include "modeforpt.h"
#include "modeforpv.h"
#include "modeinputs.h"
#include "revadida.h"
#include "tarvo_log.h"

namespace {

// Translated in the context of the class that fails.
const char* const kFailedText = QT_TRANSLATE_NOOP("ICtlMode", "执行失败");
constexpr quint16 kSwitchedOn = 7;

}  // namespace

ICtlMode::ICtlMode(IMotorCtl* ctl, int modeId, QObject* parent)
    : QObject(parent), ctl_(ctl), modeId_(modeId) {}

// An unknown mode id gives nullptr, so callers must check the result; the caller owns the returned
// mode.
std::unique_ptr<ICtlMode> ICtlMode::create(IMotorCtl* ctl, int modeId) {
    switch (modeId) {
        case PP:
            return std::make_unique<ModeForPP>(ctl);
        case LoopPP:
            return std::make_unique<ModeForLoopPP>(ctl);
        case PV:
            return std::make_unique<ModeForPV>(ctl);
        case LoopPV:
            return std::make_unique<ModeForLoopPV>(ctl);
        case PT:
            return std::make_unique<ModeForPT>(ctl);
        case IP:
            return std::make_unique<ModeForIP>(ctl);
        case CSP:
            return std::make_unique<ModeForCSP>(ctl);
        case CSV:
            return std::make_unique<ModeForCSV>(ctl);
        case CST:
            return std::make_unique<ModeForCST>(ctl);
        case MIT:
            return std::make_unique<ModeForMIT>(ctl);
        case LoopMIT:
            return std::make_unique<ModeForLoopMIT>(ctl);
        default:
            return nullptr;
    }
}

void ICtlMode::saveParams(const QVariantMap& params) {
    ISettings* settings = ControlManager::getInstance().getSettings();
    // Each key is written unchanged to the shared settings; an empty map writes nothing.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        settings->setValue(it.key(), it.value());
}

bool ICtlMode::stop() {
    // The stop is announced only after control word 7 (switched on) was sent without error.
    const Joint joint = operationJoint();
    // A stop that did not arrive is no stop: the joint may still move.
    if (revadida_setControlword(joint.devIndex, joint.nodeId, kSwitchedOn, driveTimeoutMs()) != 0)
        return fail(__FILE__, __LINE__, QStringLiteral("failed to revadida_setControlword"));
    announce(tr("控制停止!"));
    return true;
}

bool ICtlMode::fail(const char* file, int line, const QString& logText,
                    const QString& errorText) const {
    LOG_Helper("app", tarvo::LogLevel::ERROR, file, line).getSS() << logText.toStdString();
    // An empty errorText falls back to the generic failure text, translated in the concrete mode's
    // context through metaObject.
    emit ctl_->error(errorText.isEmpty() ? metaObject()->tr(kFailedText, nullptr) : errorText);
    return false;
}

bool ICtlMode::acceptsInputs(const QVariantMap& params, const MitCommand* limits) const {
    modeinputs::Refusal refusal;
    if (modeinputs::accepts(modeId_, params, limits, &refusal)) return true;
    // On a refusal, the log text and the user text that modeinputs filled in go to fail, which
    // returns false.
    return fail(__FILE__, __LINE__, refusal.logText, refusal.userText);
}

Joint ICtlMode::operationJoint() const { return ctl_->motionJoint(); }

void ICtlMode::announce(const QString& text) const {
    // AutoConnection lets announce be called from the operation thread while info runs in the
    // thread of ctl_.
    QMetaObject::invokeMethod(ctl_, "info", Qt::AutoConnection, Q_ARG(QString, text));
}
