// What the tests of the main window, its dialogs, bars and panels share, beside the parameter
// tests' joint set-ups (uitestsupport.h): the core started with the parameter pages' list in a
// directory of the test's, the core put back to a closed adapter in Master mode, scans ended
// before a bench goes, joints that send their PDOs without SYNC, and finding, clicking and
// reading the colour of the widgets by object name.
#pragma once

#include <QAbstractButton>
#include <QLabel>

#include "imotorctl.h"
#include "ipdomanager.h"
#include "isettings.h"
#include "sharedtables.h"
#include "uitestsupport.h"

// The core over its own settings; ParamsModel (the pages the main window builds) keeps its
// custom list under paramsDir.
inline void initCoreWithParamsIn(const QTemporaryDir& paramsDir) {
    if (!paramsDir.isValid()) qFatal("no directory for the parameter list");
    ParamsModel::setBaseDirectory(paramsDir.path());
    initCore();
}

// Between tests: adapter closed, working mode Master.
inline void closeAndBackToMaster() {
    devManager()->close();
    ControlManager::getInstance().getPDOManager()->setWorkingMode(IWorkingMode::Master);
}

// Declare after CloseDeviceAtEnd: a motion of the application's motor control still running when
// a test ends (it failed half-way) is stopped while the adapter is open, so that the next test
// starts in Stop.
struct StopMotionAtEnd {
    StopMotionAtEnd() = default;
    StopMotionAtEnd(const StopMotionAtEnd&) = delete;
    StopMotionAtEnd& operator=(const StopMotionAtEnd&) = delete;
    ~StopMotionAtEnd() {
        IMotorCtl* ctl = ControlManager::getInstance().getMotorCtl();
        if (ctl->isRunning()) ctl->stop();
    }
};

// Waits until no scan runs any more (its result published and the first joint found selected);
// false when one still runs after timeoutMs. Check what the scan did after it, at once: a
// QTRY_* on the outcome waits three times its time-out before it fails (Qt's check whether a
// longer one would have done), so a scan that missed a joint kept the program waiting minutes.
inline bool scanEnded(int timeoutMs = 20000) {
    return QTest::qWaitFor([] { return !motorMgr()->isScanning(); }, timeoutMs);
}

// Declare after CloseDeviceAtEnd: lets a scan in progress end (its result published) before the
// adapter closes and the bench goes.
struct ScanEndsAtEnd {
    ScanEndsAtEnd() = default;
    ScanEndsAtEnd(const ScanEndsAtEnd&) = delete;
    ScanEndsAtEnd& operator=(const ScanEndsAtEnd&) = delete;
    ~ScanEndsAtEnd() {
        if (!scanEnded()) qWarning("a scan did not end");
    }
};

// The joints of the PDO set-ups that follow send their PDOs on their own event timer (trigger
// way 0) rather than on SYNC frames, which only the live plot sends.
inline void pdosOnTheJointsTimer() {
    ControlManager::getInstance().getSettings()->setValue(Keys::PDO::TrigerWay, 0);
}

// The descendant of that class and object name; the test program stops when there is none.
template <class W>
W* child(const QObject& parent, const char* name) {
    W* widget = parent.findChild<W*>(QString::fromLatin1(name));
    if (!widget) qFatal("no %s", name);
    return widget;
}

inline void click(const QObject& parent, const char* name) {
    QTest::mouseClick(child<QAbstractButton>(parent, name), Qt::LeftButton);
}

// The text colour the style sheets in force give the widget.
inline QColor textColour(QWidget* widget) {
    widget->ensurePolished();
    return widget->palette().color(widget->foregroundRole());
}

// The status bar's device-state label (the one with the property "isConnected") below parent.
inline QLabel* deviceStateLabel(const QObject& parent) {
    for (QLabel* label : parent.findChildren<QLabel*>()) {
        if (label->property("isConnected").isValid()) return label;
    }
    qFatal("no device state label");
}
