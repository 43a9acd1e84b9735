// ICtlMode: the base of the control modes that IMotorCtl drives. A mode starts, updates and stops
// one kind of motion on the joint of its IMotorCtl (the node id of the control's motor manager,
// on the device manager's adapter), and reports through that control: error(QString) for the
// first failed step of an operation, info(QString) for news. The mode objects are made by
// ICtlMode::create from the mode ids the panels use.
//
// Every start and update first checks its parameter map against the mode's inputs
// (acceptsInputs, modeinputs.h) and refuses, before anything is sent, a value the joint must not
// get. Every operation reads its joint once, at its beginning, and uses it for all its calls
// (DriveSteps, drivesteps.h): the joint the control's motion was started on (IMotorCtl::
// motionJoint). Every remote call waits at most 100 ms.
//
// Threads: start, update and stop run on the caller's thread (the GUI thread through IMotorCtl).
// error is emitted directly on that thread, info through the meta-object by name, so that
// receivers on the GUI thread get both queued when a mode runs elsewhere. A mode that streams
// owns its thread and ends it (without sending anything) before it goes.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

#include "currentjoint.h"

class IMotorCtl;
struct MitCommand;

class ICtlMode : public QObject {
    Q_OBJECT
public:
    // The ids of setMode, in the panels' order.
    enum Mode { PP = 0, LoopPP, PV, LoopPV, PT, IP, CSP, CSV, CST, MIT, LoopMIT };
    Q_ENUM(Mode)

    // ctl: the owning control (not owned).
    ICtlMode(IMotorCtl* ctl, int modeId, QObject* parent = nullptr);

    // A new mode of the id, without a parent; nullptr for an id no mode class serves.
    static std::unique_ptr<ICtlMode> create(IMotorCtl* ctl, int modeId);
    // Every entry of params into the application's settings under its key.
    static void saveParams(const QVariantMap& params);

    int getModeId() const { return modeId_; }
    IMotorCtl* getControl() const { return ctl_; }

    // Reads the parameters, configures the joint, starts the motion; false once the failure
    // has been reported.
    virtual bool start(const QVariantMap& params) = 0;
    // New parameters for a running motion; false once the failure has been reported.
    virtual bool update(const QVariantMap& params) = 0;
    // Control word 7, then info "控制停止!" and true; a control word that was not taken (closed
    // adapter, time-out, abort) is reported as a failed step (fail) and gives false.
    virtual bool stop();
    // Translated display name.
    virtual QString name() const = 0;

    // A failed step: logs logText (logger "app", error level, at file:line), emits errorText on
    // the control (the mode's "执行失败" when empty) and gives false.
    bool fail(const char* file, int line, const QString& logText,
              const QString& errorText = QString()) const;

    // True when this mode may take params (modeinputs.h); otherwise the first input refused is
    // reported (fail: the log line "refused: ...", the text naming the field) and false. limits:
    // the joint's impedance limits, nullptr to check the impedance inputs only for being finite.
    // Every start and update begins with it, before anything is sent.
    bool acceptsInputs(const QVariantMap& params, const MitCommand* limits = nullptr) const;

    // The joint of an operation, read now: the joint of the control's motion, or while none
    // runs the open adapter's device index and the current node id (any thread).
    Joint operationJoint() const;

protected:
    // info(text) on the control.
    void announce(const QString& text) const;

private:
    IMotorCtl* const ctl_;
    const int modeId_;
};
