// IDeviceState: one state of the adapter as the device manager sees it - closed, open, or open
// with a joint selected (connected) - and what opening and closing mean in that state. A state
// object never changes its state; the device manager replaces it (CreateDeviceStateFactory).
//
// Threads: GUI thread, like the device manager that owns it.
#pragma once

#include <QObject>
#include <QString>

#include "deviceparam.h"

class IDevManager;

class IDeviceState : public QObject {
    Q_OBJECT
public:
    enum State { Close = 0, Open = 1, Connected = 2 };
    Q_ENUM(State)

    IDeviceState(IDevManager* owner, State state, QObject* parent = nullptr);

    State getState() const { return state_; }

    // Opens the adapter from this state; true when it is open now.
    virtual bool open(const DeviceParam& param) = 0;
    // Releases the adapter from this state.
    virtual void close() = 0;
    // Translated name for the status bar.
    virtual QString name() const = 0;

protected:
    IDevManager* owner() const { return owner_; }

private:
    IDevManager* const owner_;
    const State state_;
};
