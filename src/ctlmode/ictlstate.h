// ICtlState: one control state of a motor control (IMotorCtl) - running, updated, stopped - and
// which of start, update and stop it forwards to the control mode. A state object never changes
// its kind; IMotorCtl replaces it with a fresh one at every change (ICtlState::create).
//
// Threads: the thread of the IMotorCtl that owns it (the GUI thread for the panels).
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

class ICtlMode;

class ICtlState : public QObject {
    Q_OBJECT
public:
    enum State { Run = 0, Update = 1, Stop = 2 };
    Q_ENUM(State)

    explicit ICtlState(State state, QObject* parent = nullptr);

    // A new state of the kind (0 to 2), without a parent; nullptr for any other value.
    static std::unique_ptr<ICtlState> create(State state);

    State getState() const { return state_; }

    // Each forwards to the mode or refuses (false: the mode is not called).
    virtual bool start(ICtlMode* mode, const QVariantMap& params) = 0;
    virtual bool update(ICtlMode* mode, const QVariantMap& params) = 0;
    virtual bool stop(ICtlMode* mode) = 0;
    // Translated name for the panels and the status bar.
    virtual QString name() const = 0;

private:
    const State state_;
};
