// RunningMotions: every motor control of the program (the application's and those of the pages of
// the two-motor panel) and whether one of them has a motion running. The menu bar and the main
// window follow it to lock what could change the joint or the adapter under a running motion; the
// main window stops every running motion when it closes.
//
// A running motion holds the adapter until a stop of it fails (IMotorCtl::stopFailed): the
// adapter may be lost (unplugged, its driver gone), and only closing and opening it again lets a
// later stop reach the joint. The motion stays with its joint (device index and node id) all the
// while; its stream has ended with the failed stop and its updates are refused until a stop
// succeeds, so nothing writes into the closed or the reopened adapter on its behalf. Whatever
// closes the adapter or the program under running motions stops them first (stopAll) and names
// the joints still running afterwards (unconfirmedStop).
//
// Threads: GUI thread, where the motor controls live. The registry itself is never destroyed, so
// that controls going at process exit can still leave it.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "currentjoint.h"

class IMotorCtl;

class RunningMotions : public QObject {
    Q_OBJECT
public:
    static RunningMotions& instance();

    // Whether a control is in Run or Update.
    bool any() const;
    // Whether a control is in Run or Update and its last stop has not failed: the adapter must
    // stay open under it.
    bool holdAdapter() const;
    // The joints of the controls in Run or Update, each motion's own.
    QList<Joint> joints() const;
    // Stops every running motion, each on its own joint; false when a stop failed (its mode has
    // reported why and that motion stays in Run or Update: joints() names them).
    bool stopAll();

    // "the stop of joint 3 (device 0) was not confirmed; the joint may still move": the log's
    // words for a joint left running.
    static QString unconfirmedStop(const Joint& joint);

signals:
    // A control's state changed, a stop of its failed, or a running control went.
    void changed();

private:
    friend class IMotorCtl;
    RunningMotions() = default;
    void add(IMotorCtl* ctl);
    void remove(IMotorCtl* ctl);
    void stateChanged();

    QList<IMotorCtl*> controls_;
};
