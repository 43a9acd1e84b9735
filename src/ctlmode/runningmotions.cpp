#include "runningmotions.h"

#include <algorithm>

#include "imotorctl.h"

RunningMotions& RunningMotions::instance() {
    // Never destroyed: a control destroyed at process exit, after the static objects have begun to
    // go, still removes itself.
    static auto* const registry = new RunningMotions;
    return *registry;
}

bool RunningMotions::any() const {
    return std::any_of(controls_.cbegin(), controls_.cend(),
                       [](const IMotorCtl* ctl) { return ctl->isRunning(); });
}

bool RunningMotions::holdAdapter() const {
    return std::any_of(controls_.cbegin(), controls_.cend(),
                       [](const IMotorCtl* ctl) { return ctl->isRunning() && !ctl->stopFailed(); });
}

QList<Joint> RunningMotions::joints() const {
    QList<Joint> joints;
    for (const IMotorCtl* ctl : controls_) {
        if (ctl->isRunning()) joints.append(ctl->motionJoint());
    }
    return joints;
}

bool RunningMotions::stopAll() {
    bool stopped = true;
    // A copy: a stop lets no control go, but the list is never walked while it changes.
    const QList<IMotorCtl*> controls = controls_;
    for (IMotorCtl* ctl : controls) {
        if (ctl->isRunning() && !ctl->stop()) stopped = false;
    }
    return stopped;
}

QString RunningMotions::unconfirmedStop(const Joint& joint) {
    return QStringLiteral(
               "the stop of joint %1 (device %2) was not confirmed; the joint may still "
               "move")
        .arg(joint.nodeId)
        .arg(joint.devIndex);
}

void RunningMotions::add(IMotorCtl* ctl) { controls_.append(ctl); }

void RunningMotions::remove(IMotorCtl* ctl) {
    controls_.removeOne(ctl);
    emit changed();
}

void RunningMotions::stateChanged() { emit changed(); }
